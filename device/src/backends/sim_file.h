// The simulated part's memory as an Intel HEX (INHX32) file.
//
// Byte address = 2 x word address, each word low byte first: program words 0..2047 at bytes
// 0x0000..0x0FFF, the configuration area 0x2000..0x2007 at bytes 0x4000..0x400F. Erased words
// (0xFFFF) are left out. Written with CR LF line ends, an extended linear address record of 0,
// data records of up to 16 bytes and the end record.
//
// Read: records 00 (data), 01 (end), 02 and 04 (extended addresses; the data must still fall in
// the part's memory) are taken, 03 and 05 (start addresses) ignored. Upper- or lower-case digits,
// CR LF or LF, blank lines and trailing blanks are accepted; anything after the end record is
// ignored. A file with no record at all is an erased part; one whose records stop without an end
// record is not (it was cut short). Data for the absent words 0x2004..0x2006 is ignored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sim_part.h"

namespace corvlink {

struct SimHexParse {
  std::optional<SimMemory> memory;
  int line = 0;       // where the error is, counted from 1
  std::string error;  // when memory is empty: what is wrong on that line
};

// The text of a part file of `part`.
SimHexParse ParseSimHex(std::string_view text, const PartDescription& part = kPic16c715);
std::string FormatSimHex(const SimMemory& memory);

struct SimFileLoad {
  std::optional<SimMemory> memory;  // an erased part when the file does not exist
  std::string error;                // else a sentence naming the file (and the line)
};

// Reads FILE. A missing file (or a missing directory on its path) is an erased part.
SimFileLoad LoadSimFile(const std::string& path, const PartDescription& part = kPic16c715);

// The file FILE names: the target of a symbolic link, else FILE in its directory with every link
// on the way resolved (FILE need not exist). Two spellings of one file give one name, so the
// part's lock, its saves and its leftovers all go by it. FILE itself where nothing resolves.
std::string ResolveSimFile(const std::string& path);

// Replaces the resolved FILE atomically: a new file in the same directory, exclusively created
// under an unpredictable name (.NAME.tmp-...), written, given FILE's mode (a new FILE gets the
// umask's), fsync'ed, renamed over FILE, then the directory fsync'ed. On failure FILE keeps its
// old contents and the result names what failed; empty on success. A symbolic link stays a link.
std::string SaveSimFile(const std::string& path, const SimMemory& memory);

// Whether a save could succeed: FILE is not a directory or other non-regular file, not read-only
// (no write bit, or none for this user: root too is refused), and its directory exists and takes
// a new file (tried by making and removing one). Empty when it can.
std::string CheckSimFileWritable(const std::string& path);

// Removes the temporaries that saves of FILE killed before their rename left beside it (only this
// user's regular files of the save's naming); for the holder of FILE's lock. Answers how many.
int RemoveSimTemporaries(const std::string& path);

}  // namespace corvlink
