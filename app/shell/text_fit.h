// Every text of a dialog whole in its control: the labels', buttons' and boxes' own texts, and for
// the lines that a run writes into, every text of the catalogue they can show at its widest. A
// control too narrow for its text grows; where its neighbours leave no room, the dialog makes room
// by moving everything to the right of it and widening what spans it (frames, lines, the dialog
// itself), so the template's arrangement stays and no control comes to touch another.
#pragma once

#include <span>
#include <string_view>

class QWidget;

namespace corvane {

// Tells the fitter which catalogue texts (report_lines.h) `line` can show besides its own text.
void SetShownTexts(QWidget* line, std::span<const std::string_view> texts);

// Grows the direct children of `dialog` and the dialog itself until every text fits (above).
void FitTexts(QWidget* dialog);

}  // namespace corvane
