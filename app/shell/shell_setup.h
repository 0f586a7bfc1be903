// What every window of the program needs before the first one is built: the icon and bitmap
// resources and the template font with its fallbacks.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

#include "face_install.h"

class QDialog;
class QWidget;

namespace corvane {

// Once per process, after the QApplication exists: the style, the resources, the face that the
// locale or CORVANE_LANG chooses (face_install.h) and the template font.
void InitShell();

// Qt's own texts (the file dialog's buttons and columns, an edit line's menu) in the face's
// language: for the Japanese face Qt's qtbase_ja from Qt's translations folder (Debian:
// qt6-translations-l10n). Whether they are installed now.
bool InstallQtTexts(Language language);

// The template font, "ＭＳ Ｐゴシック" 9 pt (12 px; a fallback face 11 px), sized in pixels: the
// templates are laid out at 1.5 px per dialog unit, which is that face's base unit at 12 px,
// whatever the screen's DPI. Then fits the texts (FitTexts, text_fit.h).
void ApplyTemplateFont(QWidget* dialog);

// Group boxes drawn before the controls they frame, so they never take those controls' clicks.
void LowerGroupBoxes(QWidget* dialog);

// A dialog's radio buttons form one group: Tab stops at its checked button only (at each while
// none is checked), and the arrow keys move along the group.
void KeepOneTabStopPerRadioGroup(QWidget* dialog);

// The common finish of a modal dialog built from its template: the template font, the group
// boxes lowered, the template's fixed size, and a caption with the system menu and close box only.
void FinishTemplateDialog(QDialog* dialog);
// The width a dialog needs for its whole title in a window manager's title bar
// (FinishTemplateDialog widens a narrower one).
int TitleBarWidth(const QString& title);

// A UTF-8 text of the operations as a QString.
inline QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A 14-bit word as an assembler's listing shows it: four upper-case hex digits.
inline QString Listed(std::int32_t word) {
  return QStringLiteral("%1").arg(word & 0xFFFF, 4, 16, QChar('0')).toUpper();
}

}  // namespace corvane
