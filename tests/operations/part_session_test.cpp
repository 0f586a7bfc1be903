// The part session of every run: the port check first, programming mode from switched off, and the
// part switched off when the run leaves it on, never once more when the run switched it off.
#include <gtest/gtest.h>

#include <string>

#include "part_session.h"

namespace corvane {
namespace {

constexpr int kPort = 0x278;

// The device calls a session makes, in order.
class CallLog final : public Device {
 public:
  std::string calls;

  int MakeParity(int word) override { return word; }
  int ElseCheck(int, int) override { return Note("ElseCheck", 0); }
  int RomCodeWrite(int, int, int, int) override { return Note("RomCodeWrite", 0); }
  int RomCodeRead(int, int) override { return Note("RomCodeRead", 0); }
  int ConfigWrite(int, int, int) override { return Note("ConfigWrite", 0); }
  int ConfigRead(int, int) override { return Note("ConfigRead", 0); }
  void IdAddressSet(int, int) override { Note("IdAddressSet", 0); }
  void WriterInit(int port) override { Note("WriterInit", port); }
  void WriterModeSet(int port) override { Note("WriterModeSet", port); }
  int WriterPortOpen(int port, char* reason, int size) override {
    if (size > 0) reason[0] = '\0';
    Note("WriterPortOpen", port);
    return 0;
  }
  int WriterPortSelect(const char*) override { return Note("WriterPortSelect", 0); }
  int WriterLineSet(int, int) override { return Note("WriterLineSet", 0); }
  int WriterTimingSet(int) override { return Note("WriterTimingSet", 0); }
  int WriterBitWaitSet(int) override { return Note("WriterBitWaitSet", 0); }
  int WriterOverprogramSet(int) override { return Note("WriterOverprogramSet", 0); }
  int WriterPulseStat(int) override { return Note("WriterPulseStat", 0); }

 private:
  int Note(const char* name, int port) {
    calls += name;
    if (port != 0) calls += "(" + std::to_string(port) + ")";
    calls += ' ';
    return port;
  }
};

TEST(PartSession, ARunThatLeavesThePartOnHasItSwitchedOff) {
  CallLog device;
  {
    PartSession part(device, kPort);
    ASSERT_TRUE(part.Check().ok());
    part.On();
    device.RomCodeRead(kPort, 42);
  }  // an early return: no Off()
  EXPECT_EQ(device.calls,
            "WriterPortOpen(632) WriterInit(632) WriterModeSet(632) RomCodeRead WriterInit(632) ");
}

TEST(PartSession, ARunThatSwitchedThePartOffLeavesItAsItIs) {
  CallLog device;
  {
    PartSession part(device, kPort);
    part.On();
    part.On();  // programming mode anew
    part.Off();
  }
  EXPECT_EQ(device.calls,
            "WriterInit(632) WriterModeSet(632) WriterInit(632) WriterModeSet(632) "
            "WriterInit(632) ");
}

TEST(PartSession, TheCheckAloneSwitchesNothing) {
  CallLog device;
  { EXPECT_TRUE(PartSession(device, kPort).Check().ok()); }
  EXPECT_EQ(device.calls, "WriterPortOpen(632) ");
}

}  // namespace
}  // namespace corvane
