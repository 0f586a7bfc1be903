// The control ids of the desktop program's widgets: the main window's configuration editor and the
// port dialog's radio buttons. The .ui templates carry the same numbers in each widget's
// "controlId" property, by which the port dialog finds its radio buttons and the tests find every
// control.
#pragma once

#include "config_word.h"

namespace corvane {

// The main window's configuration editor.
inline constexpr int kOscHsId = 1004;
inline constexpr int kOscXtId = 1005;
inline constexpr int kOscRcId = 1006;
inline constexpr int kOscLpId = 1007;
inline constexpr int kPowerUpTimerId = 1008;
inline constexpr int kWatchdogTimerId = 1009;
inline constexpr int kBrownOutResetId = 1010;
inline constexpr int kParityCheckId = 1011;
inline constexpr int kConfigButtonId = 1019;
// Beside the configuration button: whether the part read back is code-protected.
inline constexpr int kCodeProtectLabelId = 1020;

int OptionControlId(ConfigOption option);

// The radio button of the port dialog that shows a port address of kPortTable (port_table.h);
// 0 for an address that is not in the table.
int PortControlId(int address);

// The port dialog's list of the ports beyond the five (cards that ppdev drives).
inline constexpr int kOtherPortsListId = 1021;

}  // namespace corvane
