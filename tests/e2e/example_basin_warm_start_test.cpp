#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/basin_edits.h"
#include "e2e/basin_files.h"
#include "support/temp_dir.h"

// The example basin run once through and once in two parts: the second part
// starts on the day after the split from the state grids that the first part
// wrote at its end (snow, interception and silting-up read them, the soil its
// state grids and stacks and its runoff storages from the storage-content
// file, surface routing its flow-time zones and storages from its section of
// the same file, the groundwater its heads and chloride), and ends with the same
// state, the same grids and the same statistics rows as the run through to
// its last day. All runs write binary grids of doubles, so that the state
// carries over exactly. Every run through starts on 1 January and serves
// each split that needs it: the summer split's first part, to 30 June, is
// the run through of the spring split, whose second part ends on that day.
// The runs from 1 January run at the same time, each second part once its
// first part ends. The groundwater's one layer takes its head from the soil's
// water table in every sub-step, so the soil's state grids (the baseflow
// among them, the groundwater's release of the last step) carry its water
// on; its chloride it reads itself. The runs have no permafrost: its day
// counts start from 0 in every run, and through the groundwater the thaw
// depth of a few cells would reach every cell of the basin. Nor do they have
// the lake: the storage-content file keeps its volume to six digits, and the
// groundwater counts the lake's ponding in its heads, so through them every
// cell would continue rounded; the five cells still pond their rain (the
// soil's ponding grid carries it over). The lake's warm start is checked on
// its own, at the end of this file.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

using test::DoubleGridFile;
using test::ReadDoubleGrid;
using test::Replacement;

// The grids that carry the state of the surface modules from one step to
// the next, by their file names in run.ctl: the snow pack (solid, liquid,
// total, snow days, age, pack and surface temperature), the interception
// storage of the total and of the one vegetation layer, the rain pause,
// accumulated rain energy, crust disposition and days since tillage, and the
// water surface routing left on the surface.
const std::vector<std::string> kStateGrids = {
    "ssto.asc", "lsto.asc",       "snowstorage.asc", "snowdays.asc",  "snowage.asc", "snowtemp.asc", "surftemp.asc",
    "si.asc",   "si_Layer_1.asc", "sdisp.asc",       "rainpause.asc", "ekin.asc",    "tsbb.asc",     "surfstor.asc"};

// The soil's state: water content, hydraulic and geodetic heads per layer,
// groundwater depth, level, water content at the level, baseflow, the
// ponding water (the lake's water) and the soil temperatures per layer. The
// zones and linear storages of the runoff, the glacier runoff storages
// included, go through the storage-content file.
const std::vector<std::string> kSoilStateFiles = {"uz_theta.stk",    "uz_hh.stk",         "uz_hgeo.stk",
                                                  "uz_gwstand.asc",  "uz_gwlevel.asc",    "uz_gwtheta.asc",
                                                  "uz_baseflow.asc", "uz_pond.asc",       "uz_temperature.stk"};
const char* const kStorageContentFile = "storage.txt_0";
// The groundwater's heads and start heads of its one layer.
const std::vector<std::string> kGroundwaterStateFiles = {"gw_head.asc", "gw_head_old.asc"};
// The chloride that the modules hold at the end of a run ("chl", the first
// five characters of the module, ".grd"), which each of them reads back.
bool SubstanceStateFile(const std::string& name) { return name.starts_with("chl") && name.ends_with(".grd"); }

// Every run: binary doubles, and the sums over the run of the terms of the
// snow pack's balance (snowfall, rain, slides, the real total that holds the
// pack's exchange with the air), written at its end also where a run ends
// before the end of the year.
constexpr const char* kSurfaceStorageLine = "surfstor.asc SurfStorSiltingUp fillcode = 0 readcode = 0";

enum class Lake { kOff, kOn };

