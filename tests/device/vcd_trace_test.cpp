// The waveform trace, read back by a small VCD reader of its own. ctest runs every test in a
// process of its own, so the test through the process's port sets the environment first.
#include "vcd_trace.h"

#include <gtest/gtest.h>

#include "common/file_text.h"
#include "common/temp_folder.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "context.h"
#include "corvlink.h"
#include "operations.h"
#include "process_port.h"

namespace corvlink {
namespace {

using corvane_tests::Slurp;

struct Change {
  std::uint64_t time;
  std::string value;  // "0", "1", "x", or the bits of a vector
  bool operator==(const Change&) const = default;
};

// The changes of every signal by name, as a viewer reads the file: $var declarations, #time, scalar
// and vector changes; $comment, $dumpvars and the other keywords are skipped.
struct Vcd {
  std::string timescale;
  std::map<std::string, std::vector<Change>> signals;
  std::vector<std::string> comments;
  std::uint64_t end_time = 0;

  const std::vector<Change>& operator[](const std::string& name) const {
    static const std::vector<Change> none;
    const auto it = signals.find(name);
    return it == signals.end() ? none : it->second;
  }

  // The value in effect at `time` (after the changes stamped at it), or "" before the first.
  std::string At(const std::string& name, std::uint64_t time) const {
    std::string value;
    for (const Change& c : (*this)[name]) {
      if (c.time > time) break;
      value = c.value;
    }
    return value;
  }

  // Times at which a 1-bit signal went from `from` to its other value.
  std::vector<std::uint64_t> Edges(const std::string& name, const std::string& from) const {
    std::vector<std::uint64_t> times;
    std::string last;
    for (const Change& c : (*this)[name]) {
      if (last == from && c.value != from) times.push_back(c.time);
      last = c.value;
    }
    return times;
  }
};

Vcd ReadVcd(const std::string& text) {
  Vcd vcd;
  std::map<std::string, std::string> names;  // id -> name
  std::istringstream in(text);
  std::string token;
  std::uint64_t now = 0;
  const auto until_end = [&] {
    std::string words, w;
    while (in >> w && w != "$end") words += (words.empty() ? "" : " ") + w;
    return words;
  };
  while (in >> token) {
    if (token == "$var") {
      std::string type, width, id, name;
      in >> type >> width >> id >> name;
      names[id] = name;
      until_end();
    } else if (token == "$timescale") {
      vcd.timescale = until_end();
    } else if (token == "$comment") {
      vcd.comments.push_back(until_end());
    } else if (token == "$dumpvars" || token == "$end") {
      // the initial values follow as ordinary changes
    } else if (token[0] == '$') {
      until_end();
    } else if (token[0] == '#') {
      now = std::stoull(token.substr(1));
      vcd.end_time = now;
    } else if (token[0] == 'b') {
      std::string id;
      in >> id;
      vcd.signals[names.at(id)].push_back({now, token.substr(1)});
    } else {
      vcd.signals[names.at(token.substr(1))].push_back({now, token.substr(0, 1)});
    }
  }
  return vcd;
}

TEST(VcdTrace, OneRomCodeWriteShowsItsClockEdgesDataBitsAndProgrammingPulse) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const std::string part = temp / "vcd_trace_part.hex";
  const std::string trace = temp / "vcd_trace_write.vcd";
  setenv("CORVLINK_PORT", ("sim:" + part).c_str(), 1);
  setenv("CORVLINK_TRACE", trace.c_str(), 1);

  constexpr int kPort = 0x378;
  constexpr int kTiming = 10000;  // bit waits of 1000 turns
  constexpr std::uint64_t kBitWait = kTiming / 10;
  Context context;  // its port made from the environment
  ProcessPort& port = context.port();
  ASSERT_TRUE(port.Open(kPort).ok());
  operations::WriterInit(port, kPort);
  operations::WriterModeSet(port, kPort);
  ASSERT_EQ(operations::RomCodeWrite(port, 0, kPort, 0x2805, kTiming), operations::kOk);
  operations::WriterInit(port, kPort);  // flushes the trace

  const Vcd vcd = ReadVcd(Slurp(trace));
  EXPECT_EQ(vcd.timescale, "1ns");
  const std::vector<std::uint64_t> rises = vcd.Edges("clock", "0");
  const std::vector<std::uint64_t> falls = vcd.Edges("clock", "1");
  // Load Data 6 + 18, Begin Programming 6, End Programming 6, Read Data 6 + 18, Increment 6.
  ASSERT_EQ(rises.size(), 66u);
  ASSERT_EQ(falls.size(), 66u);

