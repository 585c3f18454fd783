/*
 * Builds the silting-up model from control-file text on a small basin, steps it hour by hour and
 * compares its grids, log text and error codes with expected values. A typical test lays out the
 * cells, changes single grids or table entries, builds the model, writes the arriving water and
 * runs a step; the step takes the runoff out of that same water grid. Tests that build several
 * models empty the grid registry and lay the cells out again in between, so that no state passes
 * from one to the next. The last test drives the statement evaluator alone, without a basin.
 */
#include "surface/silting_up.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/hru_list.h"
#include "support/error_code.h"
#include "surface/silting_up_fixture.h"
#include "surface/silting_up_statements.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

class SiltingUpModelTest : public test::SiltingUpFixture {
 protected:
  // One response unit whose master is the cell (1, 1); the cells left
  // nodata in the returned master grid copy it.
  Matrix& UseOneResponseUnit(HruList& units) {
    // Units are addressed by their number, so entry 0 stays unused and unit 1 sits at index 1.
    units.units.resize(2);
    units.units[1].id = 1;
    units.units[1].row = 1;
    units.units[1].column = 1;
    // Only the address is kept, so the caller's list has to outlive the model. The tests call this
    // after SetUpCells and before Build, which hands settings_ to the constructor.
    settings_.hrus = &units;
    settings_.spinUp = 1;
    Grid("HydrologicResponseUnits", 1.0);
    return Grid("MasterHydrologicResponseUnits", kNodata);
  }
};

const std::string kOneZone = "1 codes\n0.5 pauses\n";

