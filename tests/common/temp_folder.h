// A folder of a test's own below GoogleTest's temporary folder, made when this is and removed with
// everything in it when this goes: as a local of a test or a member of its fixture, when the test
// ends.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace corvane_tests {

class TempFolder {
 public:
  // `stem` starts the folder's name: "simfile" gives simfile-XXXXXX. A folder that cannot be made
  // throws, which fails the test that wanted it.
  explicit TempFolder(std::string_view stem = "corvane") {
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
    }
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // The path of `name` (which may hold folders of its own) inside the folder, as the library's
  // functions take a file name.
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace corvane_tests
