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
  std::string serial_order;  // --serial-order msb | lsb: a RETLW table's byte order
  std::string serial_from;   // --serial-from FILE.num: an SQTP file, one record per part
  std::string journal;       // --journal FILE; empty: beside the program file
};

// The serial numbers of the options: none without --serial-into, else the plan; or the usage
// error that refuses them.
struct SerialChoice {
  std::optional<SerialPlan> plan;
  std::string error;
};
SerialChoice ChooseSerials(const BatchRequest& request);

// The usage error of serials that the program file leaves no room for, else empty: a RETLW
// table (--serial-into retlw:...) over words of the file that are no RETLW, or an SQTP record's
// word over such a word or over an ID word --ids-from-file takes from the file. `file` names the
// program file in the message.
std::string SerialRoomRefusal(const SerialChoice& serials,
                              const std::optional<BatchSetup::SerialFile>& serial_file,
                              const ProgramImage& image, bool ids_from_file,
                              const std::string& file);

// The port setting (CORVLINK_PORT's form) with "{n}" in its simulated part's file name: part
// `number`'s setting ("sim:parts/part-{n}.hex,realtime" gives "sim:parts/part-3.hex,realtime" for
// part 3); any other setting as it is.
std::string PartSetting(const std::string& setting, int number);
// Whether the setting names each part a file of its own.
bool PartFiles(const std::string& setting);

// Whether `file` is the file of a part of a simulated batch whose setting's file name holds {n}
// (in any of its components, folders too), or that file's lock file, for a part from
// `first_part` up to the highest a journal holds: the lowest such part's number, else nothing.
// The same file by device and inode where both exist (a hard link, a link to a folder, any
// spelling), else the same place once resolved (a file not made yet).
struct PartFileMatch {
  int part = 0;
  bool lock_file = false;  // the part's lock file, not its memory
};
std::optional<PartFileMatch> PartOfFile(const std::string& setting, const std::string& file,
                                        int first_part = 1);

}  // namespace corvane::cli