TEST_F(SiltingUpModelTest, ZoneRowsOfMinimumRainPauses) {
  struct Case {
    std::string codes;
    std::vector<double> pauses;  // zones 1..8
  };
  // A zone missing from the code row takes the value of the listed code before it: with "1 3 8"
  // and 2, 4, 3, zone 2 gets 2 and zones 4 to 7 get 4. Below the first listed code the expectation
  // differs by case: with 3 listed first, zones 1 and 2 get 2, while with 2 listed first zone 1
  // stays 0.
  const std::vector<Case> cases = {
      {"1 8", {2, 2, 2, 2, 2, 2, 2, 3}},
      {"3 8", {2, 2, 2, 2, 2, 2, 2, 3}},
      {"2 8", {0, 2, 2, 2, 2, 2, 2, 3}},
      {"1 3 8", {2, 2, 4, 4, 4, 4, 4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codes);
    // The next case registers the same grid names again, so it starts from an empty registry. The
    // model of the case before has been released by then.
    registry_ = GridRegistry();
    grids_.clear();
    SetUpCells(8, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string values = c.codes == "1 3 8" ? "2.0 4.0 3.0" : "2.0 3.0";
    auto model = Build(Section("", c.codes + "\n" + values + "\n"));
    // Eight zones plus the unused entry 0, since zones count from 1.
    ASSERT_EQ(model->MinimumRainPause().size(), 9u);
    for (int z = 1; z <= 8; ++z) EXPECT_EQ(model->MinimumRainPause()[z], c.pauses[z - 1]) << z;
    EXPECT_EQ(model->CrustMethod(), siltingupclass::Method::kBuiltIn);
    model->ReleaseMemory();
  }
}

TEST_F(SiltingUpModelTest, ZoneTableFailuresEndWith10) {
  SetUpCells(2, {1, 2});
  // The three inputs fail at successive stages: a code that is no number, a code 9 the basin of
  // zones 1 and 2 does not have, and a pause that is no number after a valid code row.
  EXPECT_EQ(ErrorCodeOf([&] { Build(Section("", "x\n")); }), 10);
  EXPECT_NE(Log().find("error reading code[1] for SiltingUpModel"), std::string::npos);
  EXPECT_EQ(ErrorCodeOf([&] { Build(Section("", "9\n")); }), 10);
  EXPECT_NE(Log().find("error! there is no code 9 (from "), std::string::npos);
  EXPECT_EQ(ErrorCodeOf([&] { Build(Section("", "1 2\nx\n")); }), 10);
  EXPECT_NE(Log().find("error reading RainPause[1] for SiltingUpModel (minimum rainpause)"), std::string::npos);
  EXPECT_NE(Log().find("parameters of subbasin 1 will be assigned!"), std::string::npos);
  // The head of these messages is a named constant; the entries are fatal all the same.
  EXPECT_NE(test::ReadFile(dir_.File("diag.xml"))
                .find("<line level=\"0\" description= \";--error--;error reading RainPause[1] for SiltingUpModel"),
            std::string::npos)
      << test::ReadFile(dir_.File("diag.xml"));
}

TEST_F(SiltingUpModelTest, MethodLineIsOptionalAndMethodTwoReadsItsParameters) {
  SetUpCells(1, {1});
  auto plain = Build(Section("", kOneZone));
  // Without a method line the row after the time interval is already the first statistics line;
  // the reader has to notice this and fall back to method 1.
  EXPECT_EQ(plain->MethodAsRead(), 1);
  plain->ReleaseMemory();
  registry_ = GridRegistry();
  grids_.clear();
  SetUpCells(1, {1});
  // The parameters of method 2 follow the read control line at the end of the section, one per
  // line in the order a to h, so 1 lands in a and 8 in h.
  auto two = Build(Section("2 method\n", kOneZone, "1\n2\n3\n4\n5\n6\n7\n8\n"));
  EXPECT_EQ(two->Parameters().a, 1.0);
  EXPECT_EQ(two->Parameters().h, 8.0);
  two->ReleaseMemory();
  registry_ = GridRegistry();
  grids_.clear();
  SetUpCells(1, {1});
  // Three values fill A, B and C; the fourth read finds the end of the text, and the message
  // therefore names D.
  EXPECT_EQ(ErrorCodeOf([&] { Build(Section("2 method\n", kOneZone, "1\n2\n3\n")); }), 17);
  EXPECT_NE(Log().find("parameter D for method 2 (I_inf) "), std::string::npos);
}

TEST_F(SiltingUpModelTest, ExpressionBlocks) {
  struct Case {
    std::string name;
    std::string block;
    int code;
    std::vector<std::string> statements;
  };
  // Blanks and line breaks inside a statement vanish, and the second of two adjacent semicolons
  // leaves an empty statement in the list. The opening brace may stand on the next line, but other
  // text before it gives 400. A missing closing brace gives 401; a block without any semicolon
  // gives 402, as does no block at all.
  const std::vector<Case> cases = {
      {"one line", "SiltingUpExpressions { X=1; Y=2; Z=0.1; V=X; }\n", 0, {"X=1", "Y=2", "Z=0.1", "V=X"}},
      {"two lines", "SiltingUpExpressions\n{\n X = A +\n  B ; V = 2 ;;}\n", 0, {"X=A+B", "V=2", ""}},
      {"after other lines", "comment\nSiltingUpExpressions {X=1;}\n", 0, {"X=1"}},
      {"no brace", "SiltingUpExpressions X=1;\nnext line\n", 400, {}},
      {"no closing brace", "SiltingUpExpressions { X=1;\nY=2;\n", 401, {}},
      {"no semicolon", "SiltingUpExpressions { X=1 }\n", 402, {}},
      {"no block", "", 402, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_ = GridRegistry();
    grids_.clear();
    SetUpCells(1, {1});
    std::unique_ptr<siltingupclass> model;
    // ErrorCodeOf returns 0 when nothing is thrown. On an expected error the assignment never
    // happens and model stays null, hence the release only in the branch for code 0.
    EXPECT_EQ(ErrorCodeOf([&] { model = Build(Section("3 method\n", kOneZone, c.block)); }), c.code);
    if (c.code == 0) {
      EXPECT_EQ(model->Statements().all, c.statements);
      model->ReleaseMemory();
    }
  }
  // The log gathers the messages of all cases, so it is searched once after the loop.
  EXPECT_NE(Log().find("no SiltingUpExpressios found (at least X, Y and Z must be initialized)"),
            std::string::npos);
  EXPECT_NE(Log().find("error looking for opening bracket \"{\" after \"SiltingUpExpressions\""), std::string::npos);
  EXPECT_NE(Log().find("error looking for closing bracket \"}\""), std::string::npos);
}

TEST(SiltingUpVGroupTest, FirstStatementAssigningVInEitherCase) {
  // A match needs V as the whole name on the left of a single equals sign: EV and XV are other
  // names and V==3 is a comparison, which leaves v=X at index 3.
  EXPECT_EQ(FirstStatementAssigning({"EV=1", "XV=2", "V==3", "v=X", "V=1"}, 'V'), 3u);
  // Reading V on the right does not count. With no assignment found the result is the number of
  // statements, here 2, one past the last index.
  EXPECT_EQ(FirstStatementAssigning({"X=1", "Y=V"}, 'V'), 2u);
}

TEST_F(SiltingUpModelTest, GlacierGridsRefuseTheModuleWith2) {
  SetUpCells(1, {1});
  Grid("GlacierCodes", 0.0);
  EXPECT_EQ(ErrorCodeOf([&] { Build(Section("", kOneZone)); }), 2);
  EXPECT_NE(Log().find("Silting-Up module cannot be used when glacier model is active"), std::string::npos);
  // The glacier grid is still registered here. With the switch at 0 the constructor returns
  // without error, and the section can end after the time step.
  WriteControlFile("[SiltingUpModel]\n0 switch\n60 step\n");
  EXPECT_EQ(ErrorCodeOf([&] { siltingupclass m(&log_, statistics_, 200, settings_); }), 0);
}

// Runs the days with hourly steps; rain mm per step in the hours 8 to 11, heavy enough to crust.
// Returns the direct runoff of the run per cell, row by row.
std::vector<double> RunDays(siltingupclass& model, Matrix& water, int rows, int firstDay, int lastDay) {
  // Cell (i, j) is stored at (i - 1) * 4 + j - 1, so (2, 1) is entry 4; the comparison of methods
  // walks its cells in the same order.
  std::vector<double> runoff(static_cast<std::size_t>(rows) * 4, 0.0);
  for (int day = firstDay; day <= lastDay; ++day) {
    for (int hour = 1; hour <= 24; ++hour) {
      // The rain depends on the day alone, so a run that starts later sees the same weather: 30 mm
      // on day 120, 35 mm on day 121. Row 2 gets 1.2 times that, 42 mm on day 121.
      const double rain = hour >= 8 && hour <= 11 ? 30.0 + 5.0 * (day % 5) : 0.0;
      for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= 4; ++j) water[i][j] = rain * (1.0 + 0.1 * i);
      // January to March have 90 days in 2021, so day 120 is passed as 30 April. The water is
      // written anew before every step because the model lowers it in place.
      model.RunTimeStep(ModelDate{hour, day - 90, 4, 2021});
      for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= 4; ++j) runoff[static_cast<std::size_t>((i - 1) * 4 + j - 1)] += model.DirectRunoffGrid()[i][j];
    }
  }
  return runoff;
}

TEST_F(SiltingUpModelTest, DirectRunoffOnlyOnTilledCellsAfterTillageAndArrivingWaterReduced) {
  SetUpCells(2, {1, 1});
  auto model = Build(Section("", "1\n0.5\n"));
  double before = 0.0, runoff = 0.0;
  for (int hour = 1; hour <= 24; ++hour) {
    Rain(hour >= 8 && hour <= 14 ? 30.0 : 0.0);
    model->RunTimeStep(ModelDate{hour, 10, 5, 2021});  // day 130, 35 days after tillage
    before += 30.0 * (hour >= 8 && hour <= 14);
    runoff += model->DirectRunoffGrid()[1][1];
    // Water balance of each step: what is left on the cell and what runs off add up to the rain
    // given, and in dry hours both come to 0.
    EXPECT_NEAR((*water_)[1][1] + model->DirectRunoffGrid()[1][1], hour >= 8 && hour <= 14 ? 30.0 : 0.0, 1e-12);
    for (int j = 2; j <= 4; ++j) EXPECT_EQ(model->DirectRunoffGrid()[1][j], 0.0) << j;
  }
  EXPECT_GT(runoff, 0.0);
  // Day 130 minus the tillage on day 95; the second tillage on day 285 is still ahead.
  EXPECT_DOUBLE_EQ(model->DaysSinceTillageGrid()[1][1], 35.0);
  EXPECT_EQ(model->DaysSinceTillageGrid()[1][2], 0.0);
  EXPECT_EQ(model->DaysSinceTillageGrid()[1][4], 0.0);  // no soil type: no crust
  for (int j = 1; j <= 4; ++j) {
    EXPECT_TRUE(std::isfinite(model->Disposition()[1][j])) << j;
    EXPECT_TRUE(std::isfinite(model->KineticEnergy()[1][j])) << j;
  }
  EXPECT_EQ(model->Disposition()[1][3], 0.0);  // no sand
  EXPECT_EQ(model->DirectRunoffGrid()[1][3], 0.0);
}

// The residue cover of a tilled cell is its land use's on the day at the
// cell's own altitude, also where the cells of a row share the land use at
// other altitudes: with the same rain on every cell the kinetic energy
// divided by the uncovered share is the same everywhere.
TEST_F(SiltingUpModelTest, ResidueCoverFollowsTheAltitudeOfEachCell) {
  SetUpCells(3, {1, 1, 1});
  LanduseTableEntry& arable = landuse_[1];
  arable.SR_ResidCovrg = {0.6, 0.0, 0.6};  // 0 on day 100, 0.6 on day 200
  arable.AltDep.assign(3, 0.05);           // a day later per 20 m above 400 m
  // The rows hold rising, falling and nearly equal altitudes, so a residue value reused along a
  // row would show up. At 410 m the shift is only 0.5 day and the expected residue is that of 400
  // m.
  const double altitudes[3][3] = {{400.0, 700.0, 1000.0}, {1000.0, 700.0, 400.0}, {400.0, 410.0, 1000.0}};
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      (*Named("landuse1"))[i][j] = 1.0;
      (*Named("soil_types"))[i][j] = 1.0;
      (*Named("[elevation_model]"))[i][j] = altitudes[i - 1][j - 1];
    }
  }
  auto model = Build(Section("", "1\n0.5\n"));
  Rain(30.0);
  model->RunTimeStep(ModelDate{10, 10, 5, 2021});  // day 130
  // The 0.1 is the vegetation cover the fixture gives every cell, and 0.18 the residue at 400 m.
  // Dividing by the uncovered share leaves the energy of the rain alone, which must not depend on
  // altitude.
  const double reference = model->KineticEnergy()[1][1] / (1.0 - GroundCover(0.18, 0.1));
  EXPECT_GT(reference, 0.0);
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) {
      const double altitude = altitudes[i - 1][j - 1];
      // 130 lies 30, 15 and 0 days after the first fixpoint at 400, 700 and 1000 m.
      const double residue = arable.GetResidueCoverage(nullptr, 10, 5, 2021, 1, altitude, i, j);
      // Residue rises by 0.6 in 100 days, so 30 days give 0.18 and 15 days 0.09. This is checked
      // first because the next expectation divides by a cover computed from it.
      EXPECT_NEAR(residue, altitude == 1000.0 ? 0.0 : (altitude == 700.0 ? 0.09 : 0.18), 1e-12);
      EXPECT_NEAR(model->KineticEnergy()[i][j] / (1.0 - GroundCover(residue, 0.1)), reference, 1e-12 * reference)
          << "cell (" << i << ", " << j << ") at " << altitude << " m";
    }
  }
}


