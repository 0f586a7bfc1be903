// WriterLineSet and the line test on a simulated part, seen through the library's text trace.
#include "line_test.h"

#include <corvlink.h>
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "sim_fixture.h"

namespace corvane {
namespace {

using corvane_tests::Slurp;

std::vector<std::string> TraceLines(const std::filesystem::path& trace) {
  std::vector<std::string> lines;
  std::istringstream in(Slurp(trace));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

// The writes of a line test that stopped after `steps` steps: each step's byte with a read of the
// status register after it, then the idle byte.
std::vector<std::string> ExpectedLines(std::size_t steps) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < steps; ++i) {
    char w[16];
    std::snprintf(w, sizeof w, "W 0378 %02X", kLineSteps[i].byte);
    lines.push_back(w);
    lines.push_back(lines.back() == "W 0378 09" ? "R 0379 7F" : "R 0379 FF");
  }
  lines.push_back("W 0378 34");
  return lines;
}

class WriterLineSetTest : public corvane_tests::SimPartTest {};

TEST_F(WriterLineSetTest, RefusesEveryByteButTheEightLineBytesAndTouchesNothing) {
  ASSERT_EQ(device().WriterPortOpen(0x378, nullptr, 0), kPortOpenOk);
  // 0x134 and 0x10B would be line bytes if the value were cut to 8 bits.
  for (int byte : {-1, 0x00, 0x01, 0x0D, 0x20, 0x35, 0x80, 0xFF, 0x134, 0x10B, 0x7FFFFFFF}) {
    EXPECT_EQ(device().WriterLineSet(0x378, byte), -1) << byte;
  }
  EXPECT_EQ(Slurp(trace()), "");
}

TEST_F(WriterLineSetTest, WritesALineByteAndReturnsTheInputRegisterReadRightAfter) {
  ASSERT_EQ(device().WriterPortOpen(0x378, nullptr, 0), kPortOpenOk);
  // Through mode entry, then data high: the simulated adapter returns the data line inverted.
  EXPECT_EQ(device().WriterLineSet(0x378, 0x34), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x10), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x08), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x09), 0x7F);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x0B), 0x7F);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x0E), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x0C), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x0A), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x378, 0x34), 0xFF);
  device().WriterInit(0x378);  // the trace is flushed at an idle byte
  EXPECT_EQ(
      TraceLines(trace()),
      (std::vector<std::string>{"W 0378 34", "R 0379 FF", "W 0378 10", "R 0379 FF", "W 0378 08",
                                "R 0379 FF", "W 0378 09", "R 0379 7F", "W 0378 0B", "R 0379 7F",
                                "W 0378 0E", "R 0379 FF", "W 0378 0C", "R 0379 FF", "W 0378 0A",
                                "R 0379 FF", "W 0378 34", "R 0379 FF", "W 0378 34"}));
}

TEST_F(WriterLineSetTest, Port0x40ReadsRegister0x42) {
  ASSERT_EQ(device().WriterPortOpen(0x40, nullptr, 0), kPortOpenOk);
  EXPECT_EQ(device().WriterLineSet(0x40, 0x34), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x40, 0x10), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x40, 0x08), 0xFF);
  EXPECT_EQ(device().WriterLineSet(0x40, 0x09), 0xFB);  // bit 2 carries the data line
  device().WriterInit(0x40);
  const std::vector<std::string> lines = TraceLines(trace());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[lines.size() - 2], "R 0042 FB");
}

class CorruptPartTest : public corvane_tests::SimPartTest {};

TEST_F(CorruptPartTest, APortThatCannotBeDrivenWritesNothingAndReads0xFF) {
  corvane_tests::Spit(part(), "not intel hex\r\n");
  EXPECT_EQ(device().WriterLineSet(0x378, 0x10), 0xFF);
  device().WriterInit(0x378);
  EXPECT_EQ(TraceLines(trace()), (std::vector<std::string>{"W 0378 10", "R 0379 FF", "W 0378 34"}));
  EXPECT_EQ(Slurp(part()), "not intel hex\r\n");
}

class LineTestRun : public corvane_tests::SimPartTest {};

TEST_F(LineTestRun, StepsThroughTheStatesInOrderReadingTheInputAndEndsIdle) {
  std::vector<int> shown;
  int waits = 0;
  const LineTestEnd end = RunLineTest(
      0x378,
      [&](const LineStep& step, int input) {
        shown.push_back(step.byte);
        shown.push_back(input);
      },
      [&] {
        ++waits;
        return true;
      },
      device());
  EXPECT_EQ(end, LineTestEnd::kCompleted);
  EXPECT_EQ(waits, 6);  // the last state is held too, until the user ends it
  EXPECT_EQ(shown, (std::vector<int>{0x34, 0xFF, 0x10, 0xFF, 0x08, 0xFF, 0x0A, 0xFF, 0x09, 0x7F,
                                     0x0C, 0xFF}));
  EXPECT_EQ(TraceLines(trace()), ExpectedLines(6));
}

