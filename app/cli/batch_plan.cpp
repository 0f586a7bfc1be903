#include "batch_plan.h"

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "journal.h"
#include "option_names.h"
#include "sim_part_files.h"

namespace corvane::cli {
namespace {

constexpr std::string_view kPartNumber = "{n}";
constexpr std::string_view kSim = "sim:";

// The simulated part's file of a setting, or nothing when it names none.
std::optional<std::string> SimFileText(const std::string& setting) {
  if (setting.compare(0, kSim.size(), kSim) != 0) return std::nullopt;
  const std::string rest = setting.substr(kSim.size());
  return rest.substr(0, rest.find(','));
}

// `text` with every {n} replaced by `number`.
std::string Numbered(std::string text, const std::string& number) {
  for (std::size_t at = text.find(kPartNumber); at != std::string::npos;
       at = text.find(kPartNumber, at + number.size())) {
    text.replace(at, kPartNumber.size(), number);
  }
  return text;
}

// The part number that makes the path component `pattern` (holding {n}) the name `name`, as a
// part's file name is made (decimal, no leading zero); else nothing.
std::optional<int> NumberOfName(const std::string& pattern, const std::string& name) {
  const std::size_t at = pattern.find(kPartNumber);
  if (name.compare(0, at, pattern, 0, at) != 0) return std::nullopt;
  for (std::size_t length = 1; length <= 10 && at + length <= name.size(); ++length) {
    const std::string digits = name.substr(at, length);
    if (digits.find_first_not_of("0123456789") != std::string::npos) break;
    if (digits[0] == '0') break;
    const long long number = std::stoll(digits);
    if (number > kLargestPart) break;
    if (Numbered(pattern, digits) == name) return static_cast<int>(number);
  }
  return std::nullopt;
}

}  // namespace

SerialChoice ChooseSerials(const BatchRequest& r) {
  if (!r.serial_from.empty()) {
    if (!r.serial_into.empty() || !r.serial.empty() || !r.serial_step.empty() ||
        !r.serial_order.empty()) {
      return {std::nullopt,
              std::string(flag::kSerialFrom) + " " + r.serial_from +
                  " gives each part its record's words where the record says: leave out " +
                  flag::kSerialInto + ", " + flag::kSerial + ", " + flag::kSerialStep + " and " +
                  flag::kSerialOrder};
    }
    return {};
  }
  if (!r.serial_order.empty() && r.serial_order != "msb" && r.serial_order != "lsb") {
    return {std::nullopt, std::string(flag::kSerialOrder) + " " + r.serial_order +
                              ": give msb (the most significant byte at the table's first word) "
                              "or lsb (the least significant first)"};
  }
  if (!r.serial_order.empty() && r.serial_into.substr(0, 6) != "retlw:") {
    return {std::nullopt, std::string(flag::kSerialOrder) +
                              " orders the bytes of a RETLW table: give it with " +
                              flag::kSerialInto + " retlw:ADDR:N"};
  }
  if (r.serial_into.empty()) {
    if (!r.serial.empty() || !r.serial_step.empty()) {
      return {std::nullopt, std::string(flag::kSerial) + " and " + flag::kSerialStep + " need " +
                                flag::kSerialInto +
                                " (ids, or retlw:ADDR:N): where the serial goes"};
    }
    return {};
  }
  const SerialLayoutChoice layout = ParseSerialLayout(r.serial_into);
  if (!layout.layout) return {std::nullopt, layout.error};
  SerialPlan plan{*layout.layout, std::nullopt, 1};
  plan.layout.lsb_first = r.serial_order == "lsb";
  if (!r.serial.empty()) {
    plan.start = ParseSerialNumber(r.serial);
    if (!plan.start) {
      return {std::nullopt,
              std::string(flag::kSerial) + " " + r.serial + ": give a number, decimal or 0x hex"};
    }
  }
  if (!r.serial_step.empty()) {
    const auto step = ParseSerialNumber(r.serial_step);
    if (!step || *step == 0 || *step > plan.layout.Largest()) {
      return {std::nullopt, std::string(flag::kSerialStep) + " " + r.serial_step +
                                ": give a step of 1 up to the largest serial of " +
                                plan.layout.Name() + " (" +
                                FormatSerial(plan.layout, plan.layout.Largest()) + ")"};
    }
    plan.step = *step;
  }
  return {plan, {}};
}

bool PartFiles(const std::string& setting) {
  const auto file = SimFileText(setting);
  return file && file->find(kPartNumber) != std::string::npos;
}

std::string SerialRoomRefusal(const SerialChoice& serials,
                              const std::optional<BatchSetup::SerialFile>& serial_file,
                              const ProgramImage& image, bool ids_from_file,
                              const std::string& file) {
  if (serials.plan) {
    if (const std::string conflict = LayoutConflict(serials.plan->layout, image);
        !conflict.empty()) {
      return file + ": " + conflict;
    }
  } else if (serial_file) {
    for (const SqtpRecord& record : serial_file->records) {
      if (const std::string conflict = SqtpConflict(record, image, ids_from_file);
          !conflict.empty()) {
        return serial_file->path + ": " + conflict + " (" + file + ")";
      }
    }
  }
  return {};
}

std::string PartSetting(const std::string& setting, int number) {
  if (!PartFiles(setting)) return setting;
  const std::size_t end = setting.find(',', kSim.size());
  const std::size_t length = end == std::string::npos ? setting.size() : end;
  return Numbered(setting.substr(0, length), std::to_string(number)) + setting.substr(length);
}

std::optional<PartFileMatch> PartOfFile(const std::string& setting, const std::string& file,
                                        int first_part) {
  if (!PartFiles(setting)) return std::nullopt;
  const std::filesystem::path pattern(*SimFileText(setting));
  // The folder up to the first component with {n}: the part numbers are those of the names in it
  // that the component makes, and that of `file`'s own place there (it may not be made yet).
  std::filesystem::path folder;
  std::string component;
  for (const std::filesystem::path& piece : pattern) {
    if (piece.string().find(kPartNumber) != std::string::npos) {
      component = piece.string();
      break;
    }
    folder /= piece;
  }
  if (folder.empty()) folder = ".";
  std::set<int> numbers;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator(folder, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (const auto n = NumberOfName(component, entry->path().filename().string())) {
      numbers.insert(*n);
    }
  }
  const std::filesystem::path place = std::filesystem::weakly_canonical(file, error);
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
  if (!error) {
    auto inside = place.begin();
    bool below = true;
    for (const std::filesystem::path& piece : resolved) {
      if (inside == place.end() || *inside != piece) {
        below = false;
        break;
      }
      ++inside;
    }
    if (below && inside != place.end()) {
      std::string name = inside->string();
      if (const auto n = NumberOfName(component, name)) numbers.insert(*n);
      // A part's lock file, when `file` is the last component's place.
      constexpr std::string_view kLock = ".lock";
      if (name.size() > kLock.size() && name.ends_with(kLock)) {
        name.resize(name.size() - kLock.size());
        if (const auto n = NumberOfName(component, name)) numbers.insert(*n);
      }
    }
  }
  for (const int n : numbers) {
    if (n < first_part) continue;
    const std::filesystem::path part_file = Numbered(pattern.string(), std::to_string(n));
    if (SameFile(part_file, file)) return PartFileMatch{n, false};
    const auto lock = SimLockFile(part_file);
    if (lock && SameFile(*lock, file)) return PartFileMatch{n, true};
  }
  return std::nullopt;
}

}  // namespace corvane::cli