// The statements give no sand-free soil a way out, so every soil here has sand.
TEST_F(SiltingUpModelTest, MethodThreeWithEquivalentStatementsMatchesMethodOne) {
  SetUpCells(2, {1, 1});
  // Column 3 normally has no sand. The statements raise 100*L to the powers -0.64 and -1.03, which
  // have no finite value at L = 0.
  for (int i = 1; i <= 2; ++i) (*Named("soil_types"))[i][3] = 1.0;
  auto one = Build(Section("1\n", "1\n0.5\n"));
  const std::vector<double> runoff = RunDays(*one, *water_, 2, 120, 123);
  // The energies are copied out now, since the release and the new set of grids below end the
  // first model's results.
  std::vector<double> energy;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) energy.push_back(one->KineticEnergy()[i][j]);
  one->ReleaseMemory();
  registry_ = GridRegistry();
  grids_.clear();
  SetUpCells(2, {1, 1});
  for (int i = 1; i <= 2; ++i) (*Named("soil_types"))[i][3] = 1.0;
  auto three = Build(Section("3\n", "1\n0.5\n", test::kBuiltInEquivalentStatements));
  // X, Y, Z and W form the first group; the second starts at the statement assigning V, index 4.
  ASSERT_EQ(three->Statements().secondGroupStart, 4u);
  std::vector<double> runoffThree;
  // An assertion rather than an expectation: after a failed run runoffThree would be empty, and
  // the loop below indexes it.
  ASSERT_EQ(ErrorCodeOf([&] { runoffThree = RunDays(*three, *water_, 2, 120, 123); }), 0) << Log();
  std::size_t n = 0;
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j, ++n) {
      // The tolerance acts as an absolute one near zero and as a relative one for large values.
      EXPECT_NEAR(runoffThree[n], runoff[n], 1e-9 * (1.0 + runoff[n]));
      EXPECT_NEAR(three->KineticEnergy()[i][j], energy[n], 1e-9 * (1.0 + energy[n]));
    }
  // Guards against two runs agreeing merely because neither produced any runoff.
  EXPECT_GT(runoff[0], 0.0);
}

