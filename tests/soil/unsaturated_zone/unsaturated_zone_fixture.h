#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/grid_test_object.h"
#include "soil/unsaturated_zone/unsaturated_zone.h"
#include "support/error_code.h"
#include "support/temp_dir.h"
#include "surface/surface_module_fixture.h"
#include "tables/soil_hydraulics.h"

// A small basin for the unsaturated zone: the grids of the configuration,
// the land-use update and the surface modules that its constructor looks
// up, a soil table of one van Genuchten soil, and its section as lines
// numbered like the section's own lines (line 0 the header, 1 the switch,
// 3 the method, ..., 81 the codes row, 88 the read control).

namespace tavrin::test {

// Lines of the section.
inline constexpr int kFirstStatisticLine = 10;
inline constexpr int kFirstGridLine = 26;
inline constexpr int kControlPointLine = 74;
inline constexpr int kFirstSinglePointLine = 75;
inline constexpr int kCodesRow = 81;
inline constexpr int kReadGridLine = 88;
inline constexpr int kStorageLine = 89;

class UnsaturatedZoneFixture : public SurfaceModuleFixture {
 protected:
  // zoneCodes: the code of each row (all columns); layers of thickness 0.2 m.
  void SetUpSoilBasin(int rows, int columns, const std::vector<int>& zoneCodes, int layers = 10) {
    SetUpBasin(rows, columns, zoneCodes);
    Matrix& soilZones = Grid("zonegrid_soilmodel", 0.0);
    for (int i = 1; i <= rows; ++i)
      for (int j = 1; j <= columns; ++j) soilZones[i][j] = zoneCodes[static_cast<std::size_t>(i - 1)];
    for (const char* name :
         {"landuse1", "root_depth1", "vegetation_coverage_degree1", "leaf_area_index1", "SurfaceCanopyResistance1",
          "SurfaceIntercepResistance1", "RoughnessLength1", "pot_transpiration0", "pot_transpiration1",
          "real_transpiration0", "real_transpiration1", "SurfaceEvaporationResistance", "albedo",
          "potential_evaporation", "real_evaporation", "precipitation"}) {
      Grid(name, 0.0);
    }
    Grid("slope_angle", 30.0);
    Grid("soil_types", 1.0);
    soils_.assign(2, SoilTableEntry(0));
    soils_[0].code = 1;
    soils_[1] = UniformSoil(layers, 0.2);
    codes_ = zoneCodes;
    section_ = DefaultSection();
  }

  // One soil type of n equal layers: theta_s 0.45, theta_r 0.05, alpha 2/m,
  // n 1.5 (van Genuchten 1980).
  static SoilTableEntry UniformSoil(int layers, double thickness) {
    SoilTableEntry soil(1);
    soil.LayerCount = layers;
    const std::size_t size = static_cast<std::size_t>(layers) + 1;
    soil.thickness.assign(size, thickness);
    soil.theta_sat.assign(size, 0.45);
    soil.theta_res.assign(size, 0.05);
    soil.alpha.assign(size, 2.0);
    soil.Par_n.assign(size, 1.5);
    soil.Par_m.assign(size, 1.0 / 3.0);
    soil.Par_tau.assign(size, 0.5);
    soil.ksat.assign(size, 1e-5);
    BuildSoilLayerTables(soil);
    return soil;
  }