std::vector<Replacement> CommonEdits(Lake lake) {
  std::vector<Replacement> edits = test::DoubleGridOutput();
  const std::vector<Replacement> sums = {
      {"0 Writegrid of rain-grid", "13 Writegrid of rain-grid"},
      {"0 Writegrid of the snow grid", "13 Writegrid of the snow grid"},
      {"3 Writegrid of the input mass grid", "13 Writegrid of the input mass grid"},
      {"3 Writegrid of the mobile mass grid", "13 Writegrid of the mobile mass grid"},
      {"3 Writegrid of the deposition grid", "13 Writegrid of the deposition grid"},
      {"3 Writegrid ETR for evapotranspiration", "13 Writegrid ETR for evapotranspiration"},
      {"3 Writegrid evaporation real for evapotranspiration", "13 Writegrid evaporation real for evapotranspiration"},
      {"23 Writegrid of the snow outflow grid", "13 Writegrid of the snow outflow grid"},
      {"23 Writegrid EI\n", "13 Writegrid EI\n"}};
  edits.insert(edits.end(), sums.begin(), sums.end());
  for (const char* grid : {"thaw_coefficient.asc ThawCoeffPermaFrost", "thaw_depth.asc PermafrostThawDepth"}) {
    edits.push_back({std::string(grid) + " fillcode = 0 readcode = 1",
                     std::string(grid) + " fillcode = 0 readcode = 0 defaultValue = -9999"});
  }
  for (const char* grid : {"Theta", "hh", "hgeo", "GWSTAND", "GWtheta", "GWLEVEL", "DELTAGW", "POND"}) {
    edits.push_back({std::string("0 write code of ") + grid + "\n", std::string("3 write code of ") + grid + "\n"});
  }
  edits.push_back({"0 Writecode temper\n", "3 Writecode temper\n"});
  // The water surface routing leaves on the surface, which the soil takes
  // up in the next step.
  edits.push_back({kSurfaceStorageLine, std::string(kSurfaceStorageLine) + " writecode = 3"});
  // Irrigation off: an ongoing demand-driven irrigation is not part of the
  // warm start and begins again with a new deficit after a restart.
  edits.push_back({"[irrigation]\n1 flow control", "[irrigation]\n0 flow control"});
  if (lake == Lake::kOff) edits.push_back({"1 flow control parameter for lakes", "0 flow control parameter for lakes"});
  return edits;
}

// A day of 2019 at which a run from 1 January is split into two runs.
struct Split {
  int day, month;          // the first run's last day
  int nextDay, nextMonth;  // the second run's first day
  int daysAfter;           // days of the second run
  int endDay, endMonth;    // the second run's last day
  int daysThrough;         // days from 1 January to the second run's last day
};

// 30 June, continued to the end of the year; and 24 April, when the upper
// cells still hold snow, the leaves hold the water of a rainy day and the
// rain energy on the arable land has built up since the tillage of 5 April,
// continued to 30 June.
constexpr Split kSplits[] = {{30, 6, 1, 7, 184, 31, 12, 365}, {24, 4, 25, 4, 67, 30, 6, 181}};

std::string DateLines(int day, int month, const char* which) {
  return std::to_string(day) + " " + which + " day\n" + std::to_string(month) + " " + which + " month\n";
}

// A run from 1 January to the day: the first part of a split or the run
// through that its second part ends as.
void PrepareRunFromTheStart(const fs::path& basin, int day, int month, Lake lake = Lake::kOff) {
  std::vector<Replacement> edits = CommonEdits(lake);
  if (day != 31 || month != 12) edits.push_back({DateLines(31, 12, "end"), DateLines(day, month, "end")});
  test::EditFile(basin / "run.ctl", edits);
}

// The second part reads the first part's state grids from its working
// folder, under the names its sections give them.
void PrepareSecondPart(const fs::path& basin, const Split& split, const fs::path& firstPart, Lake lake = Lake::kOff) {
  std::vector<Replacement> edits = CommonEdits(lake);
  edits.push_back({DateLines(1, 1, "starting"), DateLines(split.nextDay, split.nextMonth, "starting")});
  if (split.endDay != 31 || split.endMonth != 12) {
    edits.push_back({DateLines(31, 12, "end"), DateLines(split.endDay, split.endMonth, "end")});
  }
  edits.push_back({"0 readgrid: 0 = start without snow", "1 readgrid: 0 = start without snow"});
  edits.push_back({"0 Einleseparameter fuer Speichergrids", "1 Einleseparameter fuer Speichergrids"});
  edits.push_back({"0 read control parameter for storage grids", "1 read control parameter for storage grids"});
  edits.push_back({"0 readgrid, the soil's read control", "1 readgrid, the soil's read control"});
  edits.push_back({"0 grid read parameter in groundwater_flow", "1 grid read parameter in groundwater_flow"});
  edits.push_back({"0 read control of surface routing", "1 read control of surface routing"});
  // The lake takes its volume and chloride from the ponding water the soil read.
  edits.push_back({"0 readgrids for lakes", "1 readgrids for lakes"});
  edits.push_back({"SurfStorSiltingUp fillcode = 0 readcode = 0", "SurfStorSiltingUp fillcode = 0 readcode = 1"});
  test::EditFile(basin / "run.ctl", edits);
  for (const std::string& name : kStateGrids) fs::copy_file(firstPart / "output" / name, basin / name);
  for (const std::string& name : kSoilStateFiles) fs::copy_file(firstPart / "output" / name, basin / name);
  for (const std::string& name : kGroundwaterStateFiles) fs::copy_file(firstPart / "output" / name, basin / name);
  for (const fs::directory_entry& entry : fs::directory_iterator(firstPart / "output")) {
    const std::string name = entry.path().filename().string();
    if (SubstanceStateFile(name)) fs::copy_file(entry.path(), basin / name);
  }
  fs::copy_file(firstPart / "output" / kStorageContentFile, basin / kStorageContentFile);
}