// Untilled land forms no crust, but its cells run the statements: Z is
// written there (the cell without soil type keeps the built-in 0), and a
// statement that fails ends the run even when no cell is tilled.
TEST_F(SiltingUpModelTest, MethodThreeEvaluatesTheStatementsOnUntilledLand) {
  SetUpCells(2, {1, 1});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) (*Named("landuse1"))[i][j] = 2.0;  // grassland everywhere
  // Z is built so that its inputs can be read off the result: 0.25 plus the days since tillage
  // plus the sand share, which is 0.65 on soil 1 and 0.25 on soil 2.
  auto model = Build(Section("3\n", "1\n0.5\n", "SiltingUpExpressions {X=60; Y=1; Z=0.25+O+L; W=20; V=0;}\n"));
  Rain(30.0);
  ASSERT_EQ(ErrorCodeOf([&] { model->RunTimeStep(ModelDate{12, 10, 5, 2021}); }), 0) << Log();
  for (int i = 1; i <= 2; ++i) {
    EXPECT_DOUBLE_EQ(model->Disposition()[i][1], 0.25 + 0.4) << i;  // O = 0 without tillage, L = sand
    EXPECT_DOUBLE_EQ(model->Disposition()[i][3], 0.25) << i;        // a soil without sand
    EXPECT_EQ(model->Disposition()[i][4], 0.0) << i;                // no soil type: built rule
    for (int j = 1; j <= 4; ++j) {
      EXPECT_EQ(model->DaysSinceTillageGrid()[i][j], 0.0);
      EXPECT_EQ(model->KineticEnergy()[i][j], 0.0);
      EXPECT_EQ(model->DirectRunoffGrid()[i][j], 0.0);  // V = 0 lets nothing in, yet nothing runs off
      EXPECT_EQ((*water_)[i][j], 30.0);
    }
  }
  model->ReleaseMemory();

  registry_ = GridRegistry();
  grids_.clear();
  SetUpCells(2, {1, 1});
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 4; ++j) (*Named("landuse1"))[i][j] = 2.0;
  // Only Z is faulty; X and Y are evaluated before it without trouble.
  auto failing = Build(Section("3\n", "1\n0.5\n", "SiltingUpExpressions {X=1; Y=1; Z=Unknown; V=1;}\n"));
  EXPECT_EQ(ErrorCodeOf([&] { failing->RunTimeStep(ModelDate{12, 10, 5, 2021}); }), 403);
  EXPECT_NE(Log().find("expression Z=Unknown could not be parsed correctly."), std::string::npos);
}

