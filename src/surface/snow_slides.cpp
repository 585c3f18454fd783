#include "surface/snow_slides.h"

#include <algorithm>

#include "framework/parallel_rows.h"
#include "surface/domain_cells.h"

namespace tavrin::snow {

namespace {

constexpr std::array<int, 4> kRowSteps{-1, 0, 0, 1};
constexpr std::array<int, 4> kColumnSteps{0, -1, 1, 0};
// The flags of a cell: bit k (0..3) set when neighbour k is inside the grid
// and of the cell's zone; kInMotion when the cell has mass in motion in
// this step's pass (mobilised at it, or passed on to it beyond what it
// keeps).
constexpr std::uint8_t kZoneNeighbours = 0x0F;
constexpr std::uint8_t kInMotion = 0x10;
// Cells of the order ahead of the one passed on.
constexpr std::size_t kFlagsPrefetchDistance = 64;
constexpr std::size_t kStatePrefetchDistance = 16;
// From one mobilising cell in this many cells on, every cell is passed on.
constexpr std::size_t kCellsPerMobilisedForEveryCell = 4;

bool InDomain(const SlideGrids& g, int i, int j) { return (*g.zoneGrid)[i][j] != g.nodata; }

bool HasGlacierPart(const SlideGrids& g) { return g.glacierShare != nullptr && g.glacierPart.total != nullptr; }

double GlacierShare(const SlideGrids& g, int r, int c) {
  if (!HasGlacierPart(g)) return 0.0;
  return std::clamp((*g.glacierShare)[r][c], 0.0, 1.0);
}

// Removes the share f of a part's pack, keeping its liquid ratio; returns the total before.
double Mobilise(const SnowPackGrids& part, int r, int c, double f) {
  double& total = (*part.total)[r][c];
  const double before = total;
  const double after = before - f * before;
  double& liquid = (*part.liquid)[r][c];
  liquid = liquid * after / before;
  (*part.solid)[r][c] = after - liquid;
  total = after;
  return before;
}

// What a cell sets in motion from its own packs (0 on a gentle slope or without snow).
double MobiliseCell(const SlideGrids& g, const SlideParameters& p, int r, int c) {
  const double freeTotal = (*g.freePart.total)[r][c];
  const double glacierTotal = HasGlacierPart(g) ? (*g.glacierPart.total)[r][c] : 0.0;
  if ((*g.slopeAngle)[r][c] < p.minSlideSlope) return 0.0;
  if (freeTotal <= 0.0 && glacierTotal <= 0.0) return 0.0;
  const double share = GlacierShare(g, r, c);
  const double f = p.slideMassFrac;
  double input = 0.0;
  if (share < 1.0 && freeTotal > 0.0) input = Mobilise(g.freePart, r, c, f) * f * (1.0 - share);
  if (HasGlacierPart(g) && glacierTotal > 0.0 && share > 0.0) input += Mobilise(g.glacierPart, r, c, f) * f * share;
  return input;
}

void Receive(const SnowPackGrids& part, int r, int c, double amount) {
  double& total = (*part.total)[r][c];
  double& liquid = (*part.liquid)[r][c];
  double& solid = (*part.solid)[r][c];
  if (total <= 0.0) {
    liquid = 0.0;
    total = amount;
    solid = amount;
    return;
  }
  const double after = total + amount;
  liquid = liquid * after / total;
  solid = after - liquid;
  total = after;
}

}  // namespace

// The transport state is written first by rows on the threads of the cell
// loops (see RowLayoutArray). The order is gathered by rows as well: the
// k-th domain cell in row-major order holds the k-th cell of the order, so
// each row fills its part of the order from the count of the rows before.
SlidePlan::SlidePlan(const SlideGrids& g, const SlideParameters& parameters)
    : parameters_(parameters), rowLength_(static_cast<std::size_t>(g.columns) + 1) {
  for (std::size_t k = 0; k < 4; ++k) {
    offsets_[k] = kRowSteps[k] * static_cast<std::ptrdiff_t>(rowLength_) + kColumnSteps[k];
  }
  transport_ = RowLayoutArray<Transport>(0, g.rows, rowLength_, Transport{});
  flags_ = RowLayoutArray<std::uint8_t>(0, g.rows, rowLength_, 0);
  std::vector<std::size_t> orderOfRow(static_cast<std::size_t>(std::max(g.rows, 0)) + 2, 0);
  ForEachRowInParallel(1, g.rows, [&](int i) {
    const RowSpan span = DomainColumns(g.rowSpans, i, g.columns);
    std::size_t cells = 0;
    for (int j = span.first; j <= span.last; ++j) {
      if (!InDomain(g, i, j)) continue;
      flags_[Flat(i, j)] = NeighboursOfItsZone(g, i, j);
      ++cells;
    }
    orderOfRow[static_cast<std::size_t>(i) + 1] = cells;
  });
  for (std::size_t i = 1; i < orderOfRow.size(); ++i) orderOfRow[i] += orderOfRow[i - 1];
  order_.resize(orderOfRow.back());
  ForEachRowInParallel(1, g.rows, [&](int i) {
    const RowSpan span = DomainColumns(g.rowSpans, i, g.columns);
    std::size_t position = orderOfRow[static_cast<std::size_t>(i)];
    for (int j = span.first; j <= span.last; ++j) {
      if (!InDomain(g, i, j)) continue;
      order_[position++] = Flat(static_cast<int>((*g.orderRow)[i][j]), static_cast<int>((*g.orderColumn)[i][j]));
    }
  });
}

// The four neighbours inside the grid and of the same zone.
std::uint8_t SlidePlan::NeighboursOfItsZone(const SlideGrids& g, int r, int c) const {
  const double zone = (*g.zoneGrid)[r][c];
  std::uint8_t mask = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const int row = r + kRowSteps[k];
    const int column = c + kColumnSteps[k];
    const bool inside = row >= 1 && row <= g.rows && column >= 1 && column <= g.columns;
    if (inside && (*g.zoneGrid)[row][column] == zone) mask |= static_cast<std::uint8_t>(1u << k);
  }
  return mask;
}

