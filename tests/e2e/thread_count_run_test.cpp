#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <omp.h>

#include "application/entry_point.h"
#include "e2e/basin_files.h"
#include "support/temp_dir.h"

// The example basin's January, run on 1 and on 8 threads with every row
// loop sent through the threads (the basin is below the size from which
// they run there by themselves), the groundwater's sweeps among them: every
// file the runs write, statistics included, is the same byte for byte.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The run's files by their path in the basin folder; the log and the
// diagnostics carry times and are left out.
std::map<std::string, std::string> WrittenFiles(const fs::path& basin) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(basin)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    if (name.starts_with("modell_") || name == "Tavrin_Diag.xml" || name.find(".$$$") != std::string::npos) continue;
    files[fs::relative(entry.path(), basin).string()] = FileBytes(entry.path());
  }
  return files;
}

// The days of 2019 the run covers, from the first to the last [day, month].
struct Period {
  int firstDay, firstMonth, lastDay, lastMonth;
};
constexpr Period kJanuary{1, 1, 31, 1};

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

void RunOnly(const fs::path& basin, const Period& period) {
  const fs::path control = basin / "run.ctl";
  std::string text = FileBytes(control);
  Replace(
      text, "1 starting day\n1 starting month\n",
      std::to_string(period.firstDay) + " starting day\n" + std::to_string(period.firstMonth) + " starting month\n");
  Replace(text, "31 end day\n12 end month\n",
          std::to_string(period.lastDay) + " end day\n" + std::to_string(period.lastMonth) + " end month\n");
  std::ofstream(control, std::ios::binary) << text;
}

// One run of the copy in this process on the given number of threads; the
// tests send every grid through the threads, however small.
std::map<std::string, std::string> FilesOfRunOn(int threads, const Period& period = kJanuary) {
  const test::TempDir directory;
  const fs::path basin = directory.Path() / "tavrin_valley";
  fs::copy(test::BasinSource(), basin, fs::copy_options::recursive);
  RunOnly(basin, period);
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  int status = 0;
  {
    const test::ScopedWorkingDirectory here(basin);
    std::string program = "tavrinrx64";
    std::string control = "run.ctl";
    std::vector<char*> argv = {program.data(), control.data()};
    status = RunEntryPoint(static_cast<int>(argv.size()), argv.data());
  }
  omp_set_num_threads(before);
  EXPECT_EQ(status, 0);
  return WrittenFiles(basin);
}

TEST(ThreadCountRun, OneAndEightThreadsWriteTheSameFiles) {
  const std::map<std::string, std::string> one = FilesOfRunOn(1);
  const std::map<std::string, std::string> eight = FilesOfRunOn(8);
  ASSERT_EQ(one.size(), eight.size());
  int statistics = 0;
  int grids = 0;
  for (const auto& [name, bytes] : one) {
    const auto other = eight.find(name);
    ASSERT_NE(other, eight.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs";
    if (name.ends_with(".stat")) ++statistics;
    if (name.starts_with("output/") && bytes.starts_with("ncols")) ++grids;
  }
  // The run wrote its statistics and its daily grids, which are compared.
  EXPECT_GE(statistics, 6);
  EXPECT_GE(grids, 20);
  // Among them the groundwater's heads, flows and balance residues of the
  // last day, the soil's river exchange, which the groundwater feeds, and
  // the routed discharge with the tables of the channel, and the runoff and
  // surface storage of surface routing.
  for (const char* name :
       {"output/gw_head.asc", "output/gw_qx.asc", "output/gw_qy.asc", "output/gw_balance.asc", "output/uz_gwex.stat",
        "output/uz_qb.stat", "output/qrouted.stat", "wq_table.001", "wq_table.002", "wq_tabZL.001", "output/sr_qg.stat",
        "output/sr_storage.stat", "output/upper_dam.txt", "output/water_supply.txt", "wq_tabZL.002"}) {
    EXPECT_EQ(one.count(name), 1u) << name;
  }
}

// Three days of June, the second of them a scheduled day of both surface-water
// fields: the meadow above the dam draws on the reservoir, which routing
// then lowers, and the river-fed field on the channel of subbasin 2.
TEST(ThreadCountRun, OneAndEightThreadsIrrigateFromTheReservoirAlike) {
  constexpr Period kScheduledDays{9, 6, 11, 6};
  const std::map<std::string, std::string> one = FilesOfRunOn(1, kScheduledDays);
  const std::map<std::string, std::string> eight = FilesOfRunOn(8, kScheduledDays);
  ASSERT_EQ(one.size(), eight.size());
  for (const auto& [name, bytes] : one) {
    const auto other = eight.find(name);
    ASSERT_NE(other, eight.end()) << name;
    EXPECT_TRUE(bytes == other->second) << name << " differs";
  }
  // The runs irrigated: subbasins 1 and 2 got surface water on June 10.
  const auto irrigated = one.find("output/irr_surface_water.stat");
  ASSERT_NE(irrigated, one.end());
  std::istringstream text(irrigated->second);
  std::vector<double> first;
  for (std::string line; first.empty() && std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<double> row;
    for (double value = 0; words >> value;) row.push_back(value);
    if (row.size() == 4 + 5 && row[1] == 6.0 && row[2] == 10.0) first = row;
  }
  ASSERT_EQ(first.size(), 9u) << irrigated->second;
  EXPECT_GT(first[4], 0.0);
  EXPECT_GT(first[5], 0.0);
}

}  // namespace
}  // namespace tavrin
