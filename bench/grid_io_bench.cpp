// Reading and writing a 2000 x 2000 grid in ASCII and binary form.
//
//     cmake --preset release -DTAVRIN_BUILD_BENCH=ON && cmake --build --preset release
//     build/release/bench/grid_io_bench

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "bench_object.h"
#include "framework/diagnostic_log.h"
#include "framework/model_object.h"

namespace tavrin {
namespace {

// Times WriteGrid and ReadGrid of a BenchObject on files in a temporary directory. Each benchmark
// passes its format to ReadGridFile or WriteGridFile, which builds a Fixture with its own
// directory, log, registry and sample grid before the timed loop. Throughput is reported in bytes
// of the file on disk, so ASCII and binary rates refer to different file sizes for the same cells.
constexpr int kSide = 2000;

using bench::BenchObject;

struct BenchFiles {
  BenchFiles() : directory(std::filesystem::temp_directory_path() / "tavrin-grid-bench") {
    std::filesystem::create_directories(directory);
  }
  ~BenchFiles() { std::filesystem::remove_all(directory); }
  std::string File(const char* name) const { return (directory / name).string(); }
  std::filesystem::path directory;
};

// Elevation-like values with a few decimals, as DEMs and results carry them.
Matrix SampleGrid(BenchObject& object) {
  Matrix grid = object.matrix(1, kSide, 1, kSide);
  for (int i = 1; i <= kSide; ++i) {
    // Cell (1,1) gets 500 + 112648 / 100 = 1626.48; all values lie from 500.00 to 2999.99. The
    // largest sum, about 225 million, fits an int.
    for (int j = 1; j <= kSide; ++j) grid[i][j] = 500.0 + ((i * 7919 + j * 104729) % 250000) / 100.0;
  }
  return grid;
}

struct Fixture {
  Fixture() : log(files.File("diag.xml"), 0, console), object(log, registry, kSide, true), grid(SampleGrid(object)) {}
  // Declared first so that the directory exists before the log opens its file there and is removed
  // after everything else is destroyed. The grid comes last because SampleGrid allocates it
  // through the object.
  BenchFiles files;
  std::ostringstream console;
  DiagnosticLog log;
  GridRegistry registry;
  BenchObject object;
  Matrix grid;
};

void ReadGridFile(benchmark::State& state, bool ascii) {
  Fixture f;
  const std::string name = f.files.File(ascii ? "g.asc" : "g.bin");
  // Written once outside the timed loop, to give the reads their input and the byte count its
  // file.
  f.object.WriteGrid(name, f.grid, ascii, true);
  const auto bytes = static_cast<std::int64_t>(std::filesystem::file_size(name));
  Matrix back;
  for (auto _ : state) {
    f.object.ReadGrid(name, back, 0, true, false, 0.0, false);
    benchmark::DoNotOptimize(back[kSide][kSide]);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void WriteGridFile(benchmark::State& state, bool ascii) {
  Fixture f;
  const std::string name = f.files.File(ascii ? "g.asc" : "g.bin");
  for (auto _ : state) f.object.WriteGrid(name, f.grid, ascii, true);
  // The size can be taken only after the loop, since the first iteration creates the file.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(name)));
}

void BM_ReadAsciiGrid(benchmark::State& state) { ReadGridFile(state, true); }
void BM_ReadBinaryDoubleGrid(benchmark::State& state) { ReadGridFile(state, false); }
void BM_WriteAsciiGrid(benchmark::State& state) { WriteGridFile(state, true); }
void BM_WriteBinaryDoubleGrid(benchmark::State& state) { WriteGridFile(state, false); }

BENCHMARK(BM_ReadAsciiGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadBinaryDoubleGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAsciiGrid)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBinaryDoubleGrid)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavrin

BENCHMARK_MAIN();
