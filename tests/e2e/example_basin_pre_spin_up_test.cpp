// The built program on a copy of the example basin with the temperature
// pre-spin-up switched on in [SpinUp]. It needs the heat transfer of the
// unsaturated zone: without it the run ends in the first step of the
// pre-spin-up with code 1040; with it the year of temperatures gives the
// degree days and the initial soil temperatures, and the run proper ends
// at its first step, where the heat step of this version stops (120).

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

TEST(ExampleBasinPreSpinUp, EndsInTheFirstStepWithoutHeatTransfer) {
  test::BasinRun run([](const fs::path& basin) { test::EditFile(basin / "run.ctl", {kPreSpinUpOn}); });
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
  test::BasinRun run([](const fs::path& basin) {
    test::EditFile(basin / "run.ctl", {kPreSpinUpOn});
    std::ofstream(basin / "run.ctl", std::ios::app)
        << "\n[heat_transfer]\n1 switch\n11 implicit conduction\n0\n0\n12\n-0.007\n800\n1500\n0.58\n1e-10\n"
           "0.5562\n2.33\n4187\n1940\n2090\n334000\n1000\n1.22\n0.5\n60\n1800\n1\n1\ntemper.txt\n"
           "uz_thaw.stat 2001\ntemper.stk\n0\nthawdepth.asc\n0\n";
  });
  const std::string& console = run.result.console;
  EXPECT_EQ(run.result.exitStatus, 120) << console;
  EXPECT_EQ(test::Count(console, "temperature pre-SpinUp "), 365) << console;
  const std::size_t end = console.find("pre-SpinUp reached end of defined time range");
  const std::size_t stop = console.find("unsatzon_model: the heat transfer step is not available in this version");
  ASSERT_NE(end, std::string::npos) << console;
  ASSERT_NE(stop, std::string::npos) << console;
  EXPECT_LT(end, stop);
  EXPECT_TRUE(fs::exists(run.basin / "T_Lower_Boundary_Condition"));
  for (const char* name : {"FreezingDegreeDays", "thawingDegreeDays", "AnnualTemperature", "Soil_Temperature_Stack"}) {
    EXPECT_TRUE(fs::exists(run.basin / "output" / name)) << name;
  }
  EXPECT_NE(test::ReadFile((run.basin / "output" / "uz_thaw.stat").string()).find("soil thaw depth [m] "),
            std::string::npos);
}

}  // namespace
}  // namespace tavrin
