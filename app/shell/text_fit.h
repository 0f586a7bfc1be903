// Every text of a dialog whole in its control: the labels', buttons' and boxes' own texts, and for
// the lines that a run writes into, every text of the catalogue they can show at its widest. A
// control too narrow for its text grows; where its neighbours leave no room, the dialog makes room
// by moving everything to the right of it and widening what spans it (frames, lines, the dialog
// itself), so the template's arrangement stays and no control comes to touch another.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStringList>
#include <span>
#include <string_view>

class QWidget;

namespace corvane {

// Space kept between two controls, between a frame and what it holds, and at the dialog's edge.
inline constexpr int kControlGap = 3;
inline constexpr int kFramePadding = 3;
inline constexpr int kDialogMargin = 6;
// Room a push button keeps on each side of its text, inside its frame.
inline constexpr int kButtonTextPadding = 5;

// Tells the fitter which catalogue texts (report_lines.h) `line` can show besides its own text.
void SetShownTexts(QWidget* line, std::span<const std::string_view> texts);
// The texts set there, as shown (in the program's language), formats not yet widened.
QStringList ShownTexts(const QWidget* line);

// A format's widest text in `metrics`: every conversion filled with one digit, the digit that makes
// the text widest; "%04X" takes four, "%d" six (a TimingCount is at most 858993), "%%" is a
// percent sign.
QString WidestText(const QString& format, const QFontMetrics& metrics);

// The width `control` needs for `text` (its own kind of frame and margins included).
int NeededWidth(const QWidget* control, const QString& text);

// Grows the direct children of `dialog` and the dialog itself until every text fits (above).
void FitTexts(QWidget* dialog);

}  // namespace corvane