std::vector<std::size_t> BasinCells(const test::AsciiGridFile& zones) {
  std::vector<std::size_t> cells;
  for (std::size_t k = 0; k < zones.cells.size(); ++k) {
    if (zones.cells[k] != zones.nodata) cells.push_back(k);
  }
  return cells;
}

// The three runs of one split: the run through to the second part's last
// day, the first part and the second part.
struct Runs {
  std::shared_ptr<const test::BasinRun> through, first, second;
};

using PendingRun = std::shared_future<std::shared_ptr<const test::BasinRun>>;

PendingRun Start(const std::function<void(const fs::path&)>& prepare) {
  return std::async(std::launch::async, [prepare] { return std::make_shared<const test::BasinRun>(prepare); }).share();
}

// The runs of every split, made once per test program: the runs from
// 1 January (one per last day, shared by the splits) at the same time, each
// second part once its first part ends.
std::vector<Runs> RunsOfEverySplit() {
  std::map<std::pair<int, int>, PendingRun> fromTheStart;  // by last month and day
  auto runFromTheStart = [&fromTheStart](int day, int month) {
    const auto [at, added] = fromTheStart.try_emplace({month, day});
    if (added) at->second = Start([day, month](const fs::path& basin) { PrepareRunFromTheStart(basin, day, month); });
    return at->second;
  };
  std::vector<PendingRun> throughs, firsts, seconds;
  for (const Split& split : kSplits) {
    throughs.push_back(runFromTheStart(split.endDay, split.endMonth));
    const PendingRun first = runFromTheStart(split.day, split.month);
    seconds.push_back(std::async(std::launch::async, [split, first] {
                        const fs::path firstBasin = first.get()->basin;
                        return std::make_shared<const test::BasinRun>([split, firstBasin](const fs::path& basin) {
                          PrepareSecondPart(basin, split, firstBasin);
                        });
                      }).share());
    firsts.push_back(first);
  }
  std::vector<Runs> runs;
  for (std::size_t k = 0; k < firsts.size(); ++k)
    runs.push_back({throughs[k].get(), firsts[k].get(), seconds[k].get()});
  return runs;
}

const Runs& RunsOf(const Split& split) {
  static const std::vector<Runs> runs = RunsOfEverySplit();
  const auto at = std::find_if(std::begin(kSplits), std::end(kSplits),
                               [&split](const Split& s) { return s.day == split.day && s.month == split.month; });
  return runs.at(static_cast<std::size_t>(at - std::begin(kSplits)));
}

fs::path Output(const std::shared_ptr<const test::BasinRun>& run) { return run->basin / "output"; }

double LargestInBasin(const fs::path& file, const std::vector<std::size_t>& cells) {
  const DoubleGridFile grid = ReadDoubleGrid(file);
  EXPECT_FALSE(grid.cells.empty()) << file;
  double most = grid.nodata;
  for (std::size_t k : cells) {
    if (k < grid.cells.size()) most = std::max(most, grid.cells[k]);
  }
  return most;
}

std::string DateText(int day, int month) { return std::to_string(day) + "." + std::to_string(month) + ".2019"; }

