/*
 * Runs the whole interception module on a basin of 3 x 4 cells, from control-file text and named
 * input grids to result grids, statistics files and error codes. A test registers the inputs, sets
 * the layer table if it wants several layers, and only then builds the model, because the
 * constructor already looks up the grids and fails if one is missing. After that it fills the
 * rain, runs steps and reads the grids by layer, 0 being the whole cell. The fixture owns the
 * inputs, and the model changes the potential transpiration among them.
 */
#include "surface/interception_model.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/error_code.h"
#include "support/statistics_rows.h"
#include "surface/surface_module_fixture.h"

namespace tavrin {
namespace {

using test::ErrorCodeOf;

constexpr int kRows = 3;
constexpr int kColumns = 4;

class InterceptionModelTest : public test::SurfaceModuleFixture {
 protected:
  void SetUp() override {
    // One zone per row: rows 1 and 2 form zone 1, row 3 is zone 2.
    SetUpBasin(kRows, kColumns, {1, 1, 2});
    landuse_.resize(3);
    landuse_[1].IntercepCap = 0.3;
    // A negative entry makes the model use the 0.25 from the control file times the leaf area
    // index, so both ways to a capacity occur.
    landuse_[2].IntercepCap = -1.0;
  }

  // Input grids of n layers as the land-use parameters and evapotranspiration
  // would register them; layer k gets land use k % 2 + 1 unless listed in gaps.
  void RegisterInputs(int n, const std::vector<int>& gaps = {}) {
    // Layers 1 and 3 get land use 2 and layer 2 gets land use 1.
    for (int k = 1; k <= n; ++k) {
      const bool gap = std::find(gaps.begin(), gaps.end(), k) != gaps.end();
      Matrix& lu = Grid("landuse" + std::to_string(k), gap ? kNodata : k % 2 + 1);
      lu[1][1] = kNodata;  // one cell without land use in every layer
      Matrix& lai = Grid("leaf_area_index" + std::to_string(k), 2.0);
      Matrix& v = Grid("vegetation_coverage_degree" + std::to_string(k), 0.8);
      for (int j = 1; j <= kColumns; ++j) {
        // Row 2 runs through leaf area indices from 0.5 to 2.0 and row 3 through covers from 0 to
        // 0.75, so one run meets many capacities and a cell with no cover.
        lai[2][j] = 0.5 * j;
        v[3][j] = 0.25 * (j - 1);
      }
    }
    // Starts at 0, unlike the loop above: the potential and real rates also exist for the whole
    // cell. pt_ is filled in this order, so pt_[k] belongs to layer k.
    for (int k = 0; k <= n; ++k) {
      pt_.push_back(&Grid("pot_transpiration" + std::to_string(k), 0.2));
      Grid("potential_InterceptionEvap" + std::to_string(k), 0.5);
      Grid("real_transpiration" + std::to_string(k), 0.0);
    }
    precipitation_ = &Grid("precipitation", 0.0);
  }

  void UseLayers(int n) {
    multilayer_.assign(2, MultilayerLanduseEntry{});
    multilayer_[1].layerCount = n;
    // The settings keep a pointer to the member, so the table has to stay in place while a model
    // uses it. Call this before the model is built.
    settings_.multilayerLanduseTable = &multilayer_;
  }

  // Only the throughfall statistics can be switched on here; the other two keep code 0. The
  // leading [other] section means the module's section is not the first one in the file.
  std::string Section(int method, int readMode = 0, const std::string& names = "tf.bin", int throughfallStatistics = 0) {
    std::ostringstream text;
    text << "[other]\n0\n\n[interception_model]\n1 flow control parameter for interception\n60 time interval\n"
         << method << " method for interception\n"
         << names << " Name des Abflussgrids fuer\n0 Writegrid Abfluss\n"
         << "tf.stat " << throughfallStatistics << " Name des Qstatfiles\nei.bin Name des EIgrids\n0 Writegrid EI\nei.stat 0 EIstatfile\n"
         << dir_.File("si.bin") << " Name des SIgrids\n0 Writegrid SI\nsi.stat 0 SIstatfile\n"
         << "0.25 SIdicke fuer\n"
         << readMode << " Einleseparameter fuer Speichergrids\n";
    return text.str();
  }

