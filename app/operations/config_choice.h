// Which configuration word a write programs, a verify compares and a read-back leaves in the
// editor, when the program file holds a word of its own: never another one unsaid.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace corvane {

// The options in which two 14-bit words differ, as the command-line tool names them, each with
// both values: "osc XT/RC, wdt off/on, code-protect off/on" (`a`'s value first). Empty when they
// agree on every option; bits no option covers are not named.
std::string DifferingOptions(std::int32_t a, std::int32_t b);

// What a read-back of the configuration word (`read`: the 16 bits ConfigRead gave, from a part
// that answered) means for the editor.
enum class ReadBackKind {
  kErased,           // all 14 bits 1: an erased part holds no word to take
  kSameAsFile,       // the word the path box's file gives, as the editor would take it
  kDiffersFromFile,  // another word than the file's: the user says which to keep
  kNoFileWord,       // the file gives none (or there is no file): the part's word is taken
};
// `file_word`: the 14-bit word of the path box's file, if it gives one.
ReadBackKind JudgeReadBack(std::int32_t read, std::optional<std::int32_t> file_word);

// The configuration word a verify compares, and where it came from.
enum class VerifyWordSource { kLastWritten, kFile, kEditor };
struct VerifyWord {
  std::int32_t word = 0;
  VerifyWordSource source = VerifyWordSource::kEditor;
};
// The word last programmed into the part in the adapter while the program runs, else the file's,
// else the editor's.
VerifyWord ChooseVerifyWord(std::optional<std::int32_t> last_written,
                            std::optional<std::int32_t> file_word, std::int32_t editor_word);

// The configuration word of a run decided at its start from the file as the run loaded it, against
// what the dialog showed from its first look at the file.
enum class StartWordVerdict {
  kAsShown,          // the file's word is the one the dialog showed
  kFileWordChanged,  // the file's word changed since; the run takes the word shown in `word`
  kFileWordGone,     // the word was to be the file's, and the file gives none now
  kNowProtects,      // the file's word changed to one that protects the code: never unasked
  kOtherThanFile,    // the dialog's word was not the file's, and the file's changed since
};
struct StartWord {
  std::optional<std::int32_t> word;  // none: the run is refused before any device call
  StartWordVerdict verdict = StartWordVerdict::kAsShown;
};
// `from_file`: the run programs the file's own word (the user was asked when it protects);
// otherwise `dialog_word` (the editor's, which the user was asked about when the file gave
// another). `first_look`: the file's word when the dialog opened; `loaded`: as the run loaded it.
StartWord DecideStartWord(bool from_file, std::optional<std::int32_t> first_look,
                          std::optional<std::int32_t> loaded, std::int32_t dialog_word);

}  // namespace corvane
