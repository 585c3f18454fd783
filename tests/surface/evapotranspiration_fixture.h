/*
 * Sets up a small basin, partly in memory and partly in a temporary directory, from which tests
 * construct the evapotranspiration module. Values travel as text: a test edits an EtSection, Build
 * writes it to the control file, and the module's constructor reads it back. Input grids take the
 * other path, through a registry searched by name, so a test adds or removes them before it calls
 * Build. What the module reports goes into a string stream that tests search afterwards.
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/grid_registry.h"
#include "framework/hru_list.h"
#include "framework/statistics_table.h"
#include "framework/sub_model_fixture.h"
#include "framework/zone_table.h"
#include "surface/evapotranspiration.h"
#include "tables/multilayer_landuse_table.h"
#include "support/temp_dir.h"

// The evapotranspiration module on a 3 x 4 grid of the test's own: every
// cell in zone 1 except (3, 4), which lies outside the zones. The section
// is written from the fields below; the input grids are registered by name
// with uniform values that a test changes cell by cell.

namespace tavrin::test {

// Marks cell (3, 4) in the zones grid; output grids are expected to carry the same value there.
inline constexpr double kEtNodata = -9999.0;
// Grids and row spans are indexed from 1, so valid rows are 1 to 3 and valid columns 1 to 4.
inline constexpr int kEtRows = 3;
inline constexpr int kEtColumns = 4;

// Most fields are text rather than numbers, so that a test can put in an unreadable token such as
// "x" or too few values. The defaults together form a section that the constructor accepts.
struct EtSection {
  int switchValue = 1;
  // A whole day. The daily methods refuse anything shorter, while 2880 is refused because of the
  // sun sub-intervals.
  int minutes = 1440;
  std::string method = "1";
  std::string pec = "1 1 1 1 1 1 1 1 1 1 1 1";
  std::string fh = "0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3 0.3";
  std::string etpGrid = "out/etp.asc";
  std::string etpStatistics = "etp.stat 0";
  std::string etrStatistics = "etr.stat 0";
  // The four numbers have to add up to about 1, here 0.25 + 0.25 + 0.3 + 0.2, and the first has to
  // lie within 0.05 and 0.5. A test that changes one therefore has to adjust another.
  std::string radiation = "0.25 0.25 0.3 0.2";
  std::string sunshine = "0.072 -0.808 1.749 -0.239";
  std::string transmissivity = "0.75 0.05";
  std::string heightScale = "1000";
  std::string amplitude = "8 8 8 8 8 8 8 8 8 8 8 8";
  // The first number is the day's share; the night gets the rest, 1 - 0.6 = 0.4.
  std::string dayFraction = "0.6 0.0";
  std::string cloudiness = "cloud.stat 0";
  std::string lake;  // the [lake_model] section's lines, when given
};

// Kept free of the googletest base class so that table tests can create a new basin for each case
// on the heap.
class EtBasin {
 public:
  // The zone table is filled before the settings are made from it, and the settings name run.ctl
  // although that file does not exist until Build writes it.
  EtBasin() {
    zones_.zoneCount = 1;
    zones_.largestCode = 1;
    zones_.entries.resize(2);
    zones_.entries[0].areaFraction = 1.0;
    zones_.entries[1].code = 1.0;
    zones_.entries[1].areaFraction = 1.0;
    // Indexed by zone code: code 1 leads to position 1 of the entries, and position 0 stays free
    // for code 0.
    zones_.codeToPosition = {0, 1};
    // Entry 0 exists only because rows count from 1, and it is emptied again below. Cell (3, 4)
    // lies inside its row's span, so only its nodata zone excludes it.
    zones_.rowSpans.assign(kEtRows + 1, RowSpan{1, kEtColumns});
    zones_.rowSpans[0] = RowSpan{};
    settings_ = SettingsOfTestGrid(kEtRows, kEtColumns, 100.0, kEtNodata, zones_, registry_, dir_.File("run.ctl"));
    settings_.latitude = 47.0;
    settings_.longitude = 15.0;
    settings_.referenceMeridian = 15.0;
    settings_.defaultOutputDirectory = dir_.Path().string() + "/";
    Register("zones", 1.0);
    // Possible only after the zones grid is registered, because Grid looks it up in the registry.
    Grid("zones")[3][4] = kEtNodata;
    Register("[elevation_model]", 1000.0);
    Register("temperature", 15.0);
    Register("temperature_night", 15.0);
    Register("wind_speed", 2.0);
    Register("vapor_pressure", 10.0);
    Register("sunshine_duration", 0.5);
    Register("albedo", 0.2);
    Register("SurfaceEvaporationResistance", 100.0);
    RegisterLayer(1);
  }

  // The grids of one land-use layer: a meadow.
  void RegisterLayer(int k) {
    // The layer number is appended directly, so layer 1 gives "landuse1" and "root_depth1".
    const std::string n = std::to_string(k);
    Register("landuse" + n, 1.0);
    Register("leaf_area_index" + n, 3.0);
    Register("root_depth" + n, 0.5);
    Register("vegetation_coverage_degree" + n, 0.8);
    Register("SurfaceCanopyResistance" + n, 60.0);
    Register("SurfaceIntercepResistance" + n, 0.0);
    Register("RoughnessLength" + n, 0.05);
  }

  // Ownership is split: inputs_ keeps the matrix alive, whereas the registry record holds a plain
  // pointer to it. Register a name once per basin, since inputs_ holds one matrix per name.
  void Register(const std::string& name, double value) {
    auto grid = std::make_unique<Matrix>(memory_.matrix(1, kEtRows, 1, kEtColumns));
    for (int i = 1; i <= kEtRows; ++i)
      for (int j = 1; j <= kEtColumns; ++j) (*grid)[i][j] = value;
    GridRecord& record = registry_[registry_.FirstFreeRecord()];
    record.internalName = name;
    record.fileName = name;
    record.grid = grid.get();
    // Moving the unique_ptr leaves the matrix where it is, so the pointer stored in the record
    // stays valid.
    inputs_[name] = std::move(grid);
  }

  // Removes an input grid from the registry (records stay contiguous).
  void Unregister(const std::string& name) {
    // Records are numbered from 1, which leaves 0 free to mean that the name was not found.
    int index = 0;
    for (int r = 1; r <= GridRegistry::kLastUsableRecord && registry_[r].IsNamed(); ++r)
      if (registry_[r].internalName == name) index = r;
    // A failed ASSERT returns from this function, so nothing is shifted for an unknown name.
    ASSERT_NE(index, 0) << name;
    int last = index;
    while (last + 1 <= GridRegistry::kLastUsableRecord && registry_[last + 1].IsNamed()) ++last;
    // Searches stop at the first unnamed record, so a gap would hide the grids behind it. Later
    // records therefore move down by one.
    for (int r = index; r < last; ++r) {
      registry_[r].internalName = registry_[r + 1].internalName;
      registry_[r].fileName = registry_[r + 1].fileName;
      registry_[r].grid = registry_[r + 1].grid;
    }
    // After the shift the last record repeats its predecessor; without a name it counts as free
    // again. The removed matrix itself stays in inputs_.
    registry_[last].internalName.clear();
    registry_[last].grid = nullptr;
  }

  // Finds inputs as well as grids the module has registered. An unknown name fails the test, and
  // the first input is returned merely to have a valid reference.
  Matrix& Grid(const std::string& name) {
    for (int r = 1; r <= GridRegistry::kLastUsableRecord && registry_[r].IsNamed(); ++r)
      if (registry_[r].internalName == name) return *registry_[r].grid;
    ADD_FAILURE() << "no grid " << name;
    return *inputs_.begin()->second;
  }
  bool Registered(const std::string& name) const {
    for (int r = 1; r <= GridRegistry::kLastUsableRecord && registry_[r].IsNamed(); ++r)
      if (registry_[r].internalName == name) return true;
    return false;
  }
  std::string FileNameOf(const std::string& name) const {
    for (int r = 1; r <= GridRegistry::kLastUsableRecord && registry_[r].IsNamed(); ++r)
      if (registry_[r].internalName == name) return registry_[r].fileName;
    return {};
  }

  // Starts with an unrelated section, so the module has to find its own by name. Values that no
  // test varies are written as literals.
  void WriteControlFile(const EtSection& s) {
    std::ostringstream t;
    t << "[other]\n0\n\n[evapotranspiration]\n"
      << s.switchValue << "  flow control parameter for evapotranspiration\n"
      << s.minutes << "  time interval for evapotranspiration\n"
      << s.method << "  Methode fuer evapotranspiration\n"
      << s.pec << "\n"
      << s.fh << "\n"
      << "1  fk - Coastfactor (WENDLING) for\n"
      << s.etpGrid << "  Name of the ETP-Grids for\n0  Writegrid ETP\n"
      << s.etpStatistics << "  Name of ETP-stat.file\n"
      << "out/etr.asc  Name of the ETR-Grids\n0  Writegrid ETR\n"
      << s.etrStatistics << "  Name of the ETR-stat.file\n"
      << "evap.asc  Name of the evaporation_potential-grid\n0  Writegrid EVAP\nevap.stat 0  stat\n"
      << "evar.asc  Name of the evaporation_real grid\n0  Writegrid\nevar.stat 0  stat\n"
      << "snow.asc  Name of the snow evaporation grid\n0  Writegrid\nsnow.stat 0  stat\n"
      << "eip.asc  Name of the EIP-Grids\n0  Writegrid\neip.stat 0  stat\n"
      << "rgex.stat 0  Name of the RGEX-stat.file\n"
      << s.radiation << "  a0 a1 a2 a3\n"
      << s.sunshine << "  c0 c1 c2 c3\n"
      << s.transmissivity << "  tau0 tau1\n"
      << s.heightScale << "  zA\n"
      << s.amplitude << "  amplitudes\n"
      << s.dayFraction << "  fD vA\n"
      << s.cloudiness << "\n";
    // The lake lines are copied as they are, so each has to bring its own line break.
    if (!s.lake.empty()) t << "\n[lake_model]\n" << s.lake;
    dir_.Write("run.ctl", t.str());
  }

  // The file has to be written first because the constructor reads it. The module receives a
  // pointer to log_, so the basin must outlive it.
  std::unique_ptr<verdunstungsmodellklasse> Build(const EtSection& s = EtSection{}) {
    WriteControlFile(s);
    return std::make_unique<verdunstungsmodellklasse>(&log_, statistics_, 200, settings_);
  }

  // The text collects over the basin's whole life, so an entry from an earlier Build matches too.
  bool Logged(const std::string& text) const { return console_.str().find(text) != std::string::npos; }

  std::string Console() const { return console_.str(); }

  // The order of these members matters: log_ is initialized from dir_ and console_, which
  // therefore have to be declared before it.
  memory_handling memory_;
  TempDir dir_;
  std::ostringstream console_;
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};
  GridRegistry registry_;
  ZoneTable zones_;
  SubModelSettings settings_;
  StatisticsTable statistics_;
  std::map<std::string, std::unique_ptr<Matrix>> inputs_;
};

class EvapotranspirationTest : public ::testing::Test, public EtBasin {};

}  // namespace tavrin::test