// This step's shares of the slide-fraction grids toward the neighbours of
// the zone, normalised to a sum of 1; all 0 when their sum is not above 0.
std::array<double, 4> SlidePlan::SharesOf(const SlideGrids& g, int r, int c) const {
  const std::uint8_t mask = flags_[Flat(r, c)] & kZoneNeighbours;
  std::array<double, 4> shares{};
  double sum = 0.0;
  for (std::size_t k = 0; k < 4; ++k) {
    if ((mask & (1u << k)) != 0) shares[k] = (*g.fractions[k])[r][c];
    sum += shares[k];
  }
  if (!(sum > 0.0)) return std::array<double, 4>{};
  for (double& share : shares) share /= sum;
  return shares;
}

void SlidePlan::Run(const SlideGrids& g) {
  mobilisedCells_.store(0, std::memory_order_relaxed);
  ForEachRowInParallel(1, g.rows, [&](int row) { MobiliseRow(g, row); });
  PassOnInOrder();
  ForEachRowInParallel(1, g.rows, [&](int row) { ReturnRow(g, row); }, RowWork::kFewOperations);
}

// Cells outside the domain hold nodata in the transport grids.
void SlidePlan::MobiliseRow(const SlideGrids& g, int i) {
  const RowSpan span = DomainColumns(g.rowSpans, i, g.columns);
  std::size_t mobilised = 0;
  for (int j = span.first; j <= span.last; ++j) {
    if (!InDomain(g, i, j)) {
      (*g.inputMass)[i][j] = g.nodata;
      (*g.mobileMass)[i][j] = g.nodata;
      (*g.deposition)[i][j] = g.nodata;
      continue;
    }
    const double input = MobiliseCell(g, parameters_, i, j);
    (*g.inputMass)[i][j] = input;
    std::uint8_t& flags = flags_[Flat(i, j)];
    flags = static_cast<std::uint8_t>((flags & kZoneNeighbours) | (input == 0.0 ? 0 : kInMotion));
    mobilised += input == 0.0 ? 0 : 1;
    // A capacity below 0 (a slope steeper than the deposition slope) keeps nothing.
    transport_[Flat(i, j)] = Transport{input, 0.0, 0.0, std::max((*g.maxDeposition)[i][j], 0.0), SharesOf(g, i, j)};
  }
  mobilisedCells_.fetch_add(mobilised, std::memory_order_relaxed);
}