// The second part read every state grid of the first part and ran from the
// day after the split; in April that state is far from a cold start.
void ExpectSecondPartStartsFromTheFirstPartsState(const Runs& r, const Split& split) {
  for (const std::string& name : kStateGrids) {
    EXPECT_NE(r.second->result.console.find("reading " + name + " for "), std::string::npos) << name;
  }
  const std::string next = DateText(split.nextDay, split.nextMonth);
  EXPECT_NE(r.second->result.console.find("snow_model " + next + " 24. h"), std::string::npos);
  EXPECT_EQ(r.first->result.console.find(next), std::string::npos);
  EXPECT_EQ(r.second->result.console.find(DateText(split.day, split.month) + " 24. h"), std::string::npos);
  // Every module that keeps a section in the storage-content file found it
  // there: a missing file or section would start that module afresh.
  for (const char* coldStart :
       {"error opening storage content file", "error locking for the section", "not found in storage content file"}) {
    EXPECT_EQ(r.second->result.console.find(coldStart), std::string::npos) << coldStart;
  }

  // Routing creates the storage-content file, the other modules append.
  const std::string stored = test::ReadFile((Output(r.first) / kStorageContentFile).string());
  // Its records in the order of the descriptions: subbasin 1 with the
  // reservoir's state, then subbasin 4 with its reaches.
  EXPECT_EQ(stored.rfind("[routing_model]\n1 (routing subbasin with tributaries", 0), 0u) << stored.substr(0, 80);
  const std::size_t reservoir = stored.find("1 (number of reservoirs)\n");
  const std::size_t outlet = stored.find("\n4 (routing subbasin with tributaries 1\n");
  const std::size_t soil = stored.find("\n[unsatzon_model]");
  EXPECT_NE(reservoir, std::string::npos);
  EXPECT_NE(outlet, std::string::npos);
  EXPECT_NE(soil, std::string::npos);
  EXPECT_LT(reservoir, outlet);
  EXPECT_GT(soil, stored.rfind("(number of reservoirs)"));

  const std::vector<std::size_t> cells = BasinCells(test::ReadAsciiGrid(r.first->basin / "zones.asc"));
  const fs::path state = Output(r.first);
  EXPECT_GT(LargestInBasin(state / "snowage.asc", cells), 0.0);
  EXPECT_GT(LargestInBasin(state / "rainpause.asc", cells), 0.0);
  if (split.month != 4) return;
  for (const char* name : {"ssto.asc", "lsto.asc", "snowstorage.asc", "snowdays.asc", "si.asc", "si_Layer_1.asc",
                           "ekin.asc", "sdisp.asc"}) {
    EXPECT_GT(LargestInBasin(state / name, cells), 0.0) << name;
  }
  EXPECT_GT(LargestInBasin(state / "snowtemp.asc", cells), 200.0);  // a pack temperature in K
}

// The surface modules' state grids, the groundwater's heads and every
// module's chloride (the soil's stack among them).
void ExpectStateGridsOfTheEnd(const Runs& r) {
  std::vector<std::string> names = kStateGrids;
  names.insert(names.end(), kGroundwaterStateFiles.begin(), kGroundwaterStateFiles.end());
  for (const fs::directory_entry& entry : fs::directory_iterator(Output(r.through))) {
    const std::string name = entry.path().filename().string();
    if (SubstanceStateFile(name)) names.push_back(name);
  }
  EXPECT_GE(names.size(), kStateGrids.size() + kGroundwaterStateFiles.size() + 3) << "chloride of three modules";
  for (const std::string& name : names) {
    const fs::path continuous = Output(r.through) / name;
    const fs::path warm = Output(r.second) / name;
    ASSERT_TRUE(fs::exists(continuous)) << name;
    ASSERT_TRUE(fs::exists(warm)) << name;
    EXPECT_TRUE(test::ReadFile(continuous.string()) == test::ReadFile(warm.string())) << name << " differs";
  }
}

// The land-use parameters are written once, at the start of a run, for its
// first day.
bool WrittenAtTheStart(const std::string& name) {
  for (const char* parameter :
       {"leaf_area_index", "root_depth", "vegetation_coverage_degree", "RoughnessLength", "SurfaceCanopyResistance",
        "SurfaceEvaporationResistance", "SurfaceIntercepResistance"}) {
    if (name.starts_with(parameter)) return true;
  }
  return false;
}

// The month of a monthly grid (name_YYMM.mit or .sum), 0 for other files.
int MonthOfMonthlyGrid(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot < 5 || name[dot - 5] != '_') return 0;
  const std::string yymm = name.substr(dot - 4, 4);
  if (yymm.find_first_not_of("0123456789") != std::string::npos || yymm.ends_with("00")) return 0;
  return std::stoi(yymm.substr(2));
}

