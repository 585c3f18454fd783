// The built program on a copy of the example basin with the temperature
// pre-spin-up switched on in [SpinUp]. It needs the heat transfer of the
// unsaturated zone: without it the run ends in the first step of the
// pre-spin-up with code 1040; with it the year of temperatures gives the
// degree days and the initial soil temperatures, and the run proper then
// runs its year from them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/basin_edits.h"
#include "support/program_runner.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

const test::Replacement kPreSpinUpOn = {"[SpinUp]\n0 SpinUp switch\n0 doTemperaturePreSpinUp\n",
                                        "[SpinUp]\n1 SpinUp switch\n1 doTemperaturePreSpinUp\n"};
const test::Replacement kHeatOff = {"[heat_transfer]\n1 switch", "[heat_transfer]\n0 switch"};

TEST(ExampleBasinPreSpinUp, EndsInTheFirstStepWithoutHeatTransfer) {
  test::BasinRun run([](const fs::path& basin) { test::EditFile(basin / "run.ctl", {kPreSpinUpOn, kHeatOff}); });
  const test::ProgramResult& result = run.result;
  EXPECT_EQ(result.exitStatus, 1040 % 256) << result.console;
  // The first record of the daily data ends its day, so its line comes
  // first; the temperature of that day is interpolated (its time line),
  // then the degree-day step fails.
  const std::string expected[] = {"end of initialization reached...\n", "temperature pre-SpinUp 1.1.2019 24. h \n",
                                  " temperature 1.1.2019 24. h \n",
                                  "heat transfer model not active in unsatzon_model. This is required for pre-SpinUp!\n"
                                  "Exception in Modellapplication::run() caught!\n"};
  std::size_t last = 0;
  for (const std::string& line : expected) {
    const std::size_t found = result.console.find(line, last);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << result.console;
    last = found + line.size();
  }
  EXPECT_EQ(result.console.find("temperature pre-SpinUp 2.1.2019"), std::string::npos);
  EXPECT_EQ(result.console.find("pre-SpinUp reached end"), std::string::npos);
}

TEST(ExampleBasinPreSpinUp, WithHeatTransferSetsTheSoilTemperatures) {
  test::BasinRun run([](const fs::path& basin) { test::EditFile(basin / "run.ctl", {kPreSpinUpOn}); });
  const std::string& console = run.result.console;
  EXPECT_EQ(run.result.exitStatus, 0) << console;
  EXPECT_EQ(test::Count(console, "temperature pre-SpinUp "), 365) << console;
  EXPECT_EQ(console.find("FATAL"), std::string::npos) << console;
  const std::size_t end = console.find("pre-SpinUp reached end of defined time range");
  const std::size_t lastDay = end == std::string::npos ? end : console.find(" 31.12.2019 ", end);
  ASSERT_NE(end, std::string::npos) << console;
  ASSERT_NE(lastDay, std::string::npos) << console;
  EXPECT_TRUE(fs::exists(run.basin / "T_Lower_Boundary_Condition"));
  for (const char* name : {"FreezingDegreeDays", "thawingDegreeDays", "AnnualTemperature", "Soil_Temperature_Stack"}) {
    EXPECT_TRUE(fs::exists(run.basin / "output" / name)) << name;
  }
  const std::string thaw = test::ReadFile((run.basin / "output" / "uz_thaw.stat").string());
  EXPECT_NE(thaw.find("soil thaw depth [m] "), std::string::npos);
  EXPECT_GT(test::Count(thaw, "\n"), 365) << thaw.substr(0, 400);
}

}  // namespace
}  // namespace tavrin
