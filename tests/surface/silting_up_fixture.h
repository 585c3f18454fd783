#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "surface/silting_up.h"
#include "surface/surface_module_fixture.h"
#include "tables/landuse_entry_builder.h"

// The silting-up model on a small basin of the test's own and the section
// it reads, with the method line, the zone rows and what follows them given
// by the test.

namespace tavrin::test {

// Column 1 arable (tillage days 95 and 285), column 2 grassland without
// tillage, column 3 arable on a soil without sand, column 4 arable on a
// cell without soil type.
class SiltingUpFixture : public SurfaceModuleFixture {
 protected:
  void SetUpCells(int rows, const std::vector<int>& zoneCodes) {
    SetUpBasin(rows, 4, zoneCodes);
    landuse_.assign(1, LanduseTableEntry{});
    for (int k = 0; k < 2; ++k) {
      landuse_.push_back(test::FixpointEntry(LanduseMethod::kVariableDayCount, {100, 200}, {0.1, 0.1}));
    }
    landuse_[1].SoilTillage = {285 - 366, 95, 285};
    landuse_[1].SoilTillageCount = 2;
    soils_.assign(3, SoilTableEntry(0));
    soils_[1].GrainSizeDist = {0.4, 0.4, 0.2, 0, 0, 0, 0};
    soils_[2].GrainSizeDist = {0.0, 0.6, 0.4, 0, 0, 0, 0};
    for (SoilTableEntry* s : {&soils_[1], &soils_[2]}) {
      s->SU_PAR = {0, 65.0, 12.2, 0.52, -0.64, 0.013, -1.03, 0.7, -0.19, 0, 0};
    }
    Matrix& lu = Grid("landuse1", 1.0);
    Matrix& soil = Grid("soil_types", 1.0);
    for (int i = 1; i <= rows; ++i) {
      lu[i][2] = 2.0;
      soil[i][3] = 2.0;
      soil[i][4] = kNodata;
    }
    Grid("vegetation_coverage_degree1", 0.1);
    Grid("SurfStorSiltingUp", 0.0);
    water_ = &Grid("throughfall0", 0.0);
  }

  std::string Section(const std::string& methodLine, const std::string& zoneRows, const std::string& extra = "",
                      int readMode = 0) {
    std::ostringstream text;
    text << "[other]\n0\n\n[SiltingUpModel]\n1 flow control parameter for silting up\n60 time interval\n"
         << methodLine << "sdisp.stat " << statisticCode_ << " name of the statistics SDISP\nqdsu.stat "
         << statisticCode_ << " statistics QDSU\n";
    for (const char* g : {"sdisp.bin", "rp.bin", "ekin.bin", "tsbb.bin", "qdsu.bin"})
      text << dir_.File(g) << " name of grid\n0 Writegrid\n";
    text << zoneRows << readMode << " read control parameter for storage grids\n" << extra;
    return text.str();
  }

  std::unique_ptr<siltingupclass> Build(const std::string& text) {
    WriteControlFile(text);
    return std::make_unique<siltingupclass>(&log_, statistics_, 200, settings_);
  }

  // A day of heavy hourly rain, every step: 20 mm/h after day `from`.
  void Rain(double mm) {
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) (*water_)[i][j] = mm;
  }

  Matrix* water_ = nullptr;
  std::string statisticCode_ = "0";  // write code of both statistics
};

}  // namespace tavrin::test