TEST_F(SiltingUpModelTest, EvaluatorErrorEndsWith403LoggedOnceOnEightThreads) {
  // Sixteen rows with the same failing statement let several threads run into the error in the
  // same step, while the log may hold the message only once.
  SetUpCells(16, std::vector<int>(16, 1));
  auto model = Build(Section("3\n", "1\n0.5\n", "SiltingUpExpressions {X=Unknown; Y=1; Z=1; V=1;}\n"));
  Rain(5.0);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(8);
  const int code = ErrorCodeOf([&] { model->RunTimeStep(ModelDate{12, 10, 5, 2021}); });
  // The thread count is a setting of the whole process, so it is put back for later tests.
  // ErrorCodeOf turns the failure into a code, which is why this line is reached.
  omp_set_num_threads(threads);
  EXPECT_EQ(code, 403);
  const std::string log = Log();
  const std::string message = "expression X=Unknown could not be parsed correctly. Parser message: Error";
  const std::size_t first = log.find(message);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(message, first + 1), std::string::npos);
}

TEST_F(SiltingUpModelTest, OneAndEightThreadsAndWarmStartGiveIdenticalGrids) {
  // One complete run on fresh grids. It returns the last step's four state grids and the direct
  // runoff in a fixed order, so that two runs can be compared as plain vectors.
  auto run = [&](int threads, int readMode, int firstDay, int lastDay, bool store) {
    registry_ = GridRegistry();
    grids_.clear();
    SetUpCells(12, std::vector<int>(12, 1));
    auto model = Build(Section("", "1\n0.2\n", "", readMode));
    const int saved = omp_get_max_threads();
    omp_set_num_threads(threads);
    RunDays(*model, *water_, 12, firstDay, lastDay);
    omp_set_num_threads(saved);
    std::vector<double> values;
    for (const Matrix* g : {&model->Disposition(), &model->RainPause(), &model->KineticEnergy(),
                            &model->DaysSinceTillageGrid(), &model->DirectRunoffGrid()})
      for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 4; ++j) values.push_back((*g)[i][j]);
    if (store) {
      // These are the file names the section gives for the storage grids, in the same order as the
      // list of state grids. A swapped pair would feed one state into another on the warm start.
      // Direct runoff is left out, being a result of each step.
      const std::vector<std::string> names = {"sdisp.bin", "rp.bin", "ekin.bin", "tsbb.bin"};
      const std::vector<const Matrix*> state = {&model->Disposition(), &model->RainPause(), &model->KineticEnergy(),
                                                &model->DaysSinceTillageGrid()};
      for (std::size_t k = 0; k < names.size(); ++k)
        model->WriteGrid(dir_.File(names[k]), const_cast<Matrix&>(*state[k]), false, true);
    }
    model->ReleaseMemory();
    return values;
  };
  const std::vector<double> single = run(1, 0, 125, 130, false);
  const std::vector<double> eight = run(8, 0, 125, 130, false);
  EXPECT_EQ(single, eight);
  // Days 125 to 127 leave their state in the files, and the next run reads it with read mode 1 and
  // goes on from day 128. This call therefore has to come directly before the warm one.
  run(1, 0, 125, 127, true);
  const std::vector<double> warm = run(8, 1, 128, 130, false);
  // Compared without tolerance: the stored state must come back exactly for the split run to end
  // like the unbroken one.
  EXPECT_EQ(warm, single);
}

