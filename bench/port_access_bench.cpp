// Cost of a port access through the backend layer, and of a full pass over a simulated part.
//
//   BM_RawVolatileStores      the floor: the same number of volatile byte stores, no backend
//   BM_DiscardingBackend      PortOut through the virtual backend interface into a backend that
//                             drops the byte
//   BM_SimBackend             PortOut of real protocol traffic into the simulated part
//   BM_FullPassOnSim          2048 RomCodeWrite + 2048 RomCodeRead on the simulated part, timing 0
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backends/sim_backend.h"
#include "operations.h"
#include "signalling.h"

namespace {

using corvlink::OpenResult;
using corvlink::PortBackend;

class Discarding final : public PortBackend {
 public:
  OpenResult Open(int) override { return OpenResult::Ok(); }
  void PortOut(std::uint16_t, std::uint8_t value) override { last = value; }
  std::uint8_t PortIn(std::uint16_t) override { return last; }
  void WaitCount(std::int32_t) override {}
  volatile std::uint8_t last = 0;
};

// One ReadData worth of line bytes, as the protocol writes them.
std::vector<std::uint8_t> Traffic() {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < 64; ++i) {
    bytes.push_back(0x0B);
    bytes.push_back(0x09);
    bytes.push_back(0x08);
    bytes.push_back(0x0A);
    bytes.push_back(0x08);
  }
  return bytes;
}

void BM_RawVolatileStores(benchmark::State& state) {
  const auto bytes = Traffic();
  static volatile std::uint8_t sink = 0;  // stands where the data register would
  for (auto _ : state) {
    for (std::uint8_t b : bytes) sink = b;
  }
  benchmark::DoNotOptimize(sink);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_RawVolatileStores);

void BM_DiscardingBackend(benchmark::State& state) {
  const auto bytes = Traffic();
  std::unique_ptr<PortBackend> port = std::make_unique<Discarding>();
  PortBackend* io = port.get();
  benchmark::DoNotOptimize(io);
  for (auto _ : state) {
    for (std::uint8_t b : bytes) io->PortOut(0x378, b);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_DiscardingBackend);

std::string TempPart(const char* name) {
  const auto path = std::filesystem::temp_directory_path() / name;
  std::filesystem::remove(path);
  return path.string();
}

void BM_SimBackend(benchmark::State& state) {
  auto sim = corvlink::MakeSimBackend(TempPart("corvane_bench_access.hex"), {}, nullptr);
  if (!sim->Open(0x378).ok()) {
    state.SkipWithError("simulated part did not open");
    return;
  }
  corvlink::operations::WriterModeSet(*sim, 0x378);
  const auto bytes = Traffic();  // clocks a stream of commands through the model
  for (auto _ : state) {
    for (std::uint8_t b : bytes) sim->PortOut(0x378, b);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_SimBackend);

void BM_FullPassOnSim(benchmark::State& state) {
  namespace ops = corvlink::operations;
  const std::string path = TempPart("corvane_bench_pass.hex");
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove(path);
    auto sim = corvlink::MakeSimBackend(path, {}, nullptr);
    if (!sim->Open(0x378).ok()) {
      state.SkipWithError("simulated part did not open");
      return;
    }
    state.ResumeTiming();
    ops::WriterInit(*sim, 0x378);
    ops::WriterModeSet(*sim, 0x378);
    for (int a = 0; a < 2048; ++a) {
      benchmark::DoNotOptimize(ops::RomCodeWrite(*sim, 0, 0x378, a & 0x3FFF, 0));
    }
    ops::WriterInit(*sim, 0x378);  // saves the part's memory, as a run does
    ops::WriterModeSet(*sim, 0x378);
    for (int a = 0; a < 2048; ++a) benchmark::DoNotOptimize(ops::RomCodeRead(*sim, 0x378, 0));
    ops::WriterInit(*sim, 0x378);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_FullPassOnSim)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