  std::unique_ptr<interzeptionsmodellklasse> Build(int method, int readMode = 0) {
    // The file has to be complete before the constructor runs, since that is where it is read.
    WriteControlFile(Section(method, readMode));
    return std::make_unique<interzeptionsmodellklasse>(&log_, statistics_, 200, settings_);
  }

  // Rain of step s in cell (i, j), varied over cells and steps.
  static double Rain(int step, int i, int j) { return (step % 3 == 1) ? 0.0 : 0.3 * (i + j) + 0.1 * step; }

  // Runs the steps and checks, in every cell and step, arriving water =
  // storage change + evaporation + throughfall of layer 0.
  void RunAndCheckBalance(interzeptionsmodellklasse& model, int steps, const Matrix* glacier) {
    // Rain gives cell (1, 1) 0.6 mm in step 0, nothing in step 1 and 0.8 mm in step 2; every third
    // step is dry, so the stores also shrink.
    for (int s = 0; s < steps; ++s) {
      std::vector<std::vector<double>> before(kRows + 1, std::vector<double>(kColumns + 1));
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          (*precipitation_)[i][j] = Rain(s, i, j);
          // Copied before RunTimeStep, which overwrites the storage in place.
          before[i][j] = model.Storage(0)[i][j];
          // Refilled in every step because the model takes the evaporation off it.
          for (Matrix* pt : pt_) (*pt)[i][j] = 0.2 + 0.05 * s;
        }
      model.RunTimeStep(ModelDate{12, 1 + s, 6, 2020});
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          SCOPED_TRACE(::testing::Message() << "step " << s << " cell " << i << "," << j);
          const double g = glacier == nullptr ? 0.0 : (*glacier)[i][j];
          // A fully glaciated cell has 0 in every layer, layer 0 included. Its rain does not show
          // up in these grids, so the balance below cannot hold there and is skipped.
          if (g >= kFullGlacierShare) {
            for (int k = 0; k <= model.LayerCount(); ++k) {
              EXPECT_EQ(model.Storage(k)[i][j], 0.0);
              EXPECT_EQ(model.Evaporation(k)[i][j], 0.0);
              EXPECT_EQ(model.Throughfall(k)[i][j], 0.0);
            }
            continue;
          }
          // Also holds for a partly glaciated cell with its full rain: the grids are not scaled by
          // the glacier share.
          const double out = model.Storage(0)[i][j] - before[i][j] + model.Evaporation(0)[i][j] +
                             model.Throughfall(0)[i][j];
          EXPECT_NEAR(out, Rain(s, i, j), 1e-12);
        }
    }
  }

  std::vector<Matrix*> pt_;
  Matrix* precipitation_ = nullptr;
};