TEST_F(SiltingUpModelTest, ResponseUnitCellsCopyTheirMasterAndAnOutsideUnitEndsWith76) {
  SetUpCells(2, {1, 1});
  HruList units;
  Matrix& master = UseOneResponseUnit(units);
  Matrix& unit = *Named("HydrologicResponseUnits");
  master[1][1] = 1.0;
  // A cell with an entry in the master grid is computed itself, so all of row 1 is; row 2 keeps
  // nodata.
  for (int j = 2; j <= 4; ++j) master[1][j] = 1.0;  // row 2 copies the master (1, 1)
  auto model = Build(Section("", "1\n0.5\n"));
  Rain(60.0);
  (*water_)[2][1] = 0.0;
  model->RunTimeStep(ModelDate{12, 10, 5, 2021});
  EXPECT_GT(model->DirectRunoffGrid()[1][1], 0.0);
  // Cell (2, 1) was given no rain, so its runoff and its remaining water can only come from the
  // master. Likewise (2, 3) lies on soil without sand and still carries the master's energy.
  EXPECT_EQ(model->DirectRunoffGrid()[2][1], model->DirectRunoffGrid()[1][1]);
  EXPECT_EQ((*water_)[2][1], (*water_)[1][1]);
  EXPECT_EQ(model->KineticEnergy()[2][3], model->KineticEnergy()[1][1]);
  // The list knows only unit 1. The number is changed after the model was built, so it is the time
  // step that has to catch it.
  unit[2][2] = 7.0;
  EXPECT_EQ(ErrorCodeOf([&] { model->RunTimeStep(ModelDate{13, 10, 5, 2021}); }), 76);
  EXPECT_NE(Log().find("belongs to the hydrologic response unit 7"), std::string::npos);
}