// Every binary grid the second part writes at its end is the run through's,
// and so are the monthly grids of the months after the split; sums and
// means over the run or the year span other periods and are left out.
void ExpectGridsOfTheLastStepAndTheMonthsAfterTheSplit(const Runs& r, const Split& split) {
  int compared = 0;
  int months = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(Output(r.second))) {
    const std::string name = entry.path().filename().string();
    const fs::path continuous = Output(r.through) / name;
    if (!fs::exists(continuous) || WrittenAtTheStart(name)) continue;
    const bool period = name.ends_with(".mit") || name.ends_with(".sum");
    if (period && MonthOfMonthlyGrid(name) <= split.month) continue;
    // Binary grids only: statistics and the point output are compared by
    // their rows, the soil's stacks through its statistics.
    if (name.ends_with(".stk") || name == kStorageContentFile || ReadDoubleGrid(entry.path()).cells.empty()) continue;
    EXPECT_TRUE(test::ReadFile(entry.path().string()) == test::ReadFile(continuous.string())) << name << " differs";
    ++compared;
    months += period;
  }
  EXPECT_GT(compared, static_cast<int>(kStateGrids.size()) + 10);
  EXPECT_EQ(months, split.endMonth - split.month);  // the monthly means of the snow storage
}

std::vector<std::string> Lines(const fs::path& file) {
  std::istringstream text(test::ReadFile(file.string()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  std::istringstream in(row);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The runoff statistics pass the runoff storages, and the reservoir's and
// the water supply's rows its volume, which the storage-content file keeps
// with six significant digits: they agree within a relative 1e-5 or one unit
// of the last decimal printed.
bool ThroughRunoffStorages(const std::string& name) {
  for (const char* file :
       {"uz_qd.stat", "uz_qi.stat", "uz_qb.stat", "uz_qg.stat", "qglac.stat", "chlunsat.stat", "sr_qd.stat",
        "sr_qi.stat", "sr_qb.stat", "sr_qg.stat", "qrouted.stat", "upper_dam.txt", "water_supply.txt"}) {
    if (name == file) return true;
  }
  return false;
}

bool AgreeToTheStoredDigits(const std::string& warm, const std::string& continuous) {
  const double a = std::stod(warm);
  const double b = std::stod(continuous);
  const std::size_t dot = continuous.find('.');
  const int decimals = dot == std::string::npos ? 0 : static_cast<int>(continuous.size() - dot - 1);
  return std::abs(a - b) <= std::max(1e-5 * std::abs(b), std::pow(10.0, -decimals) * (1.0 + 1e-9));
}

// Routing's record keeps no storage outflows of an inflow's own reach:
// after the split they restart from the day's inflow instead of the storage's
// weighted mean of the inflows before, so the outlet (subbasin 4, the last
// column) may differ by how far the day's inflow lies from those of the days
// before, for its two inflows, the stream from outside (ZL 1) and the power
// station's transfer (ZL 2), times the reaches' recession factor exp(-2) for
// each day after it; and the water supply's chloride, which it takes from
// the outlet's water, by that share of the outlet's flow.
struct InflowRestart {
  double change = 0.0;              // the two inflows' distance from their recent days [m3/s]
  std::vector<std::string> outlet;  // the run through's outlet rows, by day after the split
  double Allowed(std::size_t day) const { return change * std::exp(-2.0 * static_cast<double>(day)); }
};

// The value of a column in the row of a file, rows counted from the first
// after the header lines.
double ColumnOfRow(const std::vector<std::string>& lines, std::size_t headerLines, std::size_t row,
                   std::size_t column) {
  return std::stod(Fields(lines.at(headerLines + row)).at(column));
}

InflowRestart InflowRestartOf(const Runs& r, const Split& split) {
  constexpr std::size_t kInflowColumn = 4;     // routing/inflow.txt: YY MM DD HH inflow chloride
  constexpr std::size_t kTransferColumn = 30;  // upper_dam.txt: Abstr[m3s]
  const std::size_t last = static_cast<std::size_t>(split.daysThrough - split.daysAfter) - 1;  // first part's last day
  const std::vector<std::string> inflow = Lines(r.through->basin / "routing" / "inflow.txt");
  const std::vector<std::string> reservoir = Lines(Output(r.through) / "upper_dam.txt");
  // A storage's outflow is a weighted mean of the inflows of the days
  // before; ten days hold all but exp(-20) of the weights.
  const auto distance = [&](const std::vector<std::string>& lines, std::size_t headerLines, std::size_t column) {
    const double next = ColumnOfRow(lines, headerLines, last + 1, column);
    double largest = 0.0;
    for (std::size_t back = 0; back < 10 && back <= last; ++back) {
      largest = std::max(largest, std::abs(ColumnOfRow(lines, headerLines, last - back, column) - next));
    }
    return largest;
  };
  InflowRestart restart;
  restart.change = distance(inflow, 2, kInflowColumn) + distance(reservoir, 3, kTransferColumn);
  restart.outlet = Lines(Output(r.through) / "qrouted.stat");
  restart.outlet.erase(restart.outlet.begin(), restart.outlet.begin() + 3 + static_cast<std::ptrdiff_t>(last));
  return restart;
}

bool AgreesBeyondTheInflowsRestart(const std::string& name, const std::string& warm, const std::string& continuous,
                                   std::size_t column, std::size_t day, const InflowRestart& restart) {
  const double difference = std::abs(std::stod(warm) - std::stod(continuous));
  if (name == "qrouted.stat") return difference <= restart.Allowed(day);
  if (name == "water_supply.txt" && column > 4) {
    const std::vector<std::string> outlet = Fields(restart.outlet.at(day));
    return difference <= std::abs(std::stod(continuous)) * restart.Allowed(day) / std::stod(outlet.back());
  }
  return false;
}

void ExpectRowAfterTheSplit(const std::string& name, const std::string& warm, const std::string& continuous,
                            std::size_t day, const InflowRestart& restart) {
  const std::vector<std::string> a = Fields(warm);
  const std::vector<std::string> b = Fields(continuous);
  ASSERT_EQ(a.size(), b.size()) << name << ": " << warm;
  for (std::size_t c = 0; c < a.size(); ++c) {
    const bool outlet = name == "qrouted.stat" && c + 1 == a.size();
    if ((outlet || name == "water_supply.txt") && AgreesBeyondTheInflowsRestart(name, a[c], b[c], c, day, restart)) {
      continue;
    }
    if (c >= 4 && ThroughRunoffStorages(name)) {
      EXPECT_TRUE(AgreeToTheStoredDigits(a[c], b[c]))
          << name << " column " << c << ": " << a[c] << " vs " << b[c] << " in " << warm.substr(0, 16);
    } else {
      EXPECT_EQ(a[c], b[c]) << name << " column " << c << " in " << warm.substr(0, 16);
    }
  }
}

// Each statistics file of the second part holds its three header lines and
// then, line by line, the rows of the run through from the day after the split;
// so does the point output.
void ExpectStatisticsRowsAfterTheSplit(const Runs& r, const Split& split) {
  constexpr std::size_t kHeaderLines = 3;
  const InflowRestart restart = InflowRestartOf(r, split);
  const auto days = static_cast<std::size_t>(split.daysAfter);
  const std::vector<int> firstDate = {2019, split.nextMonth, split.nextDay, 24};
  int files = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(Output(r.second))) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".stat") && !name.ends_with(".txt")) continue;
    std::vector<std::string> warm = Lines(entry.path());
    std::vector<std::string> continuous = Lines(Output(r.through) / name);
    // The routed discharge's rows only: its efficiency block covers each
    // run's own period.
    if (name == "qrouted.stat") {
      for (std::vector<std::string>* lines : {&warm, &continuous}) {
        const auto block = std::find(lines->begin(), lines->end(), "----------------------");
        ASSERT_NE(block, lines->end()) << name;
        lines->erase(block, lines->end());
      }
    }
    ASSERT_EQ(warm.size(), kHeaderLines + days) << name;
    ASSERT_EQ(continuous.size(), kHeaderLines + static_cast<std::size_t>(split.daysThrough)) << name;
    for (std::size_t k = 0; k < kHeaderLines; ++k) EXPECT_EQ(warm[k], continuous[k]) << name;
    std::istringstream firstRow(warm[kHeaderLines]);
    std::vector<int> date(4);
    for (int& part : date) firstRow >> part;
    EXPECT_EQ(date, firstDate) << name << ": " << warm[kHeaderLines];
    const std::size_t offset = continuous.size() - warm.size();
    for (std::size_t k = kHeaderLines; k < warm.size(); ++k) {
      // The point output exactly.
      if (name.ends_with(".txt") && name != "upper_dam.txt" && name != "water_supply.txt") {
        EXPECT_EQ(warm[k], continuous[k + offset]) << name << " line " << k + 1;
      } else {
        ExpectRowAfterTheSplit(name, warm[k], continuous[k + offset], k - kHeaderLines + 1, restart);
      }
    }
    ++files;
  }
  EXPECT_GE(files, 30);
}