TEST_F(InterceptionModelTest, WaterBalanceClosesInEveryCellForEveryMethodAndLayering) {
  struct Case {
    std::string name;
    int layers;
    std::vector<int> gaps;
    int method;
    double glacier;  // share in row 2; row 3 column 4 fully glaciated
  };
  const std::vector<Case> cases = {
      {"single layer, method 1", 1, {}, 1, 0.0},  {"single layer, method 2", 1, {}, 2, 0.5},
      {"single layer, method 3", 1, {}, 3, 0.0},  {"three layers, method 1", 3, {}, 1, 0.5},
      {"three layers, method 2", 3, {}, 2, 0.0},  {"three layers, method 3", 3, {}, 3, 0.5},
      {"three layers with a gap", 3, {2}, 2, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registry_ = GridRegistry();
    grids_.clear();
    // Without this the pointers of the previous case would stay in front, and pt_[k] would no
    // longer be layer k of the current one.
    pt_.clear();
    SetUpBasin(kRows, kColumns, {1, 1, 2});
    if (c.layers > 1) UseLayers(c.layers);
    RegisterInputs(c.layers, c.gaps);
    Matrix& glacier = Grid("GlacierizedCells", 0.0);
    for (int j = 1; j <= kColumns; ++j) glacier[2][j] = c.glacier;
    glacier[3][4] = 1.0;
    auto model = Build(c.method);
    // An assertion that stops the test, because the checks below read layers up to the number the
    // case asks for.
    ASSERT_EQ(model->LayerCount(), c.layers);
    RunAndCheckBalance(*model, 6, &glacier);
    // The gap layer's own grids stay 0, yet the layers below it were watered.
    for (int gap : c.gaps) EXPECT_EQ(model->Throughfall(gap)[2][2], 0.0);
    if (!c.gaps.empty()) {
      // Needs a wet last step. With 6 steps that is step 5, which brings 0.3 * 4 + 0.5 = 1.7 mm to
      // cell (2, 2); a run of 5 would end on a dry step with no throughfall.
      EXPECT_GT(model->Throughfall(3)[2][2], 0.0);
    }
    model->ReleaseMemory();
  }
}

TEST_F(InterceptionModelTest, ReducesPotentialTranspirationAndPassesNoLanduseCellsThrough) {
  RegisterInputs(1);
  auto model = Build(1);
  (*precipitation_)[2][1] = 2.0;
  (*precipitation_)[1][1] = 2.0;
  // Cell (2, 1): LAI 0.5 of land use 2 without IntercepCap: capacity 0.125.
  model->RunTimeStep(ModelDate{12, 1, 6, 2020});
  // The 1.6 mm on the leaves fill the store to 0.25 * 0.5 = 0.125. PT 0.2 is more than that, so
  // the store is emptied and 0.2 - 0.125 = 0.075 is left of PT.
  EXPECT_NEAR(model->Storage(1)[2][1], 0.0, 1e-12);
  EXPECT_NEAR(model->Evaporation(1)[2][1], 0.125, 1e-12);
  EXPECT_NEAR((*pt_[1])[2][1], 0.075, 1e-12);
  EXPECT_NEAR((*pt_[0])[2][1], 0.075, 1e-12);
  // Cell (1, 1) has no land use: all the rain falls through.
  EXPECT_EQ(model->Throughfall(0)[1][1], 2.0);
  EXPECT_EQ(model->Evaporation(0)[1][1], 0.0);
  // Nothing was intercepted, so nothing is taken off PT either.
  EXPECT_EQ((*pt_[1])[1][1], 0.2);
}

TEST_F(InterceptionModelTest, CellOutsideTheZonesGetsNodataFluxesAndKeepsItsStorage) {
  RegisterInputs(1);
  (*Named("[zone_grid]"))[3][2] = kNodata;
  auto model = Build(3);
  model->RunTimeStep(ModelDate{12, 1, 6, 2020});
  EXPECT_EQ(model->Throughfall(0)[3][2], kNodata);
  EXPECT_EQ(model->Evaporation(1)[3][2], kNodata);
  // The storage reads nodata after the step too, not 0.
  EXPECT_EQ(model->Storage(0)[3][2], kNodata);
}

// The statistics count the glaciated part of a cell as 0: zone 1 holds four
// open cells and four half glaciated ones, each letting 2 mm through.
TEST_F(InterceptionModelTest, StatisticsWeighTheGlaciatedPartAsZero) {
  RegisterInputs(1);
  Matrix& cover = *Named("vegetation_coverage_degree1");
  Matrix& glacier = Grid("GlacierizedCells", 0.0);
  for (int j = 1; j <= kColumns; ++j) glacier[2][j] = 0.5;
  for (int i = 1; i <= kRows; ++i)
    for (int j = 1; j <= kColumns; ++j) {
      // With no cover the whole 2 mm becomes throughfall, so the means depend on the glacier
      // weights alone.
      cover[i][j] = 0.0;
      (*precipitation_)[i][j] = 2.0;
    }
  WriteControlFile(Section(3, 0, "tf.bin", 2001));
  {
    interzeptionsmodellklasse model(&log_, statistics_, 200, settings_);
    model.RunTimeStep(ModelDate{12, 1, 6, 2020});
    // Flushed, and the model destroyed at the end of the block, before the file is read.
    model.FlushStatistics();
    // The grid of a half glaciated cell keeps the full 2 mm; only the statistics apply the weight.
    EXPECT_EQ(model.Throughfall(0)[2][3], 2.0);
    model.ReleaseMemory();
  }
  const auto rows = test::StatisticsRows(dir_.File("tf.stat"));
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_GE(rows[0].size(), 6u);
  // (4 * 2 + 4 * 0.5 * 2) / 8 = 12 / 8 = 1.5: the glaciated halves add no water but still count in
  // the area.
  EXPECT_NEAR(rows[0][4], 1.5, 1e-5);  // zone 1
  EXPECT_NEAR(rows[0][5], 2.0, 1e-5);  // zone 2, no glacier
}

// The rows run on any number of threads; the grids and the statistics
// (summed per row, added in row order) must not depend on how many.
TEST_F(InterceptionModelTest, GridsAndStatisticsDoNotDependOnTheThreadCount) {
  struct Outcome {
    std::vector<double> cells;  // E, S and T of every layer and cell after the last step
    std::string statistics;
  };
  // Rebuilds the registry, grids and control file for each thread count, so both runs start from
  // the same inputs. That matters for PT, which is not refilled between the steps here.
  auto runOn = [&](int threads) {
    registry_ = GridRegistry();
    grids_.clear();
    pt_.clear();
    SetUpBasin(kRows, kColumns, {1, 1, 2});
    UseLayers(3);
    RegisterInputs(3);
    Matrix& glacier = Grid("GlacierizedCells", 0.0);
    for (int j = 1; j <= kColumns; ++j) glacier[2][j] = 0.25 * j;
    // Removes the rows of the previous run, so that the text read at the end belongs to this run
    // alone.
    std::filesystem::remove(dir_.File("tf.stat"));
    WriteControlFile(Section(2, 0, "tf.bin", 4001));
    // The thread setting outlives the model, so it is put back for the tests that follow.
    const int threadsBefore = omp_get_max_threads();
    omp_set_num_threads(threads);
    Outcome outcome;
    {
      interzeptionsmodellklasse model(&log_, statistics_, 200, settings_);
      for (int s = 0; s < 5; ++s) {
        for (int i = 1; i <= kRows; ++i)
          for (int j = 1; j <= kColumns; ++j) (*precipitation_)[i][j] = Rain(s, i, j);
        model.RunTimeStep(ModelDate{12, 1 + s, 6, 2020});
      }
      model.FlushStatistics();
      for (int k = 0; k <= model.LayerCount(); ++k)
        for (const Matrix* grid : {&model.Evaporation(k), &model.Storage(k), &model.Throughfall(k)})
          for (int i = 1; i <= kRows; ++i)
            for (int j = 1; j <= kColumns; ++j) outcome.cells.push_back((*grid)[i][j]);
      model.ReleaseMemory();
    }
    omp_set_num_threads(threadsBefore);
    outcome.statistics = test::ReadFile(dir_.File("tf.stat"));
    return outcome;
  };
  const Outcome one = runOn(1);
  // More threads than the three rows, so some of them may get no row at all.
  const Outcome eight = runOn(8);
  // One row per step. This also rules out that the comparison below passes because both texts are
  // empty.
  ASSERT_EQ(test::StatisticsRows(dir_.File("tf.stat")).size(), 5u);
  // Compared without a tolerance: floating-point sums change with the order of addition, so a sum
  // that depended on the threads could differ in the last bits.
  EXPECT_EQ(one.cells, eight.cells);
  EXPECT_EQ(one.statistics, eight.statistics);
}

TEST_F(InterceptionModelTest, LayerFileNames) {
  UseLayers(2);
  RegisterInputs(2);
  struct Case {
    std::string layer0;
    std::string layer2;
  };
  // The layer suffix goes before the last dot, so a.b.c becomes a.b_Layer_2.c, and to the end of a
  // name without a dot. Layer 0 keeps the name as given.
  const std::vector<Case> cases = {{"name.ext", "name_Layer_2.ext"}, {"a.b.c", "a.b_Layer_2.c"}, {"name", "name_Layer_2"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer0);
    WriteControlFile(Section(3, 0, c.layer0));
    interzeptionsmodellklasse model(&log_, statistics_, 200, settings_);
    EXPECT_EQ(model.GridFileName(0, interzeptionsmodellklasse::kThroughfall), c.layer0);
    EXPECT_EQ(model.GridFileName(2, interzeptionsmodellklasse::kThroughfall), c.layer2);
    EXPECT_EQ(model.StatisticsFileName(1, interzeptionsmodellklasse::kStorage), "si_Layer_1.stat");
    model.ReleaseMemory();
  }
}

// Read mode 1 reads the storage grid of every layer: half a run, the
// storage written, a new model reading it and the second half equal the
// continuous run bit for bit.
TEST_F(InterceptionModelTest, WarmStartFromTheStorageGridsEqualsTheContinuousRun) {
  UseLayers(2);
  RegisterInputs(2);
  const int steps = 8;
  // Runs the steps from first up to but not including last. The rain depends on the step number,
  // so the second half sees the same rain as steps 4 to 7 of the continuous run. Rain and PT are
  // set in each step, which leaves the storage as the state to carry over.
  auto runSteps = [&](interzeptionsmodellklasse& model, int first, int last) {
    for (int s = first; s < last; ++s) {
      for (int i = 1; i <= kRows; ++i)
        for (int j = 1; j <= kColumns; ++j) {
          (*precipitation_)[i][j] = Rain(s, i, j);
          for (Matrix* pt : pt_) (*pt)[i][j] = 0.2;
        }
      model.RunTimeStep(ModelDate{12, 1 + s, 6, 2020});
    }
  };
  auto continuous = Build(2);
  runSteps(*continuous, 0, steps);
  // Filled in the order layer, row, column; the comparison at the end walks the same order with
  // one counter. The values are copied before ReleaseMemory.
  std::vector<std::vector<double>> expected;
  for (int k = 0; k <= 2; ++k)
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) expected.push_back({continuous->Storage(k)[i][j]});
  continuous->ReleaseMemory();

  auto first = Build(2);
  runSteps(*first, 0, steps / 2);
  // Layer 0 is written as well, since read mode 1 expects a file for each layer including the
  // total.
  for (int k = 0; k <= 2; ++k) {
    first->WriteGrid(first->GridFileName(k, interzeptionsmodellklasse::kStorage),
                     const_cast<Matrix&>(first->Storage(k)), false, true);
  }
  first->ReleaseMemory();
  // Uses the same storage file names as the first model, because Section builds them from the same
  // directory.
  auto second = Build(2, 1);
  runSteps(*second, steps / 2, steps);
  std::size_t n = 0;
  for (int k = 0; k <= 2; ++k)
    for (int i = 1; i <= kRows; ++i)
      for (int j = 1; j <= kColumns; ++j) EXPECT_EQ(second->Storage(k)[i][j], expected[n++][0]);
}

