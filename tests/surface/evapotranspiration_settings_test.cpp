/*
 * Checks which control sections and input grids the evapotranspiration module accepts, what it
 * reads from them and which grids it registers. A test alters the section text or the registry,
 * builds the module, and then looks at the error code, the logged text, the parsed settings or the
 * registry. Tables of rejected input use a new basin for each row, because a refused construction
 * may leave log entries and grids behind. Lake parameters are read by a separate call after
 * construction and are tested the same way.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/string_helpers.h"
#include "support/error_code.h"
#include "surface/evapotranspiration_fixture.h"

namespace tavrin::test {
namespace {

// One row of the table. The change receives both the section and the basin, because some errors
// come from the text and others from a missing grid.
struct ControlCase {
  std::string what;
  std::function<void(EtSection&, EtBasin&)> change;
  // 0 means that construction is expected to succeed.
  int code;
  std::string message;  // a part of the FATAL entry, empty when accepted
};

using EvapotranspirationSettingsTest = EvapotranspirationTest;

// Rows that aim at one check keep the others satisfied. For the diffuse share 0.04 the second
// coefficient is 0.46, so the sum is still 0.04 + 0.46 + 0.3 + 0.2 = 1 and only the share is
// wrong. Other rows mark the limits: sums of 1.005 and 1.02 enclose the tolerance, and 0.05 and
// 0.5 are themselves accepted. For the sunshine line "0.5 1 0 0" the root is -0.5, outside 0 to 1.
TEST_F(EvapotranspirationSettingsTest, ControlFileCases) {
  const std::vector<ControlCase> cases = {
      {"daily method with hourly steps", [](EtSection& s, auto&) { s.method = "3"; s.minutes = 1439; }, 44,
       "for daily time steps or larger. The actual time step is less than 1440 min.\nactual parameters: method: 3, "
       "timestep: 1439 minutes"},
      {"Wendling with a daily step", [](EtSection& s, auto&) { s.method = "3"; }, 0, ""},
      {"sun sub-intervals beyond one day", [](EtSection& s, auto&) { s.minutes = 2880; }, 44,
       "would need more than 24 sun sub-intervals"},
      {"eleven Hamon factors", [](EtSection& s, auto&) { s.pec = "1 1 1 1 1 1 1 1 1 1 1 x"; }, 45,
       "there have to be 12 (monthly) values for the PEC-parameter for \nHAMON-evaporation in the control file."},
      {"no radiation input",
       [](EtSection&, EtBasin& t) { t.Unregister("sunshine_duration"); }, 46,
       "erlative sunshine duration (SSD, in 1/1)  or global radiation  (RG, in Wh/m^2).\n"},
      {"Haude without its 14 h humidity", [](EtSection& s, EtBasin& t) {
         // The 14 h temperature is supplied, and so is the ordinary humidity. Together with the
         // basin's vapor pressure this shows that neither of the ordinary grids replaces the
         // missing 14 h value.
         s.method = "4";
         t.Register("temperature_14", 10.0);
         t.Register("air_humidity", 0.5);
       }, 46, "vapor pressure (e, in mbar) or relative air humidity (RLF, in 1/1).\n"},
      {"diffuse share too small", [](EtSection& s, auto&) { s.radiation = "0.04 0.46 0.3 0.2"; }, 10,
       "fraction of diffuse radiation is too small: 0.04 (should be 0.05 ... 0.5)\n"},
      {"diffuse share too large", [](EtSection& s, auto&) { s.radiation = "0.51 0.0 0.29 0.2"; }, 10,
       "fraction of diffuse radiation is too large: 0.51 (should be 0.05 ... 0.5)\n"},
      {"diffuse share 0.05", [](EtSection& s, auto&) { s.radiation = "0.05 0.45 0.3 0.2"; }, 0, ""},
      {"diffuse share 0.5", [](EtSection& s, auto&) { s.radiation = "0.5 0.0 0.3 0.2"; }, 0, ""},
      {"coefficient sum 1.005", [](EtSection& s, auto&) { s.radiation = "0.25 0.255 0.3 0.2"; }, 0, ""},
      {"coefficient sum 1.02", [](EtSection& s, auto&) { s.radiation = "0.25 0.27 0.3 0.2"; }, 10,
       "die Koeffizienten fuer die Modellierung der Globalstrahlung muessen in ihrer Summe 1 ergeben\n "
       "derzeitige Summe: 0.25 + 0.27 + 0.3 + 0.2 = 1.02"},
      {"sunshine without a linear term", [](EtSection& s, auto&) { s.sunshine = "0 0 0 0"; }, 10,
       "There must be at minimum a linear relationship\nbetween radiation and sunshine duration\nCS[0]=0, CS[1]=0, "
       "CS[2]=0, CS[3]=0"},
      {"sunshine without a threshold", [](EtSection& s, auto&) { s.sunshine = "0.5 1 0 0"; }, 10,
       "No null point (root) was found between 0 and 1!\nCS[0]=0.5, CS[1]=1, CS[2]=0, CS[3]=0"},
      {"day fraction above 1", [](EtSection& s, auto&) { s.dayFraction = "1.5 0"; }, 10,
       "read: amplitude_fraction_day: 1.5"},
      {"one number for day fraction and variability", [](EtSection& s, auto&) { s.dayFraction = "0.6 x"; }, 10,
       "error reading fraction for temperature amplitude for day/night\nor the annual variability\n"},
      {"unreadable transmissivity", [](EtSection& s, auto&) { s.transmissivity = "0.75 x"; }, 10,
       "the clear-sky transmissivity (mean, amplitude) for evapotranspiration: number 2 of 2 cannot be read"},
      {"height scale 0 with daily Penman-Monteith", [](EtSection& s, auto&) { s.heightScale = "0"; }, 10,
       "must be above 0 m for daily Penman-Monteith steps"},
      {"height scale 0 with hourly steps", [](EtSection& s, auto&) { s.heightScale = "0"; s.minutes = 60; }, 0, ""},
      {"unreadable method", [](EtSection& s, auto&) { s.method = "x"; }, 17,
       "error in control file, Methode fuer ; evapotranspirationnot found!"},
      {"no wind speed", [](EtSection&, EtBasin& t) { t.Unregister("wind_speed"); }, 33, "wind_speed"},
      {"no root depth", [](EtSection&, EtBasin& t) { t.Unregister("root_depth1"); }, 33,
       "root_depth1"},
  };
  // Each case on a fresh fixture (the registry and log of the previous one are gone).
  for (const ControlCase& c : cases) {
    auto fixture = std::make_unique<EtBasin>();
    EtSection s;
    // Has to run before Build, which writes the section and lets the module search the registry.
    c.change(s, *fixture);
    // Declared after the basin and so destroyed before it, while the log it was given still
    // exists.
    std::unique_ptr<verdunstungsmodellklasse> module;
    // When construction is refused the assignment is not reached and module stays empty, so only
    // the code and the log are examined below.
    const int code = ErrorCodeOf([&] { module = fixture->Build(s); });
    EXPECT_EQ(code, c.code) << c.what << "\n" << fixture->Console();
    // An empty text is found in every string, so looking for it would check nothing.
    if (!c.message.empty()) {
      EXPECT_TRUE(fixture->Logged(c.message)) << c.what << "\n" << fixture->Console();
    }
  }
}

// Unlike the errors in the table above, an unknown method number is only a warning: the module is
// built, and its potential transpiration comes out as 0 instead of stopping the run.
TEST_F(EvapotranspirationSettingsTest, UnknownMethodWarnsAndPassesConstruction) {
  EtSection s;
  s.method = "7";
  auto module = Build(s);
  EXPECT_TRUE(Logged("evapotranspiration method 7 is unknown")) << console_.str();
  module->PotentialEvapotranspiration(ModelDate{24, 15, 6, 2020});
  // Layer 0 and layer 1 are both checked, as each has a grid of its own.
  EXPECT_EQ(Grid("pot_transpiration0")[1][1], 0.0);
  EXPECT_EQ(Grid("pot_transpiration1")[1][1], 0.0);
}

// Uses the unchanged default section. The derivative of its sunshine cubic, -0.808 + 3.498 x -
// 0.717 x^2, is zero at x = 0.24310, which is the expected threshold.
TEST_F(EvapotranspirationSettingsTest, ThresholdOfTheExampleCoefficients) {
  auto module = Build();
  EXPECT_NEAR(module->Settings().sunshineThreshold, 0.24310, 1e-5);
  // The twelve monthly values occupy entries 1 to 12; entry 0 is expected to equal the twelfth.
  EXPECT_EQ(module->Settings().pec[0], module->Settings().pec[12]);
  // The remainder of the day fraction 0.6 in the section.
  EXPECT_DOUBLE_EQ(module->Settings().nightFraction, 0.4);
}

TEST_F(EvapotranspirationSettingsTest, ShortCloudinessLineSwitchesItsStatisticsOff) {
  // An empty line lacks both name and code, and "x" lacks the code. In either case the name that
  // was read is dropped in favour of the fallback "cloudiness", with code 0.
  for (const std::string line : {"", "x"}) {
    EtSection s;
    s.cloudiness = line;
    auto module = Build(s);
    EXPECT_EQ(module->Settings().cloudinessStatistics, "cloudiness");
    EXPECT_EQ(module->Settings().cloudinessStatisticsCode, 0);
    // The same basin serves both passes, so the module's grids have to leave the registry before
    // the next Build registers them again.
    module->ReleaseMemory();
  }
  // The counterpart: with a name and a number on the line, both are taken over unchanged.
  EtSection s;
  s.cloudiness = "clouds.stat 1001";
  auto module = Build(s);
  EXPECT_EQ(module->Settings().cloudinessStatistics, "clouds.stat");
  EXPECT_EQ(module->Settings().cloudinessStatisticsCode, 1001);
}

// A single layer gives layer 0 and layer 1 of every per-layer grid; the
// layer's files carry "_Layer_1" in the file-name part only.
TEST_F(EvapotranspirationSettingsTest, RegistersEveryGridWithLayerNames) {
  auto module = Build();
  for (const char* name : {"pot_transpiration0", "pot_transpiration1", "real_transpiration0", "real_transpiration1",
                           "potential_InterceptionEvap0", "potential_InterceptionEvap1", "potential_evaporation",
                           "real_evaporation", "snow_evaporation", "AspectCorrectedGlobalRadiation", "cloudiness",
                           "SSDTemp"}) {
    EXPECT_TRUE(Registered(name)) << name;
  }
  // Layer 0 keeps the name from the control file; only the numbered layer gets the suffix.
  EXPECT_EQ(FileNameOf("pot_transpiration0"), "out/etp.asc");
  EXPECT_EQ(FileNameOf("pot_transpiration1"), "out/etp_Layer_1.asc");
  EXPECT_EQ(FileNameOf("real_transpiration1"), "out/etr_Layer_1.asc");
  // This grid already holds the value of the sunshine_duration input after construction.
  EXPECT_EQ(Grid("SSDTemp")[1][1], 0.5);
  // The cell outside the zones is nodata from the start, before a time step has run.
  EXPECT_EQ(Grid("pot_transpiration1")[3][4], kEtNodata);
  module->ReleaseMemory();
  // Releasing has to remove the module's grids from the registry as well.
  EXPECT_FALSE(Registered("pot_transpiration0"));
}

// The file name as configured and the name expected for layer 1.
struct LayerNameCase {
  std::string name;
  std::string layer1;
};

// The suffix goes before the last dot that follows the last slash. Thus "a.b.c" becomes
// "a.b_Layer_1.c", while the dot in "run.d/etp" belongs to the directory and the suffix goes to
// the end.
TEST(LayerFileName, InsertsBeforeTheExtensionOfTheFileNamePart) {
  const std::vector<LayerNameCase> cases = {
      {"etp.asc", "etp_Layer_1.asc"},
      {"etp", "etp_Layer_1"},
      {"a.b.c", "a.b_Layer_1.c"},
      {"./out/etp", "./out/etp_Layer_1"},
      {"run.d/etp", "run.d/etp_Layer_1"},
  };
  for (const LayerNameCase& c : cases) EXPECT_EQ(LayerFileName(c.name, 1), c.layer1) << c.name;
}

// With the switch at 0 the rest of the section is not evaluated, so even the method "garbage"
// causes no error.
TEST_F(EvapotranspirationSettingsTest, SwitchedOffReadsAndRegistersNothing) {
  EtSection s;
  s.switchValue = 0;
  s.method = "garbage";
  auto module = Build(s);
  EXPECT_EQ(module->IsActive(), 0);
  EXPECT_FALSE(Registered("pot_transpiration0"));
  // The model's calls still have to work on an inactive module, although none of its grids exist.
  module->PotentialEvapotranspiration(ModelDate{24, 15, 6, 2020});
  module->EndTimeStep(ModelDate{24, 15, 6, 2020});
}

// The lake section: read only with a lake code grid; its checks.
TEST_F(EvapotranspirationSettingsTest, LakeSectionCases) {
  {
    // This basin has neither a lake code grid nor a [lake_model] section. The missing grid is
    // noticed first, so the absent section is no error and lakes are merely switched off.
    auto module = Build();
    module->ReadLakeParameters("[lake_model]");
    EXPECT_TRUE(Logged("no LAKE-grid was found in evapotranspiration\nLake modelling is switched off for "
                       "evapotranspiration.\n"));
    EXPECT_FALSE(module->LakesOn());
  }
  // One set of lake lines, with or without a ponding grid, and the result expected from reading
  // it.
  struct LakeCase {
    std::string lines;
    bool pond;
    int code;
    std::string message;
  };
  // The second and third rows share the same valid lines and differ only in the ponding grid, so
  // code 28 can come from nothing else. The first row has that grid but asks for initialization
  // method 3.
  const std::vector<LakeCase> cases = {
      {"1 flow control parameter for\n3 initialization method for\n0.08 Albedo_OpenWater for\n0.001 z0_OpenWater\n",
       true, 211, "Error in initialization method for [lake_model].\nAllowed values are 1"},
      {"1 flow control parameter for\n1 initialization method for\n0.08 Albedo_OpenWater for\n0.001 z0_OpenWater\n",
       false, 28, "LAKE-grid was found, but no POND-Grid."},
      {"1 flow control parameter for\n1 initialization method for\n0.08 Albedo_OpenWater for\n0.001 z0_OpenWater\n",
       true, 0, ""},
  };
  for (const LakeCase& c : cases) {
    auto fixture = std::make_unique<EtBasin>();
    // Without this grid the section would be skipped, as shown above, and none of its checks would
    // run.
    fixture->Register("lake_codes", 0.0);
    if (c.pond) fixture->Register("ponding_storage_top", 0.0);
    EtSection s;
    s.lake = c.lines;
    // Stands outside ErrorCodeOf because construction is expected to succeed even with wrong lake
    // lines; they are judged by ReadLakeParameters.
    auto module = fixture->Build(s);
    EXPECT_EQ(ErrorCodeOf([&] { module->ReadLakeParameters("[lake_model]"); }), c.code) << c.lines;
    if (!c.message.empty()) {
      EXPECT_TRUE(fixture->Logged(c.message)) << fixture->Console();
    }
    if (c.code == 0) {
      EXPECT_TRUE(module->LakesOn());
    }
  }
}

}  // namespace
}  // namespace tavrin::test
