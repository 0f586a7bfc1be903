// The face of a whole process: for English, the translations built from corvane_en.ts, for the
// catalogue's texts that the runs show and, where a QCoreApplication exists, for the dialogs'
// templates and tr().
#pragma once

#include "face.h"

namespace corvane {

// The face that CORVANE_LANG or the locale chooses (ChooseLanguage), installed.
Language InstallFace();

// Installs `language`'s face in place of the one in force. Widgets built before keep their texts.
void InstallFace(Language language);

}  // namespace corvane
