#include "file_look.h"

#include <filesystem>

#include "part_choice.h"
#include "report_line_text.h"

namespace corvane {

FileLook LookAtFile(const std::string& path) {
  FileLook look;
  std::error_code error;
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return look;
  auto loader = std::make_shared<HexLoader>();
  ReportText report;
  loader->LoadHexFile(path.c_str(), report);
  look.loader = loader;
  if (loader->errorFlag()) {
    look.error = std::string(report.view());
    look.error_detail = loader->reason();
    return look;
  }
  look.loaded = true;
  const ProgramImage& image = loader->image();
  if (image.configWord && corvane::Part().fits_word(*image.configWord)) {
    look.config_word = *image.configWord;
  }
  for (const auto& id : image.idWords) look.has_ids = look.has_ids || id.has_value();
  return look;
}

bool SameImage(const ProgramImage& a, const ProgramImage& b) {
  return a.words == b.words && a.highestAddress == b.highestAddress &&
         a.dataStored == b.dataStored && a.configWord == b.configWord && a.idWords == b.idWords;
}

bool SameProgram(const FileLook& a, const FileLook& b) {
  return a.loaded && b.loaded && SameImage(a.loader->image(), b.loader->image());
}

}  // namespace corvane