  // Every clock is high for one port access and one bit wait.
  for (std::size_t k = 0; k < rises.size(); ++k) {
    EXPECT_EQ(falls[k] - rises[k], VcdTrace::kAccessNs + kBitWait * VcdTrace::kTurnNs) << k;
  }

  // The part latches on the falling edge: the command 2 bit 0 first, then the frame.
  const std::int32_t encoded = operations::MakeParity(0x2805);
  std::string expected_bits = "010000";
  expected_bits += '0';
  for (int bit = 0; bit < 16; ++bit) expected_bits += ((encoded >> bit) & 1) != 0 ? '1' : '0';
  expected_bits += '0';
  std::string sent;
  for (std::size_t k = 0; k < 24; ++k) sent += vcd.At("data_out", falls[k]);
  EXPECT_EQ(sent, expected_bits);
  // Read enable pulses once between the command and the frame, with no clock.
  const auto read_enable_on = vcd.Edges("read_enable", "0");
  ASSERT_FALSE(read_enable_on.empty());
  EXPECT_GT(read_enable_on[0], falls[5]);
  EXPECT_LT(read_enable_on[0], rises[6]);

  // The programming pulse: from the last clock of Begin Programming to the first of End
  // Programming the lines rest with the programming voltage on, for the pulse count and the bit
  // wait after the last zero, plus the access of the rest byte.
  EXPECT_EQ(rises[30] - falls[29], VcdTrace::kAccessNs + (kBitWait + kTiming) * VcdTrace::kTurnNs);
  EXPECT_EQ(vcd.At("vpp", falls[29]), "1");
  EXPECT_EQ(vcd.At("vpp", rises[30]), "1");
  EXPECT_EQ(vcd.At("data_register", falls[29] + 1), "00001000");

  // The read-back (clocks 42..59, after the Read Data command): each of the 16 middle ones is
  // sampled just after its falling edge, and data_in shows the word that was programmed.
  std::string read;
  for (std::size_t k = 0; k < 16; ++k) {
    read += vcd.At("data_in", falls[43 + k] + VcdTrace::kAccessNs);
  }
  EXPECT_EQ(read, expected_bits.substr(7, 16));

  // Supply and programming voltage: on at mode entry, off at the final idle byte.
  const auto& supply = vcd["supply"];
  ASSERT_EQ(supply.size(), 4u);  // x, off at the first idle byte, on, off
  EXPECT_EQ(supply[1].value + supply[2].value + supply[3].value, "010");
  const auto& vpp = vcd["vpp"];
  ASSERT_EQ(vpp.size(), 4u);
  EXPECT_EQ(vpp[1].value + vpp[2].value + vpp[3].value, "010");
  EXPECT_EQ(vpp[2].time - supply[2].time, VcdTrace::kAccessNs);  // 0x08 right after 0x10
  EXPECT_EQ(supply[3].time, vpp[3].time);
}

// A steady clock that reads from a script: the origin at the opening, then one reading per event.
struct ScriptedClock {
  std::vector<std::uint64_t> readings;
  std::size_t next = 0;
  std::uint64_t operator()() { return readings.at(next++); }
};

TEST(VcdTrace, SteadyStampsComeFromTheClockAndWaitsAddNothing) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const std::string path = temp / "vcd_trace_steady.vcd";
  auto clock = std::make_shared<ScriptedClock>();
  clock->readings = {5000, 5100, 5100, 5350, 9000, 9999};
  {
    VcdTrace vcd([clock] { return (*clock)(); });
    ASSERT_TRUE(vcd.Open(path).ok());           // origin 5000
    vcd.Out(0x378, 0x10);                       // at 100
    vcd.Wait(1000000);                          // nothing: the clock tells
    vcd.Out(0x378, 0x08);                       // at 100 too: same stamp
    vcd.In(0x379, 0x7F);                        // at 350
    vcd.Comment("frame $end stop bit\nwas 1");  // at 4000
  }                                             // closing: a last stamp at 4999
  const std::string text = Slurp(path);
  const Vcd vcd = ReadVcd(text);
  EXPECT_EQ(vcd["supply"], (std::vector<Change>{{0, "x"}, {100, "1"}}));
  EXPECT_EQ(vcd["vpp"], (std::vector<Change>{{0, "x"}, {100, "0"}, {100, "1"}}));
  EXPECT_EQ(vcd["data_in"], (std::vector<Change>{{0, "x"}, {350, "1"}}));
  ASSERT_FALSE(vcd.comments.empty());
  EXPECT_EQ(vcd.comments.back(), "frame end stop bit was 1");
  EXPECT_EQ(vcd.end_time, 4999u);
  EXPECT_EQ(text.find("#100\n", text.find("#100\n") + 1), std::string::npos) << text;
}

