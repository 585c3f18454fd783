#pragma once

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

// The one way cell loops run in parallel: the rows first..last are shared
// among the OpenMP threads with the runtime schedule (OMP_SCHEDULE,
// OMP_NUM_THREADS). No exception may leave an OpenMP region: once a row
// throws, the rows not yet begun are skipped, and the exception of the
// lowest failed row is rethrown on the calling thread after the region. Messages from inside the
// loop go through InLoopCriticalSection.
//
// On a small grid a parallel region costs more than it saves (waking the
// threads takes longer than the rows' work), so grids below a cell count
// run their row loops on the calling thread; the results are the same.

namespace tavrin {

namespace loop_failure {
// The thread whose failure the running loop reports; -1 before any.
inline std::atomic<int> reportingThread{-1};
}  // namespace loop_failure

namespace row_loops {
// Grids with fewer cells run their row loops on one thread. Measured with
// whole runs of the example basin stretched to N x N cells (passive
// waiting, a loaded machine): at 60 x 60 cells 8 threads were as often
// slower as faster than one, at 100 x 100 they took 1.6 to 1.9 s against
// 2.8 to 3.7 s on one thread.
inline constexpr long long kFewestCellsForThreads = 10000;

inline std::atomic<long long> gridCells{0};  // cells of the run's grid, 0 while unknown
inline std::atomic<long long> fewestCellsForThreads{kFewestCellsForThreads};

// How the threads wait between parallel regions: -1 not yet known, 1
// asleep (every region wakes them through the kernel), 0 spinning.
inline std::atomic<int> threadsSleep{-1};

// Whether the wait policy of this environment (OMP_WAIT_POLICY, taken in
// any case and between blanks as the runtime takes it) puts the waiting
// threads to sleep: only "passive" does; the default lets them spin for a
// while, "active" for good.
inline bool PassiveWaitPolicy(const char* policy) {
  if (policy == nullptr) return false;
  std::string_view given(policy);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!given.empty() && blank(given.front())) given.remove_prefix(1);
  while (!given.empty() && blank(given.back())) given.remove_suffix(1);
  constexpr std::string_view kPassive = "passive";
  return given.size() == kPassive.size() &&
         std::equal(given.begin(), given.end(), kPassive.begin(), [](char a, char b) { return (a | 0x20) == b; });
}
}  // namespace row_loops

// The application tells the loops the size of the run's grid once it has
// read the zone grid; until then the loops run on all threads.
inline void SetRowLoopGridCells(long long cells) { row_loops::gridCells.store(cells, std::memory_order_relaxed); }

// Moves the threshold; 0 sends every grid through the threads (the tests
// keep the parallel path tested on small grids so).
inline void SetFewestCellsForThreads(long long cells) {
  row_loops::fewestCellsForThreads.store(cells, std::memory_order_relaxed);
}
inline long long FewestCellsForThreads() { return row_loops::fewestCellsForThreads.load(std::memory_order_relaxed); }

// Whether the threads sleep between parallel regions; taken from the wait
// policy at the first call unless set.
inline bool ThreadsSleepBetweenRegions() {
  int sleep = row_loops::threadsSleep.load(std::memory_order_relaxed);
  if (sleep < 0) {
    sleep = row_loops::PassiveWaitPolicy(std::getenv("OMP_WAIT_POLICY")) ? 1 : 0;
    row_loops::threadsSleep.store(sleep, std::memory_order_relaxed);
  }
  return sleep == 1;
}
inline void SetThreadsSleepBetweenRegions(bool sleep) {
  row_loops::threadsSleep.store(sleep ? 1 : 0, std::memory_order_relaxed);
}

// What a loop does per cell: the model's work; a few operations (a cell's
// value added into its zone's statistic, a correction factor applied, a
// grid copied); or a few loads and stores (a grid added into its period
// sums, say). Where the threads sleep between regions, the lighter the
// work, the larger the grid on which its rows pay for waking the threads.
// Measured with the small catchments of the bench basin (110 x 100 cells,
// passive waiting): the loops of a few operations took 2 to 30 ns per cell
// on one thread and were slower on 8 threads than on one, while the
// model's loops gained. An empty region on 8 sleeping threads took 35 to
// 80 us (a loaded machine), on 4 spinning threads 3 to 5 us. The loads and
// stores take threads from the same size as the few operations: on a
// catchment of 300 x 300 cells their loops on one thread made the 8-thread
// run 2.60 times faster than one thread, on the threads 3.02 times (the
// calling thread took longer on rows the other threads had just written).
enum class RowWork { kModel, kFewOperations, kLight };
inline constexpr long long kFewOperationsCellFactor = 4;
inline constexpr long long kLightLoopCellFactor = 4;