// Each statistic holds the step's zone means of its grid, whether it is
// taken in the cell loop or after the response units copied their master,
// and its file is the same on 1 and 8 threads.
TEST_F(SiltingUpModelTest, StatisticsHoldTheZoneMeansOfEachStepOnAnyThreadCount) {
  constexpr int kRows = 12;
  const std::vector<int> zoneCodes = {1, 1, 2, 2, 1, 1, 2, 2, 1, 2, 1, 2};
  // Expected values are averaged from the finished grid, over 24 cells per zone: six rows of four
  // columns.
  auto zoneMeans = [&](const Matrix& grid) {
    std::array<double, 2> sum{};
    std::array<int, 2> cells{};
    for (int i = 1; i <= kRows; ++i) {
      for (int j = 1; j <= 4; ++j) {
        const std::size_t zone = static_cast<std::size_t>(zoneCodes[static_cast<std::size_t>(i - 1)]) - 1;
        sum[zone] += grid[i][j];
        ++cells[zone];
      }
    }
    return std::array<double, 2>{sum[0] / cells[0], sum[1] / cells[1]};
  };
  // The run without response units comes first, because UseOneResponseUnit leaves its pointer in
  // settings_ and this loop does not clear it.
  for (const bool responseUnits : {false, true}) {
    std::vector<std::string> texts;
    for (const int threads : {1, 8}) {
      registry_ = GridRegistry();
      grids_.clear();
      SetUpCells(kRows, zoneCodes);
      HruList units;
      if (responseUnits) {
        Matrix& master = UseOneResponseUnit(units);
        // Rows 7 to 12 mix both zones, so cells of zone 2 also take values from a master in zone
        // 1. Means taken before the copying would differ from the expected ones.
        for (int i = 1; i <= kRows / 2; ++i)
          for (int j = 1; j <= 4; ++j) master[i][j] = 1.0;  // rows 7 to 12 copy the cell (1, 1)
      }
      statisticCode_ = "2001";
      auto model = Build(Section("", "1 2\n0.5 0.5\n"));
      const int saved = omp_get_max_threads();
      omp_set_num_threads(threads);
      std::vector<std::array<double, 2>> runoff, disposition;
      double totalRunoff = 0.0;
      for (int hour = 1; hour <= 24; ++hour) {
        // Every row and column gets its own amount, 13 mm at (1, 1) up to 38 mm at (12, 4), so
        // that a cell counted in the wrong zone changes the mean.
        for (int i = 1; i <= kRows; ++i)
          for (int j = 1; j <= 4; ++j) (*water_)[i][j] = hour >= 8 && hour <= 14 ? 10.0 + 2.0 * i + j : 0.0;
        model->RunTimeStep(ModelDate{hour, 10, 5, 2021});
        runoff.push_back(zoneMeans(model->DirectRunoffGrid()));
        totalRunoff += runoff.back()[0] + runoff.back()[1];
        disposition.push_back(zoneMeans(model->Disposition()));
      }
      omp_set_num_threads(saved);
      EXPECT_GT(totalRunoff, 0.0);
      model->ReleaseMemory();
      texts.push_back(test::ReadFile(dir_.File("qdsu.stat")) + test::ReadFile(dir_.File("sdisp.stat")));
      for (const auto& [file, means] : {std::pair{"qdsu.stat", &runoff}, std::pair{"sdisp.stat", &disposition}}) {
        std::istringstream in(test::ReadFile(dir_.File(file)));
        std::string line;
        // Three header lines precede the data; each data line then holds four date columns and one
        // value per zone.
        for (int header = 0; header < 3; ++header) std::getline(in, line);
        std::size_t step = 0;
        for (; std::getline(in, line); ++step) {
          ASSERT_LT(step, means->size()) << file;
          std::istringstream values(line);
          double date[4];
          std::array<double, 2> zones{};
          values >> date[0] >> date[1] >> date[2] >> date[3] >> zones[0] >> zones[1];
          ASSERT_TRUE(values) << line;
          // The tolerance leaves room for values rounded to four decimals, an error of at most
          // 0.00005, plus a small margin.
          for (std::size_t z = 0; z < 2; ++z)
            EXPECT_NEAR(zones[z], (*means)[step][z], 0.000051) << file << ", step " << step << ", zone " << z + 1;
        }
        // One line per time step, 24 in all; the loop alone would also accept a file that ends
        // early.
        EXPECT_EQ(step, means->size()) << file;
      }
    }
    EXPECT_EQ(texts[0], texts[1]) << "response units " << responseUnits;
  }
}

}  // namespace
}  // namespace tavrin