struct InputCase {
  int port;
  std::uint16_t address;
  std::uint8_t value;
  const char* data_in;  // the value after the read; "x" when it must not count
};

TEST(VcdTrace, DataInIsTheInvertedInputBitOfTheWrittenPortsInputRegisterOnly) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const InputCase cases[] = {
      {0x378, 0x379, 0x7F, "1"},                             // bit 7 clear: a 1 from the part
      {0x378, 0x379, 0xFF, "0"}, {0x378, 0x379, 0x80, "0"},  // other bits do not count
      {0x378, 0x37A, 0x00, "x"},                             // the control register is no input
      {0x40, 0x42, 0xFB, "1"},                               // PC-9801: bit 2 of 0x42
      {0x40, 0x42, 0x7F, "0"},   {0x40, 0x41, 0x00, "x"},
      {0x41, 0x42, 0xFB, "0"},  // 0x41 reads 0x42 on bit 7, as any port but 0x40
  };
  for (const InputCase& c : cases) {
    const std::string path = temp / "vcd_trace_input.vcd";
    {
      VcdTrace vcd(TraceTime::kModel);
      ASSERT_TRUE(vcd.Open(path).ok());
      vcd.Out(static_cast<std::uint16_t>(c.port), 0x0C);
      vcd.In(c.address, c.value);
    }
    EXPECT_EQ(ReadVcd(Slurp(path)).At("data_in", 1000000), c.data_in)
        << std::hex << c.port << " " << c.address << " " << int{c.value};
  }
}

TEST(VcdTrace, ModelTimeCountsAccessesAndTurnsAndAReadBeforeAnyWriteCountsNot) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const std::string path = temp / "vcd_trace_model.vcd";
  {
    VcdTrace vcd(TraceTime::kModel);
    ASSERT_TRUE(vcd.Open(path).ok());
    vcd.In(0x379, 0x7F);   // t 0: no port written yet
    vcd.Out(0x378, 0x34);  // t 1 access
    vcd.Wait(-5);          // nothing
    vcd.Wait(7);
    vcd.Out(0x378, 0x10);
  }
  const Vcd vcd = ReadVcd(Slurp(path));
  EXPECT_EQ(vcd["data_in"], (std::vector<Change>{{0, "x"}}));
  const std::uint64_t second = 2 * VcdTrace::kAccessNs + 7 * VcdTrace::kTurnNs;
  EXPECT_EQ(vcd["supply"],
            (std::vector<Change>{{0, "x"}, {VcdTrace::kAccessNs, "0"}, {second, "1"}}));
  EXPECT_EQ(vcd.end_time, second + VcdTrace::kAccessNs);
}

struct ChoiceCase {
  const char* name;
  bool vcd;
};

TEST(OpenTrace, TheFileNamesExtensionChoosesTheWriter) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const ChoiceCase cases[] = {
      {"choice.vcd", true},      {"choice.VCD", true}, {"choice.Vcd", true}, {"choice.txt", false},
      {"choice.vcd.txt", false}, {"vcd", false},       {"choicevcd", false},
  };
  for (const ChoiceCase& c : cases) {
    const std::string path = temp / c.name;
    {
      OpenResult error;
      auto writer = OpenTrace(path, TraceTime::kModel, error);
      ASSERT_TRUE(error.ok()) << c.name << ": " << error.reason;
      ASSERT_NE(writer, nullptr);
      writer->Out(0x378, 0x34);
    }
    const std::string text = Slurp(path);
    if (c.vcd) {
      EXPECT_EQ(text.rfind("$version", 0), 0u) << c.name;
      EXPECT_NE(text.find("b00110100 b"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(text, "W 0378 34\n") << c.name;
    }
  }
}

TEST(OpenTrace, AnUnopenableVcdIsABadSettingNamingTheFile) {
  OpenResult error;
  EXPECT_EQ(OpenTrace("/nonexistent-dir/t.vcd", TraceTime::kSteady, error), nullptr);
  EXPECT_EQ(error.code, kPortBadSetting);
  EXPECT_NE(error.reason.find("/nonexistent-dir/t.vcd"), std::string::npos) << error.reason;
}

TEST(OpenTrace, AVcdIsRewrittenAtEachOpening) {
  const corvane_tests::TempFolder temp("vcdtrace");
  const std::string path = temp / "vcd_trace_rewritten.vcd";
  for (int run = 0; run < 2; ++run) {
    OpenResult error;
    auto writer = OpenTrace(path, TraceTime::kModel, error);
    ASSERT_NE(writer, nullptr);
    writer->Out(0x378, 0x34);
  }
  const std::string text = Slurp(path);
  EXPECT_EQ(text.find("$enddefinitions"), text.rfind("$enddefinitions"));
}

}  // namespace
}  // namespace corvlink
