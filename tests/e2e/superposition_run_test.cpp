#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/program_runner.h"
#include "support/statistics_rows.h"
#include "support/temp_dir.h"

// The example basin run for its first ten days with regional superposition
// switched on. The basin has no region grid, so the whole domain is one
// region (code 1) and every cell's own region has the weight 1: a block
// with one input of weight 1 reproduces that input, and a block of two
// inputs gives, zone by zone, the weighted mean of their zone means.

namespace tavrin {
namespace {

namespace fs = std::filesystem;
using test::StatisticsRows;

constexpr char kSwitchedOn[] =
    "[RegionalSuperposition]\n"
    "1 flow control parameter for regional superposition\n"
    "1440 time interval for regional superposition [min]\n"
    "NumberOfEntities = 2;\n"
    "temperature_superposed {\n"
    "  entityinputgrid = temperature; regions = 1; weights = 1.0;\n"
    "  outputgrid = temperature_superposed; writecode = 53;\n"
    "  outputtable = temperature_superposed.stat; statcode = 2001;\n"
    "}\n"
    "blend {\n"
    "  entityinputgrid = temperature; regions = 1; weights = 0.25;\n"
    "  entityinputgrid = wind_speed; regions = 1; weights = 0.75;\n"
    "  outputgrid = blend; writecode = 0;\n"
    "  outputtable = blend.stat; statcode = 2001;\n"
    "}\n";

void Replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(SuperpositionRun, ExampleBasinRunsWithSuperpositionSwitchedOn) {
  test::TempDir dir;
  const fs::path basin = dir.Path() / "tavrin_valley";
  fs::copy(fs::path(TAVRIN_EXAMPLES_DIR) / "tavrin_valley", basin, fs::copy_options::recursive);
  std::string control = test::ReadFile((basin / "run.ctl").string());
  // The example's own section gives way to one with two entities.
  const std::size_t section = control.find("[RegionalSuperposition]\n");
  const std::size_t next = control.find("\n[", section + 1);
  ASSERT_NE(section, std::string::npos);
  ASSERT_NE(next, std::string::npos);
  control.replace(section, next + 1 - section, std::string(kSwitchedOn) + "\n");
  Replace(control, "31 end day\n12 end month", "10 end day\n1 end month");
  dir.Write("tavrin_valley/run.ctl", control);

  const test::ProgramResult result = test::RunProgram({"run.ctl"}, basin.string());
  ASSERT_EQ(result.exitStatus, 0) << result.console;
  EXPECT_EQ(result.console.find("FATAL"), std::string::npos) << result.console;

  const fs::path output = basin / "output";
  const std::vector<std::vector<double>> temperature = StatisticsRows(output / "temperature.stat");
  const std::vector<std::vector<double>> wind = StatisticsRows(output / "wind_speed.stat");
  ASSERT_EQ(temperature.size(), 10u);
  EXPECT_EQ(StatisticsRows(output / "temperature_superposed.stat"), temperature);
  const std::string lastTemperatureGrid = test::ReadFile((output / "temperature").string());
  ASSERT_FALSE(lastTemperatureGrid.empty());
  EXPECT_EQ(test::ReadFile((output / "temperature_superposed").string()), lastTemperatureGrid);

  const std::vector<std::vector<double>> blend = StatisticsRows(output / "blend.stat");
  ASSERT_EQ(blend.size(), temperature.size());
  for (std::size_t day = 0; day < blend.size(); ++day) {
    ASSERT_EQ(blend[day].size(), temperature[day].size());
    for (std::size_t k = 4; k < blend[day].size(); ++k) {
      // Zone means written with three decimals.
      EXPECT_NEAR(blend[day][k], 0.25 * temperature[day][k] + 0.75 * wind[day][k], 0.0011) << "day " << day;
    }
  }
}

}  // namespace
}  // namespace tavrin
