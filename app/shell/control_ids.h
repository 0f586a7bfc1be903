// The control ids of the desktop program's widgets, dialog by dialog. The .ui templates carry the
// same numbers in each widget's "controlId" property, by which the port dialog finds its radio
// buttons and the tests find every control; control_ids_test reads every template against these
// names. Ids are the dialog's own: the same number names different controls in different dialogs.
#pragma once

#include "config_word.h"

namespace corvane {

// The main window (main_dialog.ui).
namespace main_window_ids {
inline constexpr int kFinishButton = 2;
inline constexpr int kPathBox = 1000;
inline constexpr int kFileButton = 1001;
inline constexpr int kWriteButton = 1002;
inline constexpr int kBlankCheckButton = 1003;
// The configuration editor.
inline constexpr int kOscHs = 1004;
inline constexpr int kOscXt = 1005;
inline constexpr int kOscRc = 1006;
inline constexpr int kOscLp = 1007;
inline constexpr int kPowerUpTimerBox = 1008;
inline constexpr int kWatchdogTimerBox = 1009;
inline constexpr int kBrownOutResetBox = 1010;
inline constexpr int kParityCheckBox = 1011;
inline constexpr int kPortButton = 1014;
inline constexpr int kConfigButton = 1019;
// Beside the configuration button: whether the part read back is code-protected.
inline constexpr int kCodeProtectLabel = 1020;
}  // namespace main_window_ids

// What the run dialogs share (write_dialog.ui, read_part_dialog.ui, verify_dialog.ui,
// blank_check_dialog.ui), each control with the same id in every dialog that has it: the blank
// check has no heading line, and only the write and the verify show a configuration word.
namespace run_dialog_ids {
inline constexpr int kStartButton = 1;
inline constexpr int kFinishButton = 2;
inline constexpr int kReportLine = 1000;
inline constexpr int kConfigDisplay = 1013;
inline constexpr int kProgressBar = 1015;
inline constexpr int kHeadingLine = 1018;
}  // namespace run_dialog_ids

// The write dialog's own (write_dialog.ui).
namespace write_dialog_ids {
inline constexpr int kRsModeBox = 1008;
inline constexpr int kConfigBox = 1009;
inline constexpr int kIdWordsBox = 1010;
}  // namespace write_dialog_ids

// The verify dialog's own (verify_dialog.ui): where the word it verifies against comes from.
namespace verify_dialog_ids {
inline constexpr int kConfigSourceLabel = 1020;
}  // namespace verify_dialog_ids

// The port dialog (port_dialog.ui).
namespace port_dialog_ids {
inline constexpr int kApplyButton = 1;
inline constexpr int kFinishButton = 2;
inline constexpr int kTimingDisplay = 1000;
// The radio buttons of the five ports of kPortTable (port_table.h); PortControlId finds them.
inline constexpr int kPort0278 = 1004;
inline constexpr int kPort0378 = 1005;
inline constexpr int kPort03BC = 1006;
inline constexpr int kPort0040 = 1007;
inline constexpr int kPort0140 = 1020;
// The list of the ports beyond the five (cards that ppdev drives).
inline constexpr int kOtherPortsList = 1021;
}  // namespace port_dialog_ids

// The about box (about_dialog.ui).
namespace about_dialog_ids {
inline constexpr int kOkButton = 1;
}  // namespace about_dialog_ids

// The main window's box of `option`.
int OptionControlId(ConfigOption option);

// The radio button of the port dialog that shows a port address of kPortTable (port_table.h);
// 0 for an address that is not in the table.
int PortControlId(int address);

}  // namespace corvane
