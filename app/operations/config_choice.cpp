#include "config_choice.h"

#include <sstream>
#include <vector>

#include "config_word.h"
#include "part_choice.h"
#include "part_description.h"

namespace corvane {
namespace {

// "osc=HS pwrt=on ..." as name and value pairs.
std::vector<std::pair<std::string, std::string>> Fields(std::int32_t word) {
  std::vector<std::pair<std::string, std::string>> fields;
  std::istringstream in(DescribeOptions(word));
  std::string field;
  while (in >> field) {
    const auto equals = field.find('=');
    fields.emplace_back(field.substr(0, equals), field.substr(equals + 1));
  }
  return fields;
}

}  // namespace

std::string DifferingOptions(std::int32_t a, std::int32_t b) {
  const auto first = Fields(a);
  const auto second = Fields(b);
  std::string text;
  for (std::size_t i = 0; i < first.size() && i < second.size(); ++i) {
    if (first[i].second == second[i].second) continue;
    if (!text.empty()) text += ", ";
    text += first[i].first + ' ' + first[i].second + '/' + second[i].second;
  }
  return text;
}

ReadBackKind JudgeReadBack(std::int32_t read, std::optional<std::int32_t> file_word) {
  const std::int32_t held = DecodeWord(read);
  if (held == corvane::Part().word_mask) return ReadBackKind::kErased;
  if (!file_word) return ReadBackKind::kNoFileWord;
  // The editor holds the code-protect bits set whatever the part holds; the part's word is the
  // file's only when all 14 bits are.
  return held == *file_word ? ReadBackKind::kSameAsFile : ReadBackKind::kDiffersFromFile;
}

VerifyWord ChooseVerifyWord(std::optional<std::int32_t> last_written,
                            std::optional<std::int32_t> file_word, std::int32_t editor_word) {
  if (last_written) return {*last_written, VerifyWordSource::kLastWritten};
  if (file_word) return {*file_word, VerifyWordSource::kFile};
  return {editor_word, VerifyWordSource::kEditor};
}

StartWord DecideStartWord(bool from_file, std::optional<std::int32_t> first_look,
                          std::optional<std::int32_t> loaded, std::int32_t dialog_word) {
  if (from_file) {
    if (!loaded) return {std::nullopt, StartWordVerdict::kFileWordGone};
    if (loaded == first_look) return {loaded, StartWordVerdict::kAsShown};
    if (CodeProtected(*loaded)) return {std::nullopt, StartWordVerdict::kNowProtects};
    return {loaded, StartWordVerdict::kFileWordChanged};
  }
  if (loaded == first_look) return {dialog_word, StartWordVerdict::kAsShown};
  // The file now gives the very word the dialog programs: nothing other than the file's.
  if (loaded == dialog_word) return {dialog_word, StartWordVerdict::kFileWordChanged};
  return {std::nullopt, StartWordVerdict::kOtherThanFile};
}

}  // namespace corvane
