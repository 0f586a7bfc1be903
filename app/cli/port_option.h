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
// (found under the scan root). None for anything else.
std::optional<int> ParsePort(const std::string& text);

// --port ftdi:...: an FTDI cable, named as CORVLINK_PORT names it (`ports` lists each).
inline bool IsFtdiPort(const std::string& text) { return text.rfind("ftdi:", 0) == 0; }

// Why --port `text` is refused, and what it takes.
std::string PortRefusal(const std::string& text);

}  // namespace corvane::cli
