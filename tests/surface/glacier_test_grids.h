#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/diagnostic_log.h"
#include "framework/memory_handling.h"
#include "support/temp_dir.h"
#include "surface/glacier_list.h"

// The glacier grids of a small basin, filled row by row from tables, with a
// log whose console text the tests read.

namespace tavrin::test {

class GlacierGridsTest : public ::testing::Test {
 protected:
  static constexpr double kNodata = -9999.0;
  using Table = std::vector<std::vector<double>>;

  // A basin of rows x columns cells in subbasin 1, no glacier, 2000 m high,
  // cells of 100 m, firnLevels firn layers.
  void MakeBasin(int rows, int columns, int firnLevels = 0) {
    rows_ = rows;
    columns_ = columns;
    fraction_ = Filled(0.0);
    codes_ = Filled(kNodata);
    fractionOld_ = Filled(0.0);
    codesOld_ = Filled(kNodata);
    massBalance_ = Filled(0.0);
    oldMassBalance_ = Filled(0.0);
    firn_ = Filled(0.0);
    elevation_ = Filled(2000.0);
    zones_ = Filled(1.0);
    firnLevels_ = firnLevels;
    stack_ = memory_.d3_matrix(1, rows, 1, columns, firnLevels);
    spans_.assign(static_cast<std::size_t>(rows) + 1, RowSpan{1, columns});
  }

  static void Fill(Matrix& grid, const Table& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      for (std::size_t j = 0; j < values[i].size(); ++j) grid[i + 1][j + 1] = values[i][j];
  }
  // Sets the cells of the table's block, top left at (row, column).
  static void Place(Matrix& grid, int row, int column, const Table& values) {
    for (std::size_t i = 0; i < values.size(); ++i)
      for (std::size_t j = 0; j < values[i].size(); ++j) grid[row + i][column + j] = values[i][j];
  }
  // A square glacier of size x size cells with the fraction and code,
  // top left at (row, column).
  void PlaceGlacier(int row, int column, int size, double fraction, double code) {
    for (int i = 0; i < size; ++i)
      for (int j = 0; j < size; ++j) {
        fraction_[row + i][column + j] = fraction;
        codes_[row + i][column + j] = code;
      }
  }

  glacier::GlacierGrids Grids() {
    glacier::GlacierGrids grids;
    grids.fraction = &fraction_;
    grids.codes = &codes_;
    grids.fractionOld = &fractionOld_;
    grids.codesOld = &codesOld_;
    grids.massBalance = &massBalance_;
    grids.oldMassBalance = &oldMassBalance_;
    grids.firnTotal = &firn_;
    grids.firnStack = &stack_;
    grids.firnLevels = firnLevels_;
    grids.elevation = &elevation_;
    grids.soilZones = &zones_;
    return grids;
  }
  glacier::GlacierDomain Domain() const { return glacier::GlacierDomain{rows_, columns_, &spans_, kNodata, 100.0}; }

  // The list over the grids with c = 28.5, gamma = 1.375.
  glacier::GlacierList MakeList(int bands = 1, int extraWeight = 0) {
    return glacier::GlacierList(Grids(), Domain(), glacier::GlacierListSettings{28.5, 1.375, bands, extraWeight},
                                &log_);
  }

  // The list built from the grids, with its volumes and bands.
  glacier::GlacierList ListedGlaciers(int bands = 1, int extraWeight = 0) {
    glacier::GlacierList list = MakeList(bands, extraWeight);
    list.BuildGlacierList();
    list.InitializeVolumesAndBands();
    return list;
  }

  double SumOfFractions(int code) const {
    double sum = 0.0;
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j)
        if (codes_[i][j] == code) sum += fraction_[i][j];
    return sum;
  }

  std::string Log() const { return console_.str(); }

  Matrix Filled(double value) {
    Matrix m = memory_.matrix(1, rows_, 1, columns_);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) m[i][j] = value;
    return m;
  }

  memory_handling memory_;
  int rows_ = 0;
  int columns_ = 0;
  int firnLevels_ = 0;
  Matrix fraction_, codes_, fractionOld_, codesOld_, massBalance_, oldMassBalance_, firn_, elevation_, zones_;
  Matrix3D stack_;
  std::vector<RowSpan> spans_;
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
};

}  // namespace tavrin::test