// The snow pack's balance in every cell without a glacier: what the pack
// gained between the start and the end of a run is the snowfall and rain it
// received, less its outflow and its exchange with the air, plus what the
// slides brought and less what they took (sums over the run). The
// exchange with the air is the real evapotranspiration total less the
// interception evaporation and what the soil transpired and evaporated.
void ExpectSnowPackBalance(const test::BasinRun& run, const fs::path* startState) {
  const test::AsciiGridFile zones = test::ReadAsciiGrid(run.basin / "zones.asc");
  std::map<std::string, DoubleGridFile> grids;
  for (const char* name : {"snowstorage.asc", "snow.sum", "rain.sum", "qsnow.sum", "etr.sum", "etr_Layer_1.sum",
                           "evar.sum", "ei.sum", "deposition.sum", "mobilemass.sum", "inputmass.sum"}) {
    grids[name] = ReadDoubleGrid(run.basin / "output" / name);
    ASSERT_EQ(grids[name].cells.size(), zones.cells.size()) << name;
  }
  const DoubleGridFile start = startState != nullptr ? ReadDoubleGrid(*startState) : DoubleGridFile{};
  const std::vector<bool> glacier = test::GlacierCells(run.basin, zones);
  auto sum = [&](const char* name, std::size_t k) { return grids[name].cells[k]; };
  double slid = 0.0;
  double exchanged = 0.0;
  int checked = 0;
  for (std::size_t k : BasinCells(zones)) {
    if (glacier[k]) continue;
    const double before = start.cells.empty() ? 0.0 : start.cells[k];
    const double exchange = sum("etr.sum", k) - sum("ei.sum", k) - sum("etr_Layer_1.sum", k) - sum("evar.sum", k);
    const double received = sum("snow.sum", k) + sum("rain.sum", k) - sum("qsnow.sum", k) - exchange +
                            sum("deposition.sum", k) + sum("mobilemass.sum", k) - sum("inputmass.sum", k);
    EXPECT_NEAR(sum("snowstorage.asc", k) - before, received, 1e-9 * (1.0 + sum("rain.sum", k))) << "cell " << k;
    slid += sum("inputmass.sum", k);
    exchanged += std::abs(exchange);
    ++checked;
  }
  EXPECT_GT(checked, 0);
  // Snow did slide and did exchange water with the air, so the terms count.
  EXPECT_GT(slid, 0.0);
  EXPECT_GT(exchanged, 0.0);
}