TEST_F(InterceptionModelTest, FailureCodes) {
  // 17: no section.
  RegisterInputs(1);
  WriteControlFile("[other]\n0\n");
  EXPECT_EQ(ErrorCodeOf([&] { interzeptionsmodellklasse m(&log_, statistics_, 200, settings_); }), 17);
  // 17: an unreadable value names its label.
  WriteControlFile("[interception_model]\n1 switch\n60 step\nx method\n");
  // The x stands where the method number belongs, so the log has to name that label.
  EXPECT_EQ(ErrorCodeOf([&] { interzeptionsmodellklasse m(&log_, statistics_, 200, settings_); }), 17);
  EXPECT_NE(Log().find(" method for "), std::string::npos);
}

TEST_F(InterceptionModelTest, MissingPotentialTranspirationEndsWith33) {
  Grid("landuse1", 1.0);
  Grid("leaf_area_index1", 1.0);
  Grid("vegetation_coverage_degree1", 1.0);
  Grid("precipitation", 0.0);
  // All other inputs are there, so the code can only come from the missing PT; layer 0 is the one
  // reported.
  EXPECT_EQ(ErrorCodeOf([&] { Build(1); }), 33);
  EXPECT_NE(Log().find("pot_transpiration0 not found"), std::string::npos);
}

TEST_F(InterceptionModelTest, FullRegistryEndsWith12) {
  // The inputs are registered before the fillers, so the model finds them and fails for want of
  // room for its own grids. The growing count in the name keeps the fillers apart.
  RegisterInputs(1);
  while (registry_.FirstFreeRecord() < GridRegistry::kLastRecord) Grid("filler" + std::to_string(grids_.size()), 0.0);
  EXPECT_EQ(ErrorCodeOf([&] { Build(1); }), 12);
  EXPECT_NE(Log().find("no free grid left1000"), std::string::npos);
}

TEST_F(InterceptionModelTest, SwitchedOffModuleDoesNothing) {
  // The section ends after the time step, and no input grids exist: with the switch at 0 the
  // constructor must stop before it asks for either, and it registers no result grids.
  WriteControlFile("[interception_model]\n0 switch\n60 step\n");
  interzeptionsmodellklasse model(&log_, statistics_, 200, settings_);
  EXPECT_EQ(model.IsActive(), 0);
  model.RunTimeStep(ModelDate{12, 1, 6, 2020});
  EXPECT_EQ(Named("throughfall0"), nullptr);
}

}  // namespace
}  // namespace tavrin
