// What a batch takes from the command line besides its write (write_plan.h): the serial numbers
// and where they go, the journal, and each part's own simulated part when the setting's file name
// holds {n}.
#pragma once

#include <optional>
#include <string>

#include "batch_run.h"

namespace corvane::cli {

// What the command line asks of a batch beyond its write.
struct BatchRequest {
  std::optional<int> count;  // --count N
  std::string serial;        // --serial START, as given
  std::string serial_step;   // --serial-step N
  std::string serial_into;   // ids | retlw:ADDR:N
  std::string journal;       // --journal FILE; empty: beside the program file
};

// The serial numbers of the options: none without --serial-into, else the plan; or the usage
// error that refuses them.
struct SerialChoice {
  std::optional<SerialPlan> plan;
  std::string error;
};
SerialChoice ChooseSerials(const BatchRequest& request);

// The port setting (CORVLINK_PORT's form) with "{n}" in its simulated part's file name: part
// `number`'s setting ("sim:parts/part-{n}.hex,realtime" gives "sim:parts/part-3.hex,realtime" for
// part 3); any other setting as it is.
std::string PartSetting(const std::string& setting, int number);
// Whether the setting names each part a file of its own.
bool PartFiles(const std::string& setting);

// Whether `file` is the file of some part of a simulated batch whose setting's file name holds
// {n} in its last component: that part's number, else nothing. The same file under any spelling
// (./, .., a folder's link) is found.
std::optional<int> PartOfFile(const std::string& setting, const std::string& file);

}  // namespace corvane::cli