void PrintTo(const Split& s, std::ostream* out) { *out << "split after " << s.day << "." << s.month << "."; }

class WarmStart : public ::testing::TestWithParam<Split> {};

TEST_P(WarmStart, SecondPartEndsAsTheRunThroughWithItsStateGridsStatisticsAndSnowBalance) {
  const Split split = GetParam();
  const Runs& r = RunsOf(split);
  for (const test::BasinRun* run : {r.through.get(), r.first.get(), r.second.get()}) {
    ASSERT_EQ(run->result.exitStatus, 0) << run->result.console;
    ASSERT_EQ(run->result.console.find("FATAL"), std::string::npos) << run->result.console;
  }
  {
    SCOPED_TRACE("the state read");
    ExpectSecondPartStartsFromTheFirstPartsState(r, split);
  }
  {
    SCOPED_TRACE("the state grids");
    ExpectStateGridsOfTheEnd(r);
  }
  {
    SCOPED_TRACE("the other grids");
    ExpectGridsOfTheLastStepAndTheMonthsAfterTheSplit(r, split);
  }
  {
    SCOPED_TRACE("the statistics");
    ExpectStatisticsRowsAfterTheSplit(r, split);
  }
  {
    SCOPED_TRACE("the snow balance of the run through");
    ExpectSnowPackBalance(*r.through, nullptr);
  }
  {
    SCOPED_TRACE("the snow balance of the second part");
    const fs::path start = Output(r.first) / "snowstorage.asc";
    ExpectSnowPackBalance(*r.second, &start);
  }
}