TEST_F(LineTestRun, StoppingOrThrowingAtAnyStepStillEndsWithTheIdleByte) {
  // The trace stays open for the whole process: each run is the part after what was there.
  const auto lines_of_run = [&](std::size_t before) {
    const std::vector<std::string> all = TraceLines(trace());
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
  };
  for (std::size_t stop_at = 1; stop_at <= kLineSteps.size(); ++stop_at) {
    const std::size_t before = TraceLines(trace()).size();
    std::size_t steps = 0;
    const LineTestEnd end = RunLineTest(
        0x378, [&](const LineStep&, int) { ++steps; }, [&] { return steps < stop_at; }, device());
    EXPECT_EQ(end, LineTestEnd::kStopped);
    // The trace is flushed at every idle byte, so it is whole here.
    EXPECT_EQ(lines_of_run(before), ExpectedLines(stop_at)) << stop_at;
  }
  const std::size_t before = TraceLines(trace()).size();
  EXPECT_THROW(RunLineTest(
                   0x378, [](const LineStep&, int) {},
                   []() -> bool { throw std::runtime_error("terminal gone"); }, device()),
               std::runtime_error);
  EXPECT_EQ(lines_of_run(before), ExpectedLines(1));
}

class NoAdapterTest : public corvane_tests::SimPartTest {
  std::string SimOptions() const override { return ",input=1"; }
};

