// The programs' refusal of a setuid or setgid copy, from the ids alone.
#include "setuid_guard.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(SetIdCheck, ACopyWhoseRealAndEffectiveIdsDifferIsRefused) {
  struct Case {
    const char* name;
    ProcessIds ids;
    const char* how;  // null: runs
  };
  for (const Case& c :
       {Case{"a user", {1000, 1000, 1000, 1000}, nullptr}, Case{"root", {0, 0, 0, 0}, nullptr},
        Case{"a user in another group by newgrp", {1000, 1000, 20, 20}, nullptr},
        Case{"setuid root", {1000, 0, 1000, 1000}, "runs setuid ("},
        Case{"setuid to another user", {1000, 1001, 1000, 1000}, "runs setuid ("},
        Case{"setgid lp", {1000, 1000, 1000, 7}, "runs setgid ("},
        Case{"root running a setgid copy", {0, 0, 0, 7}, "runs setgid ("},
        Case{"both", {1000, 0, 1000, 0}, "runs setuid and setgid ("}}) {
    const std::string message = SetIdRefusal("corvane-cli", c.ids);
    if (c.how == nullptr) {
      EXPECT_EQ(message, "") << c.name;
      continue;
    }
    EXPECT_EQ(message.rfind("corvane-cli: this copy ", 0), 0u) << message;
    EXPECT_NE(message.find(c.how), std::string::npos) << c.name << ": " << message;
    EXPECT_NE(message.find("ppdev with the lp group"), std::string::npos) << message;
    EXPECT_NE(message.find("as root"), std::string::npos) << message;
    EXPECT_EQ(message.back(), '\n');
  }
}

}  // namespace
}  // namespace corvane