// The cells come in elevation order, scattered over the grid. Where snow
// slides at many of them, every cell is passed on in turn, its state and
// its northern and southern neighbours' fetched into the cache some cells
// ahead (the western and eastern lie on the lines beside its own). Where
// few of them carry snow in motion, the pass reads the flags of a cell (a
// byte) to learn whether it has anything to pass on, and only then its
// state. Both passes give the same bits: a cell without its in-motion flag
// has +0 mobilised and +0 in motion (masses are never below +0), so passing
// it on would leave its state as it is and send 0 to every neighbour.
void SlidePlan::PassOnInOrder() {
  if (mobilisedCells_.load(std::memory_order_relaxed) * kCellsPerMobilisedForEveryCell >= order_.size()) {
    PassOnEveryCell();
  } else {
    PassOnCellsInMotion();
  }
}

void SlidePlan::PassOnEveryCell() {
  for (std::size_t position = 0; position < order_.size(); ++position) {
    PrefetchState(position + kStatePrefetchDistance);
    PassOnCell(order_[position]);
  }
}

void SlidePlan::PassOnCellsInMotion() {
  for (std::size_t position = 0; position < order_.size(); ++position) {
    PrefetchFlags(position + kFlagsPrefetchDistance);
    if (position + kStatePrefetchDistance < order_.size() &&
        (flags_[order_[position + kStatePrefetchDistance]] & kInMotion) != 0) {
      PrefetchState(position + kStatePrefetchDistance);
    }
    const std::size_t cell = order_[position];
    if ((flags_[cell] & kInMotion) != 0) PassOnCell(cell);
  }
}

void SlidePlan::PrefetchFlags(std::size_t position) const {
  if (position < order_.size()) __builtin_prefetch(flags_.data() + order_[position]);
}

void SlidePlan::PrefetchState(std::size_t position) const {
  if (position >= order_.size()) return;
  const Transport* state = transport_.data() + order_[position];
  __builtin_prefetch(state, 1);
  __builtin_prefetch(state + offsets_[0], 1);
  __builtin_prefetch(state + offsets_[3], 1);
}

// A neighbour that overflows gets the in-motion flag: it has mass in motion
// from then on.
void SlidePlan::PassOnCell(std::size_t cell) {
  Transport& self = transport_[cell];
  const double moving = self.input + self.mobile;
  const std::array<double, 4>& shares = self.shares;
  if (shares[0] == 0.0 && shares[1] == 0.0 && shares[2] == 0.0 && shares[3] == 0.0) {
    self.mobile = moving;  // no neighbour to send to: the mass stays in motion here
    return;
  }
  self.mobile = 0.0;
  if (moving == 0.0) return;  // sends 0 to every neighbour
  for (std::size_t k = 0; k < 4; ++k) {
    const double sent = shares[k] * moving;
    if (!(sent > 0.0)) continue;
    const std::size_t other = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(cell) + offsets_[k]);
    Transport& neighbour = transport_[other];
    const double d = neighbour.deposition + sent;
    if (d > neighbour.capacity) {
      neighbour.mobile += d - neighbour.capacity;
      neighbour.deposition = neighbour.capacity;
      flags_[other] |= kInMotion;
    } else {
      neighbour.deposition = d;
    }
  }
}

void SlidePlan::ReturnRow(const SlideGrids& g, int i) {
  const RowSpan span = DomainColumns(g.rowSpans, i, g.columns);
  for (int j = span.first; j <= span.last; ++j) {
    if (!InDomain(g, i, j)) continue;
    const Transport& t = transport_[Flat(i, j)];
    (*g.mobileMass)[i][j] = t.mobile;
    (*g.deposition)[i][j] = t.deposition;
    const double amount = t.deposition + t.mobile;
    const double share = GlacierShare(g, i, j);
    if (share < 1.0) Receive(g.freePart, i, j, amount);
    if (share > 0.0 && HasGlacierPart(g)) Receive(g.glacierPart, i, j, amount);
  }
}

void SlideSnow(const SlideGrids& grids, const SlideParameters& parameters) {
  SlidePlan(grids, parameters).Run(grids);
}

}  // namespace tavrin::snow