inline long long CellFactorOf(RowWork work) {
  if (!ThreadsSleepBetweenRegions()) return 1;
  switch (work) {
    case RowWork::kFewOperations:
      return kFewOperationsCellFactor;
    case RowWork::kLight:
      return kLightLoopCellFactor;
    case RowWork::kModel:
      break;
  }
  return 1;
}

inline bool RowLoopsUseThreads(RowWork work = RowWork::kModel) {
  const long long cells = row_loops::gridCells.load(std::memory_order_relaxed);
  return cells == 0 || cells >= FewestCellsForThreads() * CellFactorOf(work);
}

template <class RowFunction>
void ForEachRowInParallel(int first, int last, RowFunction&& computeRow, RowWork work = RowWork::kModel) {
  loop_failure::reportingThread.store(-1);
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  int firstErrorRow = last + 1;
#pragma omp parallel for schedule(runtime) if (RowLoopsUseThreads(work))
  for (int row = first; row <= last; ++row) {
    if (failed.load(std::memory_order_relaxed)) continue;
    try {
      computeRow(row);
    } catch (...) {
#pragma omp critical(tavrin_loop_error)
      {
        if (row < firstErrorRow) {
          firstErrorRow = row;
          firstError = std::current_exception();
        }
      }
      failed.store(true, std::memory_order_relaxed);
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// Runs the function in the critical section shared by every message that a
// cell loop logs (the logger is not thread-safe).
template <class Function>
void InLoopCriticalSection(Function&& function) {
#pragma omp critical(tavrin_loop_message)
  function();
}

inline bool InParallelRegion() { return omp_in_parallel() != 0; }

// Runs the FATAL message of a failure met inside a cell loop. Only the first
// thread that fails in a loop logs (all of its messages), so that a failure
// that several threads meet at once is reported once, whatever the thread
// count. Outside a parallel region every message is logged.
template <class Function>
void InLoopFailureMessage(Function&& function) {
  if (!InParallelRegion()) {
    function();
    return;
  }
  const int thread = omp_get_thread_num();
#pragma omp critical(tavrin_loop_message)
  {
    int first = -1;
    if (loop_failure::reportingThread.compare_exchange_strong(first, thread) || first == thread) function();
  }
}

// The columns of one band that a wavefront sweep hands to one thread.
struct GridTile {
  int index = 0;  // position in the tile order: bands from north to south, tiles from west to east
  int firstRow = 0;
  int lastRow = -1;
  int firstColumn = 0;
  int lastColumn = -1;
};

// The tiles that cover rows first..last and columns first..last in bands of
// tileRows rows and tiles of tileColumns columns (the last band and tile of
// a band may be smaller). A tile reads the band above up to lead columns
// east of its own last column: a sweep that runs a band's rows skewed, each
// a column behind the row above, numbers its tiles by steps, and its first
// row at a step needs the last row of the band above done at the step
// (rows of a band - 1) later.
struct TileLayout {
  int firstRow = 1;
  int firstColumn = 1;
  int lastRow = 0;
  int lastColumn = 0;
  int tileRows = 1;
  int tileColumns = 1;
  int lead = 0;

  int Bands() const { return lastRow < firstRow ? 0 : (lastRow - firstRow) / tileRows + 1; }
  int TilesPerBand() const { return lastColumn < firstColumn ? 0 : (lastColumn - firstColumn) / tileColumns + 1; }
  int Count() const { return Bands() * TilesPerBand(); }
  GridTile Tile(int band, int tile) const {
    GridTile t;
    t.index = band * TilesPerBand() + tile;
    t.firstRow = firstRow + band * tileRows;
    t.lastRow = std::min(lastRow, t.firstRow + tileRows - 1);
    t.firstColumn = firstColumn + tile * tileColumns;
    t.lastColumn = std::min(lastColumn, t.firstColumn + tileColumns - 1);
    return t;
  }
  // The tiles of the band above that must be done before the tile starts.
  int TilesNeededAbove(int tile) const {
    const int reach = std::min(lastColumn, firstColumn + (tile + 1) * tileColumns - 1 + std::max(0, lead));
    return (reach - firstColumn) / tileColumns + 1;
  }
};

namespace wavefront {

// Tiles of one band completed so far, alone in its cache line: the thread
// of the band below polls it while the band's own thread writes it, and a
// neighbour's counter in the same line would make every poll a miss.
// `sleepers` counts the threads blocked on the counter, so that the band's
// thread wakes them only when there are any.
struct alignas(64) BandProgress {
  std::atomic<int> doneTiles{0};
  std::atomic<int> sleepers{0};
};

// The band's thread has done `tiles` tiles.
inline void ReportTiles(BandProgress& band, int tiles) {
  band.doneTiles.store(tiles, std::memory_order_seq_cst);
  if (band.sleepers.load(std::memory_order_seq_cst) > 0) band.doneTiles.notify_all();
}

// The band's thread has done one more tile (or, for a count that several
// threads add to, one more of them has arrived).
inline void AddTile(BandProgress& band) {
  band.doneTiles.fetch_add(1, std::memory_order_seq_cst);
  if (band.sleepers.load(std::memory_order_seq_cst) > 0) band.doneTiles.notify_all();
}

// How long a waiting thread looks at the counter before it sleeps: a wait
// between busy threads lasts about a tile (some microseconds), so the thread
// spins on the counter for a while, then gives its core away at every look
// (the thread above may have lost its core), and then sleeps until the
// thread above reports a tile. A thread that sleeps at once is woken some
// 50 microseconds later on this kind of machine (a virtual one), and the
// band below it, waiting meanwhile, falls asleep too: measured on a layer of
// 1000 x 1000 cells, 8 threads took 9 to 15 ms per sweep where 1 thread took
// 19 ms, when the threads slept after a few microseconds of spinning.
// On a machine busy with other work a thread that only spins or yields
// keeps taking a core from the thread it waits for, so the looks end in
// sleep after about a millisecond. The pause hint is left out: in a virtual
// machine a loop of pauses can hand the core to the host.
inline constexpr std::chrono::microseconds kSpinTime{50};
inline constexpr std::chrono::microseconds kLookTime{1000};

// Until the band above has done at least `needed` tiles. Returns the count
// seen, which the caller keeps so that it reads the shared line again only
// when it needs more.
inline int WaitForTiles(BandProgress& above, int needed) {
  constexpr int kLooksPerClockReading = 64;
  int seen = above.doneTiles.load(std::memory_order_acquire);
  if (seen >= needed) return seen;
  const auto start = std::chrono::steady_clock::now();
  bool yielding = false;
  for (int looks = 1; seen < needed; ++looks) {
    if (looks % kLooksPerClockReading == 0) {
      const auto waited = std::chrono::steady_clock::now() - start;
      if (waited >= kLookTime) {
        // Counted before the look, so that the thread above, which stores
        // before it reads the count, either wakes this one or is seen here.
        above.sleepers.fetch_add(1, std::memory_order_seq_cst);
        seen = above.doneTiles.load(std::memory_order_seq_cst);
        while (seen < needed) {
          above.doneTiles.wait(seen, std::memory_order_seq_cst);
          seen = above.doneTiles.load(std::memory_order_seq_cst);
        }
        above.sleepers.fetch_sub(1, std::memory_order_relaxed);
        return seen;
      }
      yielding = waited >= kSpinTime;
    }
    if (yielding) std::this_thread::yield();
    seen = above.doneTiles.load(std::memory_order_acquire);
  }
  return seen;
}

}  // namespace wavefront

// Sweeps in place over a grid whose every cell reads the new values of its
// northern and western neighbours and the old values of its southern and
// eastern ones (Gauss-Seidel sweeps in row order), on all threads with
// the same result as the plain row-by-row order on one thread, one sweep
// after the other in one parallel region. The tiles run as a wavefront: a
// tile starts when the tile to its left is done and the band above has done
// the tiles that cover the tile's columns and the layout's lead beyond them.
// Band b goes to thread b mod (threads), which runs its bands' tiles from
// west to east, so a tile's left neighbour is always done before it, and it
// waits only for the band above. A tile then never reads a cell that
// another thread still has to write, and what it writes no unfinished tile
// of another thread reads as old.
// computeTile(tile) must read and write only the cells of its band and
// the rows next to it, north of its columns' reach (lastColumn + lead) in
// the row above. After every tile of a sweep is done, sweepDone() runs on
// the calling thread, the other threads waiting, and tells whether another
// sweep follows; a sweep begins only after the call before it. A result
// summed over the tiles is the same on any number of threads when the
// caller keeps one partial per tile.index and adds the partials in tile
// order (in sweepDone, say). The threads stay in the region from sweep to
// sweep and wait for each other as for a band above, so that a sweep costs
// no waking of sleeping threads. Grids below the small-grid threshold run
// on the calling thread. Errors are treated as in ForEachRowInParallel:
// after the first, no tile is computed and no sweep begun any more, and the
// exception of the lowest failed tile (or of sweepDone) is rethrown on the
// calling thread.
template <class TileFunction, class SweepDone>
void ForEachTileInWavefrontSweeps(const TileLayout& layout, TileFunction&& computeTile, SweepDone&& sweepDone) {
  const int bands = layout.Bands();
  const int tilesPerBand = layout.TilesPerBand();
  std::vector<wavefront::BandProgress> progress(static_cast<std::size_t>(std::max(bands, 0)));
  wavefront::BandProgress arrived;   // threads other than the calling one done with their sweeps so far
  wavefront::BandProgress released;  // sweeps the calling thread has begun after the first
  std::atomic<bool> again{false};
  std::atomic<bool> failed{false};
  std::exception_ptr firstError;
  int firstErrorTile = layout.Count() + 1;
  auto fail = [&](int tile) {
#pragma omp critical(tavrin_loop_error)
    {
      if (tile < firstErrorTile) {
        firstErrorTile = tile;
        firstError = std::current_exception();
      }
    }
    failed.store(true, std::memory_order_relaxed);
  };
  // The calling thread between sweeps: whether another follows.
  auto another = [&] {
    if (failed.load(std::memory_order_relaxed)) return false;
    try {
      return static_cast<bool>(sweepDone());
    } catch (...) {
      fail(layout.Count());
      return false;
    }
  };
  auto runBands = [&](int sweep, int thread, int threads) {
    // Counts of tiles go on from sweep to sweep, so that no counter is reset
    // while another thread may read it.
    const int before = sweep * tilesPerBand;
    for (int band = thread; band < bands; band += threads) {
      int seenAbove = 0;
      for (int tile = 0; tile < tilesPerBand; ++tile) {
        if (band > 0) {
          // The band above belongs to another thread that is never blocked
          // by this one, so the wait ends.
          const int needed = before + layout.TilesNeededAbove(tile);
          if (seenAbove < needed) seenAbove = wavefront::WaitForTiles(progress[static_cast<std::size_t>(band - 1)], needed);
        }
        const GridTile current = layout.Tile(band, tile);
        if (!failed.load(std::memory_order_relaxed)) {
          try {
            computeTile(current);
          } catch (...) {
            fail(current.index);
          }
        }
        wavefront::ReportTiles(progress[static_cast<std::size_t>(band)], before + tile + 1);
      }
    }
  };
  if (!RowLoopsUseThreads() || bands <= 1) {
    for (int sweep = 0;; ++sweep) {
      runBands(sweep, 0, 1);
      if (!another()) break;
    }
  } else {
#pragma omp parallel
    {
      const int threads = omp_get_num_threads();
      const int thread = omp_get_thread_num();
      for (int sweep = 0;; ++sweep) {
        runBands(sweep, thread, threads);
        if (thread == 0) {
          wavefront::WaitForTiles(arrived, (threads - 1) * (sweep + 1));
          const bool more = another();
          again.store(more, std::memory_order_relaxed);
          wavefront::ReportTiles(released, sweep + 1);
          if (!more) break;
        } else {
          wavefront::AddTile(arrived);
          wavefront::WaitForTiles(released, sweep + 1);
          if (!again.load(std::memory_order_relaxed)) break;
        }
      }
    }
  }
  if (firstError) std::rethrow_exception(firstError);
}

// One such sweep.
template <class TileFunction>
void ForEachTileInWavefront(const TileLayout& layout, TileFunction&& computeTile) {
  ForEachTileInWavefrontSweeps(layout, computeTile, [] { return false; });
}

}  // namespace tavrin
