#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "framework/model_object.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

// A model object of a chosen geometry on a registry of the test's own, for
// the tests of the registry and of the grid and stack files.

namespace tavrin::test {

struct Geometry {
  int ncols = 4;
  int nrows = 3;
  double xllcorner = 3456789.5;
  double yllcorner = 5262820.25;
  double cellsize = 100.0;
  double nodata = -9999.0;
};

class GridTestObject : public modelobject {
 public:
  GridTestObject(DiagnosticLog& log, GridRegistry& registry, const Geometry& g, std::string inputDirectory = "",
                 std::string outputDirectory = "")
      : modelobject(&log, "run.ctl", 0, true, true, std::move(inputDirectory), std::move(outputDirectory), nullptr, 0,
                    nullptr) {
    moduleName_ = "grid_test";
    ncols_ = g.ncols;
    nrows_ = g.nrows;
    xllcorner_ = g.xllcorner;
    yllcorner_ = g.yllcorner;
    cellsize_ = g.cellsize;
    nodata_ = g.nodata;
    gridRegistry_ = &registry;
  }

  void SetRowSpans(std::vector<RowSpan> spans) { rowSpans_ = std::move(spans); }
  void SetCellWeights(const Matrix* weights) { cellWeights_ = weights; }
  void SetGifMapping(double f1, double x1, int threshold, double f2, double x2) {
    gifMapping_ = GifMapping{f1, x1, f2, x2, threshold};
  }
  void SetWriteFlags(bool ascii, bool doubles) {
    writeAsciiGrids_ = ascii;
    writeDoubleGrids_ = doubles;
  }
  void SetCurrentDate(ModelDate date) { currentDate_ = date; }
  void SetTimeStepEndShift(double hours) { timeStepEndShift_ = hours; }
  void SetMonthLength(int month, int days) { monthLengths_[static_cast<std::size_t>(month)] = days; }
};

// A test that works in a temporary directory with a grid test object of the
// default geometry and a logger whose console text it reads.
class GridObjectTest : public ::testing::Test {
 protected:
  GridObjectTest()
      : here_(dir_.Path()), log_(dir_.File("diag.xml"), 4, console_), object_(log_, registry_, geometry_) {}

  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  TempDir dir_;
  ScopedWorkingDirectory here_;
  std::ostringstream console_;
  DiagnosticLog log_;
  GridRegistry registry_;
  Geometry geometry_;
  GridTestObject object_;
};

// A grid of the geometry whose cells hold the given values row by row.
inline Matrix GridOf(modelobject& owner, const Geometry& g, const std::vector<double>& values) {
  Matrix m = owner.matrix(1, g.nrows, 1, g.ncols);
  std::size_t k = 0;
  for (int i = 1; i <= g.nrows; ++i) {
    for (int j = 1; j <= g.ncols && k < values.size(); ++j) m[i][j] = values[k++];
  }
  return m;
}

}  // namespace tavrin::test