TEST_F(NoAdapterTest, AnInputThatNeverMovesIsSaidSo) {
  std::array<int, kLineSteps.size()> inputs{};
  std::size_t count = 0;
  RunLineTest(
      0x378, [&](const LineStep&, int input) { inputs[count++] = input; }, [] { return true; },
      device());
  EXPECT_EQ(inputs, (std::array<int, 6>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  const std::string summary = SummarizeInputs(0x378, inputs, count);
  EXPECT_NE(summary.find("read 1 in every step"), std::string::npos) << summary;
  EXPECT_NE(summary.find("0xFF"), std::string::npos) << summary;
}

TEST(SummarizeInputs, TellsAMovingBitFromAStuckOne) {
  EXPECT_NE(SummarizeInputs(0x378, {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF}, 6).find("changed"),
            std::string::npos);
  // Other bits moving do not count; a stuck 0 is no dead port.
  const std::string stuck = SummarizeInputs(0x378, {0x00, 0x01, 0x02, 0x04, 0x08, 0x10}, 6);
  EXPECT_NE(stuck.find("read 0 in every step"), std::string::npos) << stuck;
  EXPECT_EQ(stuck.find("0xFF"), std::string::npos) << stuck;
  // Only the steps shown count; port 0x40 looks at bit 2.
  EXPECT_NE(SummarizeInputs(0x378, {0xFF, 0xFF, 0x7F, 0, 0, 0}, 2).find("every step"),
            std::string::npos);
  EXPECT_NE(SummarizeInputs(0x40, {0xFF, 0xFB, 0, 0, 0, 0}, 2).find("changed"), std::string::npos);
  EXPECT_NE(SummarizeInputs(0x40, {0xFF, 0x7F, 0, 0, 0, 0}, 2).find("every step"),
            std::string::npos);
}

struct PinCase {
  std::uint8_t byte;
  const char* text;
};

TEST(DescribeDataPins, BitNIsPinNPlusTwo) {
  const PinCase cases[] = {
      {0x34, "high: pins 4 (D2), 6 (D4), 7 (D5); low: pins 2 (D0), 3 (D1), 5 (D3), 8 (D6), 9 (D7)"},
      {0x10, "high: pins 6 (D4); low: pins 2 (D0), 3 (D1), 4 (D2), 5 (D3), 7 (D5), 8 (D6), 9 (D7)"},
      {0x09, "high: pins 2 (D0), 5 (D3); low: pins 3 (D1), 4 (D2), 6 (D4), 7 (D5), 8 (D6), 9 (D7)"},
      {0xFF,
       "high: pins 2 (D0), 3 (D1), 4 (D2), 5 (D3), 6 (D4), 7 (D5), 8 (D6), 9 (D7); low: "
       "pins none"},
  };
  for (const PinCase& c : cases) EXPECT_EQ(DescribeDataPins(c.byte), c.text) << int{c.byte};
}

TEST(LineSteps, AreTheLineBytesOfModeEntryAndOneLineAtATime) {
  const std::uint8_t expected[] = {0x34, 0x10, 0x08, 0x0A, 0x09, 0x0C};
  ASSERT_EQ(kLineSteps.size(), std::size(expected));
  for (std::size_t i = 0; i < kLineSteps.size(); ++i) EXPECT_EQ(kLineSteps[i].byte, expected[i]);
}

struct InputDescriptionCase {
  int port;
  int byte;
  const char* text;
};

TEST(DescribeInput, NamesTheRegisterTheBitAndThePartsLineInverted) {
  const InputDescriptionCase cases[] = {
      {0x378, 0x7F,
       "register 0x379 = 0x7F, bit 7 = 0 (DB-25 pin 11 high): the part's data line reads 1"},
      {0x278, 0xFF,
       "register 0x279 = 0xFF, bit 7 = 1 (DB-25 pin 11 low): the part's data line reads 0"},
      {0x40, 0xFB, "register 0x42 = 0xFB, bit 2 = 0: the part's data line reads 1"},
      {0x140, 0x80,
       "register 0x141 = 0x80, bit 7 = 1 (DB-25 pin 11 low): the part's data line reads 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeInput(c.port, c.byte), c.text) << c.port;
}

TEST(DescribeGpioLines, NamesEachDataLineByItsOffsetAndHeaderPin) {
  const corvlink::GpioLineMap pi;  // the default map: GPIO 17, 27, 22, 23, 24, 25, BUSY on 4
  corvlink::GpioLineMap other;
  other.offsets = {5, 6, 13, 19, 26, 40, 16};  // 40: no pin of the header
  other.invert_input = true;
  const struct {
    std::uint8_t byte;
    const corvlink::GpioLineMap& lines;
    const char* text;
  } cases[] = {
      {0x34, pi,
       "high: GPIO 22 (header pin 15), 24 (pin 18), 25 (pin 22); low: GPIO 17 (header pin 11), 27 "
       "(pin 13), 23 (pin 16)"},
      {0x0B, pi,
       "high: GPIO 17 (header pin 11), 27 (pin 13), 23 (pin 16); low: GPIO 22 (header pin 15), 24 "
       "(pin 18), 25 (pin 22)"},
      {0x3F, pi,
       "high: GPIO 17 (header pin 11), 27 (pin 13), 22 (pin 15), 23 (pin 16), 24 (pin 18), 25 "
       "(pin 22); low: none"},
      {0x21, other,
       "high: GPIO 5 (header pin 29), 40; low: GPIO 6 (header pin 31), 13 (pin 33), 19 (pin 35), "
       "26 (pin 37)"},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeGpioLines(c.byte, c.lines), c.text) << int{c.byte};
}

TEST(DescribeGpioInput, TheLineIsHighForAOneFromThePartUnlessInverted) {
  const corvlink::GpioLineMap pi;
  corvlink::GpioLineMap inverted;
  inverted.offsets[corvlink::GpioLineMap::kInput] = 30;
  inverted.invert_input = true;
  // The input bit clear is a 1 from the part.
  EXPECT_EQ(DescribeGpioInput(0x378, 0x7F, pi), "GPIO 4 (header pin 7) high");
  EXPECT_EQ(DescribeGpioInput(0x378, 0xFF, pi), "GPIO 4 (header pin 7) low");
  EXPECT_EQ(DescribeGpioInput(0x378, 0x7F, inverted), "GPIO 30 low");
  EXPECT_EQ(DescribeGpioInput(0x378, 0xFF, inverted), "GPIO 30 high");
  EXPECT_EQ(DescribeGpioInput(0x40, 0xFB, pi), "GPIO 4 (header pin 7) high");
}

TEST(RaspberryPiHeaderPin, TheHeadersGpioPinsAndNoOthers) {
  // Both ends of the range, the I2C and UART pins, and numbers beyond the header.
  const std::pair<unsigned, int> cases[] = {{0, 27},  {2, 3},   {3, 5},  {14, 8}, {15, 10},
                                            {21, 40}, {27, 13}, {28, 0}, {54, 0}};
  for (const auto& [gpio, pin] : cases) EXPECT_EQ(RaspberryPiHeaderPin(gpio), pin) << gpio;
  // Each of the header's 28 GPIO pins once.
  std::set<int> pins;
  for (unsigned gpio = 0; gpio < 28; ++gpio) pins.insert(RaspberryPiHeaderPin(gpio));
  EXPECT_EQ(pins.size(), 28u);
  for (const int pin : {1, 2, 4, 6, 9, 14, 17, 20, 25, 30, 34, 39}) {
    EXPECT_EQ(pins.count(pin), 0u) << "pin " << pin << " is a supply or ground";
  }
}

}  // namespace
}  // namespace corvane
