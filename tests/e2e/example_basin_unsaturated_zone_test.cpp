#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/basin_edits.h"
#include "e2e/basin_files.h"
#include "support/temp_dir.h"
#include "support/text_count.h"

// The example basin with the unsaturated zone switched on: the module is
// constructed from the basin's section (12 layers, four subbasins, cold
// start), writes its statistics headers and start-of-run lines, and runs
// the first ten days of the year.

namespace tavrin {
namespace {

namespace fs = std::filesystem;

TEST(ExampleBasinUnsaturatedZone, IsBuiltAndRunsItsSteps) {
  test::BasinRun run([](const fs::path& basin) {
    test::EditFile(basin / "run.ctl", {{"0 flow control parameter for the unsaturated zone",
                                        "1 flow control parameter for the unsaturated zone"},
                                       {"31 end day", "10 end day"},
                                       {"12 end month", "1 end month"}});
  });
  EXPECT_EQ(run.result.exitStatus, 0) << run.result.console;
  const std::string& console = run.result.console;
  EXPECT_NE(console.find("file unsatzon, compiled at"), std::string::npos);
  EXPECT_EQ(test::Count(console, "FATAL"), 0) << console;
  EXPECT_EQ(test::Count(console, "unsatzon_model 10.1.2019 24. h (time of meteo data)"), 1) << console;
  EXPECT_EQ(test::Count(console, "There was no flow travel time grid for surface runoff read in"), 1);

  const std::string header = test::ReadFile((run.basin / "output" / "uz_gwstand.stat").string());
  EXPECT_NE(header.find("groundwater level [m below surface] (GWSTAND)_submodel:unsatzon_model"), std::string::npos);
  int statistics = 0;
  for (const auto& entry : fs::directory_iterator(run.basin / "output")) {
    statistics += entry.path().filename().string().starts_with("uz_") ? 1 : 0;
  }
  EXPECT_EQ(statistics, 12);

  // Twelve layers of the three soils, the water table below layer 6: the
  // profile holds more than half and less than all of its pore volume.
  const std::string log = test::ReadFile((run.basin / "modell_0.log").string());
  const std::string key = "mean soil water content for all cells at model-start: ";
  const std::size_t at = log.find(key);
  ASSERT_NE(at, std::string::npos) << log;
  const double mean = std::stod(log.substr(at + key.size()));
  EXPECT_GT(mean, 0.1);
  EXPECT_LT(mean, 2.0);
  EXPECT_NE(log.find("mean soil water content for partly or completely glacierized cells at model-start: "),
            std::string::npos);
}

}  // namespace
}  // namespace tavrin
