// The built program on a copy of the example basin with the temperature
// pre-spin-up switched on in [SpinUp]. The basin's unsaturated zone has no
// heat transfer, which the pre-spin-up needs: the run ends in the first
// step of the pre-spin-up with code 1040.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/program_runner.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(ExampleBasinPreSpinUp, EndsInTheFirstStepWithoutHeatTransfer) {
  test::TempDir dir;
  const fs::path basin = dir.Path() / "tavrin_valley";
  fs::copy(fs::path(TAVRIN_EXAMPLES_DIR) / "tavrin_valley", basin, fs::copy_options::recursive);
  std::string control = test::ReadFile((basin / "run.ctl").string());
  const std::string switches = "[SpinUp]\n0 SpinUp switch\n0 doTemperaturePreSpinUp\n";
  const std::size_t at = control.find(switches);
  ASSERT_NE(at, std::string::npos) << "the basin's [SpinUp] section";
  control.replace(at, switches.size(), "[SpinUp]\n1 SpinUp switch\n1 doTemperaturePreSpinUp\n");
  dir.Write("tavrin_valley/run.ctl", control);

  const test::ProgramResult result = test::RunProgram({"run.ctl"}, basin.string());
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

}  // namespace
}  // namespace tavrin
