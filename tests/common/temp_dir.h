// A folder of a test's own below GoogleTest's temporary folder, removed with all it holds when the
// test is done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace corvane_tests {

class TempDir {
 public:
  // `stem` starts the folder's name: "simfile" gives simfile-XXXXXX.
  explicit TempDir(const std::string& stem) {
    std::string pattern = ::testing::TempDir() + "/" + stem + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();  // no test can run without it
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace corvane_tests
