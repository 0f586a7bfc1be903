// --port: the five addresses of the port table, or the base address of a port beyond them that
// the library drives through ppdev; and the texts that list them.
#pragma once

#include <optional>
#include <string>

namespace corvane::cli {

// "0x278, 0x378, 0x3BC (DOS/V), 0x40, 0x140 (PC9801)": every address of the port table, each
// machine's after its own (PortAddressList of port_table.h lists them without).
std::string PortAddressListByMachine();

// One of the five, or the base address of a port that `ports` lists as driven through ppdev
// (found under the scan root), in hex after 0x or in decimal. None for anything else, and for a
// number with a leading 0 (01570), which is read neither as octal nor as decimal.
std::optional<int> ParsePort(const std::string& text);

// Whether --port `text` is a port setting of its own: an FTDI cable's ("ftdi:serial=A10K1234")
// or a GPIO chip's ("gpio:/dev/gpiochip0,..."), named as CORVLINK_PORT names it (`ports` lists
// each). It stands for CORVLINK_PORT, with the default port address.
bool IsFtdiPort(const std::string& text);
bool IsGpioPortSetting(const std::string& text);
inline bool IsPortSettingText(const std::string& text) {
  return IsFtdiPort(text) || IsGpioPortSetting(text);
}

// Why --port `text` is refused, and what it takes.
std::string PortRefusal(const std::string& text);

}  // namespace corvane::cli