INSTANTIATE_TEST_SUITE_P(ExampleBasin, WarmStart, ::testing::ValuesIn(kSplits),
                         [](const ::testing::TestParamInfo<Split>& info) {
                           return "From" + std::to_string(info.param.nextDay) + "_" +
                                  std::to_string(info.param.nextMonth);
                         });

// The lake across a warm start: the example split after 10 June, when the
// lake stands on three cells, and continued to 20 June, with the lake on.
// The second part takes the lake's ponding from the soil's state grid and
// its volume and chloride from the storage-content file, which keeps them to
// six digits: its first day continues the run through's within them (its
// balance error as well, to the rounding of the stored volume, under 0.5 m3
// here). The rounded ponding enters the groundwater's heads under the lake,
// and through them the subbasin's runoff, the lake's inflow, so the days
// after may drift apart by that rounding carried on (a few 1e-4 after a rain
// on 18 June), never by a day's flows.
constexpr Split kLakeSplit = {10, 6, 11, 6, 10, 20, 6, 171};
constexpr std::size_t kLakeLevel = 4, kLakeArea = 5, kLakeVolume = 6, kLakeQout = 10, kLakeErr = 31, kLakeChloride = 34;

TEST(ExampleBasinLakeWarmStart, TheLakeContinuesFromItsStoredVolume) {
  const Split split = kLakeSplit;
  const PendingRun through =
      Start([split](const fs::path& basin) { PrepareRunFromTheStart(basin, split.endDay, split.endMonth, Lake::kOn); });
  const std::shared_ptr<const test::BasinRun> first =
      Start([split](const fs::path& basin) { PrepareRunFromTheStart(basin, split.day, split.month, Lake::kOn); }).get();
  const test::BasinRun second(
      [&](const fs::path& basin) { PrepareSecondPart(basin, split, first->basin, Lake::kOn); });
  for (const test::BasinRun* run : {through.get().get(), first.get(), &second}) {
    ASSERT_EQ(run->result.exitStatus, 0) << run->result.console;
  }
  EXPECT_NE(test::ReadFile((second.basin / "run.ctl").string()).find("1 readgrids for lakes"), std::string::npos);
  const std::vector<std::vector<double>> warm = test::StatisticsRows(second.basin / "output" / "upper_dam.txt");
  std::vector<std::vector<double>> continuous = test::StatisticsRows(Output(through.get()) / "upper_dam.txt");
  ASSERT_EQ(warm.size(), static_cast<std::size_t>(split.daysAfter));
  ASSERT_EQ(continuous.size(), static_cast<std::size_t>(split.daysThrough));
  continuous.erase(continuous.begin(), continuous.end() - split.daysAfter);
  for (std::size_t day = 0; day < warm.size(); ++day) {
    const std::vector<double>& a = warm[day];
    const std::vector<double>& b = continuous[day];
    ASSERT_EQ(a.size(), b.size());
    ASSERT_GT(a.size(), kLakeChloride);
    EXPECT_EQ(std::vector<double>(a.begin(), a.begin() + 4), std::vector<double>(b.begin(), b.begin() + 4));
    const std::string date = std::to_string(static_cast<int>(b[2])) + "." + std::to_string(static_cast<int>(b[1]));
    // The stored six digits and the rows' own on the first day, the
    // rounding carried on through the groundwater after it.
    const double relative = day == 0 ? 2e-5 : 1e-3;
    EXPECT_NEAR(a[kLakeVolume], b[kLakeVolume], relative * b[kLakeVolume]) << date;
    EXPECT_NEAR(a[kLakeQout], b[kLakeQout], relative * b[kLakeQout]) << date;
    EXPECT_NEAR(a[kLakeChloride], b[kLakeChloride], relative * b[kLakeChloride]) << date;
    // A volume's difference stands on the wetted area.
    EXPECT_EQ(a[kLakeArea], b[kLakeArea]) << date;
    EXPECT_NEAR(a[kLakeLevel], b[kLakeLevel], relative * b[kLakeVolume] / b[kLakeArea] + 1e-3) << date;
    if (day == 0) {
      EXPECT_NEAR(a[kLakeErr], b[kLakeErr], 1.0) << date;
    }
  }
}

}  // namespace
}  // namespace tavrin