namespace tavrin {
namespace {

// Nothing a cell's statements assigned survives into the next cell.
TEST(SiltingUpEvaluatorTest, GivingTheVariablesEmptiesTheList) {
  SiltingUpStatements statements;
  statements.all = {"X=A+R", "Y=X"};
  for (const std::string& s : statements.all) statements.prepared.emplace_back(s);
  SiltingUpEvaluator evaluator;
  // One place for each letter from A to R: entry 0 is read as A and entry 17 as R, so X = A + R
  // gives 2 + 60 = 62.
  std::array<double, 18> given{};
  given[0] = 2.0;
  given[17] = 60.0;
  evaluator.Give(given);
  // The range excludes its end: 0, 2 runs both statements, 1, 2 only Y=X and 0, 1 only X=A+R.
  evaluator.Run(statements, 0, 2);
  EXPECT_EQ(evaluator.Get("y"), 62.0);
  given[0] = 3.0;
  evaluator.Give(given);
  // A name that is not in the list reads as 0, yet asking for it does not create it: the run of
  // Y=X on the next line still fails for want of X.
  EXPECT_EQ(evaluator.Get("X"), 0.0);
  EXPECT_THROW(evaluator.Run(statements, 1, 2), ExpressionFailure);
  evaluator.Run(statements, 0, 1);
  EXPECT_EQ(evaluator.Get("X"), 63.0);
}

}  // namespace
}  // namespace tavrin