  // The distinct codes in ascending order.
  std::vector<int> DistinctCodes() const {
    std::vector<int> codes;
    for (int c : codes_)
      if (std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  std::vector<std::string> DefaultSection() const {
    std::vector<std::string> s = {"[unsatzon_model]",
                                  "1 flow control parameter",
                                  "1440 time interval",
                                  "2 method",
                                  "0 surface water interaction",
                                  "0 pond",
                                  "0 drainage",
                                  "0 clay",
                                  "1e-8 k_sat clay",
                                  "2 ini_gw_level"};
    for (const char* stat : {"qdrain", "gwstand", "gwn", "sb1", "sb2", "root", "infex", "pond", "qd", "qi", "qb", "qg",
                             "gwin", "gwex", "macro", "infilt"}) {
      s.push_back(std::string(stat) + ".stat 2001 statistics");
    }
    for (const char* grid : {"sb05",    "sb1",  "wurz",    "theta",  "hh",     "hgeo",   "qunten", "gwstand",
                             "gwtheta", "gwn",  "gwlevel", "qdrain", "satt",   "infex",  "qd",     "qi",
                             "deltagw", "gwin", "gwex",    "pond",   "uprise", "percol", "macro",  "irrig"}) {
      s.push_back(std::string(grid) + ".grd name");
      s.push_back("0 write code");
    }
    s.push_back("0 0 control point");
    for (const char* file : {"qbottom.txt", "theta.txt", "hhyd.txt", "other.txt", "etr.txt", "interflow.txt"}) {
      s.push_back(std::string(file) + " single point");
    }
    std::string codes, ones;
    for (int c : DistinctCodes()) {
      codes += std::to_string(c) + " ";
      ones += "1 ";
    }
    s.push_back(codes + "codes");
    for (const char* row : {"kelsqd", "kelsqi", "density", "kelsqlat", "qb", "snow"}) s.push_back(ones + row);
    s.push_back("0 read control");
    s.push_back("storage name of the storage content file");
    return s;
  }

  std::string ControlText() const {
    std::string text = "[other]\n0\n\n";
    for (const std::string& line : section_) text += line + "\n";
    return text + "\n" + moreSections_;
  }

  std::unique_ptr<unsatzonmodellklasse> Build(const IrrigationTable* irrigation = nullptr) {
    WriteControlFile(ControlText());
    return std::make_unique<unsatzonmodellklasse>(&log_, statistics_, 200, settings_, irrigation, 1);
  }

  // The code of the construction's failure, 0 when it succeeds.
  int BuildError(const IrrigationTable* irrigation = nullptr) {
    try {
      Build(irrigation);
    } catch (const ModelError& error) {
      return error.code;
    }
    return 0;
  }

  // A writer of the basin's geometry (Geometry holds the columns first).
  GridTestObject Writer() {
    return GridTestObject(log_, registry_, Geometry{columns_, rows_, 0.0, 0.0, 100.0, kNodata});
  }

  // A grid file of the cells row by row.
  void WriteGrid(const std::string& name, const std::vector<double>& cells) {
    Matrix grid = memory_.matrix(1, rows_, 1, columns_);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j) grid[i][j] = cells[static_cast<std::size_t>((i - 1) * columns_ + j - 1)];
    Writer().WriteGrid(dir_.File(name), grid, true, true);
  }

  // A stack file whose cells all hold the value in levels 0..count.
  void WriteStack(const std::string& name, int count, double value) {
    Matrix3D stack = memory_.d3_matrix(1, rows_, 1, columns_, count);
    for (int i = 1; i <= rows_; ++i)
      for (int j = 1; j <= columns_; ++j)
        for (int k = 0; k <= count; ++k) stack[i][j][k] = value;
    Writer().WriteStack(dir_.File(name), stack, count, true, true);
  }

  // The state files of a start from grids (the default section's names):
  // every cell holds theta in its layers, the table 1 m deep in `level`.
  void WriteStateFiles(double theta, double level, int layers = 10) {
    const std::vector<double> cells(static_cast<std::size_t>(rows_ * columns_), 0.0);
    auto filled = [&](double value) { return std::vector<double>(cells.size(), value); };
    WriteStack("theta.grd", layers, theta);
    WriteStack("hgeo.grd", layers, 0.0);
    WriteStack("hh.grd", layers, 299.0);
    WriteGrid("gwstand.grd", filled(-1.0));
    WriteGrid("gwlevel.grd", filled(level));
    WriteGrid("gwtheta.grd", filled(0.4));
    WriteGrid("deltagw.grd", cells);
  }

  const Matrix3D& Stack(const std::string& name) {
    for (int index = 1; index <= GridRegistry::kLastUsableRecord; ++index) {
      if (registry_[index].internalName == name) return *registry_[index].stack;
    }
    ADD_FAILURE() << "no stack " << name;
    static Matrix3D none;
    return none;
  }

  std::vector<std::string> section_;
  std::string moreSections_;
  std::vector<int> codes_;
  ScopedWorkingDirectory here_{dir_.Path()};
};

}  // namespace tavrin::test
