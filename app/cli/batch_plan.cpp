#include "batch_plan.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

SerialChoice ChooseSerials(const BatchRequest& r) {
  if (r.serial_into.empty()) {
    if (!r.serial.empty() || !r.serial_step.empty()) {
      return {std::nullopt,
              "--serial and --serial-step need --serial-into (ids, or retlw:ADDR:N): where the "
              "serial goes"};
    }
    return {};
  }
  const SerialLayoutChoice layout = ParseSerialLayout(r.serial_into);
  if (!layout.layout) return {std::nullopt, layout.error};
  SerialPlan plan{*layout.layout, std::nullopt, 1};
  if (!r.serial.empty()) {
    plan.start = ParseSerialNumber(r.serial);
    if (!plan.start) {
      return {std::nullopt, "--serial " + r.serial + ": give a number, decimal or 0x hex"};
    }
  }
  if (!r.serial_step.empty()) {
    const auto step = ParseSerialNumber(r.serial_step);
    if (!step || *step == 0 || *step > plan.layout.Largest()) {
      return {std::nullopt, "--serial-step " + r.serial_step +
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

std::string PartSetting(const std::string& setting, int number) {
  if (!PartFiles(setting)) return setting;
  std::string part = setting;
  part.replace(part.find(kPartNumber), kPartNumber.size(), std::to_string(number));
  return part;
}

std::optional<int> PartOfFile(const std::string& setting, const std::string& file) {
  const auto name = SimFileText(setting);
  if (!name) return std::nullopt;
  const std::filesystem::path pattern(*name);
  const std::string leaf = pattern.filename().string();
  const std::size_t at = leaf.find(kPartNumber);
  if (at == std::string::npos) return std::nullopt;
  std::error_code error;
  const std::filesystem::path where = std::filesystem::weakly_canonical(file, error);
  if (error) return std::nullopt;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      pattern.parent_path().empty() ? std::filesystem::path(".") : pattern.parent_path(), error);
  if (error || where.parent_path() != folder) return std::nullopt;
  const std::string prefix = leaf.substr(0, at);
  const std::string suffix = leaf.substr(at + kPartNumber.size());
  const std::string got = where.filename().string();
  if (got.size() <= prefix.size() + suffix.size() || got.compare(0, prefix.size(), prefix) != 0 ||
      got.compare(got.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return std::nullopt;
  }
  const std::string digits = got.substr(prefix.size(), got.size() - prefix.size() - suffix.size());
  if (digits.size() > 9 || digits[0] == '0' ||
      digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return std::stoi(digits);
}

}  // namespace corvane::cli
