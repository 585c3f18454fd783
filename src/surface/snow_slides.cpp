#include "surface/snow_slides.h"

#include <algorithm>

#include "surface/domain_cells.h"

namespace tavrin::snow {

namespace {

struct Neighbour {
  int row = 0;
  int column = 0;
  double share = 0.0;
};

class SlidePass {
 public:
  SlidePass(const SlideGrids& g, const SlideParameters& p) : g_(g), p_(p) {}

  void Run() {
    ClearTransport();
    ForEachDomainPosition([&](int i, int j) {
      const int r = static_cast<int>((*g_.orderRow)[i][j]);
      const int c = static_cast<int>((*g_.orderColumn)[i][j]);
      SlideCell(r, c);
    });
    ForEachDomainPosition([&](int i, int j) { ReturnMass(i, j); });
  }

 private:
  bool InDomain(int i, int j) const { return (*g_.zoneGrid)[i][j] != g_.nodata; }

  template <class CellFunction>
  void ForEachDomainPosition(CellFunction&& function) {
    for (int i = 1; i <= g_.rows; ++i) {
      const RowSpan span = DomainColumns(g_.rowSpans, i, g_.columns);
      for (int j = span.first; j <= span.last; ++j) {
        if (InDomain(i, j)) function(i, j);
      }
    }
  }

  void ClearTransport() {
    for (int i = 1; i <= g_.rows; ++i) {
      const RowSpan span = DomainColumns(g_.rowSpans, i, g_.columns);
      for (int j = span.first; j <= span.last; ++j) {
        const double value = InDomain(i, j) ? 0.0 : g_.nodata;
        (*g_.inputMass)[i][j] = value;
        (*g_.mobileMass)[i][j] = value;
        (*g_.deposition)[i][j] = value;
      }
    }
  }

  bool HasGlacierPart() const { return g_.glacierShare != nullptr && g_.glacierPart.total != nullptr; }

  double GlacierShare(int r, int c) const {
    if (!HasGlacierPart()) return 0.0;
    return std::clamp((*g_.glacierShare)[r][c], 0.0, 1.0);
  }

  // The four neighbours (row - 1, column - 1, column + 1, row + 1) of the
  // same zone inside the grid, with shares normalised to a sum of 1; the
  // sum before normalising is returned.
  double Neighbours(int r, int c, std::array<Neighbour, 4>& n) const {
    const std::array<int, 4> dr{-1, 0, 0, 1};
    const std::array<int, 4> dc{0, -1, 1, 0};
    const double zone = (*g_.zoneGrid)[r][c];
    double sum = 0.0;
    for (std::size_t k = 0; k < 4; ++k) {
      n[k] = Neighbour{r + dr[k], c + dc[k], 0.0};
      const bool inside = n[k].row >= 1 && n[k].row <= g_.rows && n[k].column >= 1 && n[k].column <= g_.columns;
      if (inside && (*g_.zoneGrid)[n[k].row][n[k].column] == zone) n[k].share = (*g_.fractions[k])[r][c];
      sum += n[k].share;
    }
    if (sum > 0.0) {
      for (Neighbour& each : n) each.share /= sum;
    }
    return sum;
  }

  // Removes the share f of a part's pack, keeping its liquid ratio; returns the total before.
  static double Mobilise(const SnowPackGrids& part, int r, int c, double f) {
    double& total = (*part.total)[r][c];
    const double before = total;
    const double after = before - f * before;
    double& liquid = (*part.liquid)[r][c];
    liquid = liquid * after / before;
    (*part.solid)[r][c] = after - liquid;
    total = after;
    return before;
  }

  void MobiliseCell(int r, int c) {
    double& input = (*g_.inputMass)[r][c];
    input = 0.0;
    const double freeTotal = (*g_.freePart.total)[r][c];
    const double glacierTotal = HasGlacierPart() ? (*g_.glacierPart.total)[r][c] : 0.0;
    if ((*g_.slopeAngle)[r][c] < p_.minSlideSlope) return;
    if (freeTotal <= 0.0 && glacierTotal <= 0.0) return;
    const double share = GlacierShare(r, c);
    const double f = p_.slideMassFrac;
    if (share < 1.0 && freeTotal > 0.0) input = Mobilise(g_.freePart, r, c, f) * f * (1.0 - share);
    if (HasGlacierPart() && glacierTotal > 0.0 && share > 0.0) {
      input += Mobilise(g_.glacierPart, r, c, f) * f * share;
    }
  }

  void SlideCell(int r, int c) {
    std::array<Neighbour, 4> neighbours;
    const double sum = Neighbours(r, c, neighbours);
    MobiliseCell(r, c);
    double& mobile = (*g_.mobileMass)[r][c];
    const double moving = (*g_.inputMass)[r][c] + mobile;
    if (sum <= 0.0) {
      mobile = moving;
      return;
    }
    mobile = 0.0;
    for (const Neighbour& n : neighbours) {
      const double sent = n.share * moving;
      if (!(sent > 0.0)) continue;
      // A capacity below 0 (a slope steeper than the deposition slope) keeps nothing.
      const double capacity = std::max((*g_.maxDeposition)[n.row][n.column], 0.0);
      double& deposited = (*g_.deposition)[n.row][n.column];
      const double d = deposited + sent;
      if (d > capacity) {
        (*g_.mobileMass)[n.row][n.column] += d - capacity;
        deposited = capacity;
      } else {
        deposited = d;
      }
    }
  }

  static void Receive(const SnowPackGrids& part, int r, int c, double amount) {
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

  void ReturnMass(int r, int c) {
    const double amount = (*g_.deposition)[r][c] + (*g_.mobileMass)[r][c];
    const double share = GlacierShare(r, c);
    if (share < 1.0) Receive(g_.freePart, r, c, amount);
    if (share > 0.0 && HasGlacierPart()) Receive(g_.glacierPart, r, c, amount);
  }

  const SlideGrids& g_;
  const SlideParameters& p_;
};

}  // namespace

void SlideSnow(const SlideGrids& grids, const SlideParameters& parameters) { SlidePass(grids, parameters).Run(); }

}  // namespace tavrin::snow
