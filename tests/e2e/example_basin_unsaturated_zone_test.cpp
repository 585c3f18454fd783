#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/basin_files.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

// The example basin's year with the unsaturated zone: 12 layers, four
// subbasins, a cold start and the flow times of the basin's flow_times grid.
// The run ends with 0 and writes the module's twelve statistics files, its
// start- and end-of-run lines and one flow-time line per subbasin.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

double MeanAfter(const std::string& log, const std::string& key) {
  const std::size_t at = log.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? -1.0 : std::stod(log.substr(at + key.size()));
}

std::vector<std::string> FlowTimeLines(const std::string& log) {
  std::vector<std::string> lines;
  std::istringstream text(log);
  for (std::string line; std::getline(text, line);) {
    if (line.starts_with("TG\t")) lines.push_back(line);
  }
  return lines;
}

// The zone shares of one "TG" line: the code, the zone count and one share
// per zone.
struct FlowTimeLine {
  int code = 0;
  int zones = 0;
  std::vector<double> shares;
};

FlowTimeLine ParseFlowTimeLine(const std::string& line) {
  FlowTimeLine parsed;
  std::istringstream in(line.substr(3));
  std::string open, word;
  in >> parsed.code >> open >> parsed.zones >> word;
  for (double share = 0.0; in >> share;) parsed.shares.push_back(share);
  return parsed;
}

TEST(ExampleBasinUnsaturatedZone, RunsTheYearWithItsStatisticsAndFlowTimeZones) {
  test::BasinRun run([](const fs::path&) {});
  ASSERT_EQ(run.result.exitStatus, 0) << run.result.console;
  const std::string& console = run.result.console;
  EXPECT_NE(console.find("file unsatzon, compiled at"), std::string::npos);
  EXPECT_EQ(console.find("There was no flow travel time grid"), std::string::npos);

  const std::string log = test::ReadFile((run.basin / "modell_0.log").string());
  for (const char* level : {"WARNING", "ERROR", "FATAL"}) EXPECT_EQ(test::Count(log, level), 0) << log;

  int statistics = 0;
  for (const auto& entry : fs::directory_iterator(run.basin / "output")) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("uz_") || !name.ends_with(".stat")) continue;
    ++statistics;
    // Three header lines and one row per day of 2019.
    EXPECT_EQ(test::Count(test::ReadFile(entry.path().string()), "\n"), 3 + 365) << name;
  }
  EXPECT_EQ(statistics, 12);
  const std::string header = test::ReadFile((run.basin / "output" / "uz_gwstand.stat").string());
  EXPECT_NE(header.find("groundwater level [m below surface] (GWSTAND)_submodel:unsatzon_model"), std::string::npos);

  // Twelve layers of the three soils, the water table below layer 6: the
  // profile holds more than half and less than all of its pore volume, and
  // the soil still holds water at the end of the year.
  for (const char* when : {"model-start: ", "model-end: "}) {
    const double mean = MeanAfter(log, std::string("mean soil water content for all cells at ") + when);
    EXPECT_GT(mean, 0.1) << when;
    EXPECT_LT(mean, 2.0) << when;
    for (const char* part : {"unglacierized or only partly unglacierized cells at ",
                             "partly or completely glacierized cells at "}) {
      EXPECT_EQ(test::Count(log, std::string("mean soil water content for ") + part + when), 1) << part << when;
    }
  }

  // One line per subbasin, codes 1 to 4; the flow times span three to four
  // zones on daily steps, and the shares of each subbasin add up to 1.
  const std::vector<std::string> lines = FlowTimeLines(log);
  ASSERT_EQ(lines.size(), 4u) << log;
  EXPECT_EQ(test::Count(log, "flow time distribution:"), 1);
  for (std::size_t s = 0; s < lines.size(); ++s) {
    const FlowTimeLine line = ParseFlowTimeLine(lines[s]);
    EXPECT_EQ(line.code, static_cast<int>(s) + 1) << lines[s];
    EXPECT_GE(line.zones, 3) << lines[s];
    ASSERT_EQ(line.shares.size(), static_cast<std::size_t>(line.zones)) << lines[s];
    double total = 0.0;
    for (double share : line.shares) total += share;
    EXPECT_NEAR(total, 1.0, 2e-3) << lines[s];
    EXPECT_GT(line.shares[1], 0.0) << lines[s];
  }
}

}  // namespace
}  // namespace tavrin
