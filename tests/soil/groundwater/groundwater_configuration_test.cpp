// The section, the grids and the set-up of the groundwater model.

#include <string>
#include <vector>

#include "framework/grid_error_codes.h"
#include "soil/groundwater/groundwater_fixture.h"

namespace tavrin::test {
namespace {

// Builds the groundwater model from a written section and a registry of small grids, then checks
// the resulting settings, layers, grid records, log entries or error code. The steps depend on
// their order: SetUpModel fills the basin and the registry, a case then alters single cells or
// section values, WriteSection stores the text, and Build or BuildCode reads it. Cases that build
// more than once in a test share the fixture's registry, grids and console, so these are emptied
// between builds.
class GroundwaterConfigurationTest : public GroundwaterFixture {
 protected:
  // A 3 x 4 basin with E = 300 m, D = -1.5 m and the layers' grids.
  void SetUpModel(int layers) {
    // Has to come first: it sets the row and column counts that Grid uses for every later grid,
    // and it replaces settings_ and the soil table.
    SetUpBasin(3, 4, 100.0);
    RegisterSoilGrids(300.0, -1.5);
    RegisterLayers(std::vector<AquiferLayer>(static_cast<std::size_t>(layers), AquiferLayer{}));
    // Overwrites the layer count, so a case that wants a count differing from the registered grids
    // must set it after SetUpModel.
    section_.layers = layers;
  }
  GroundwaterSection section_;
};

TEST(StartHeadFileName, InsertsOldBeforeTheExtensionOfTheFileNamePart) {
  struct Case {
    const char* heads;
    const char* start;
  };
  // Only a dot after the last slash starts an extension, and the last such dot counts: "a.b.asc"
  // is split before ".asc", while the dots in "./out/heads" and "out.v2/heads" belong to folders
  // and "_old" goes to the end.
  for (const Case& c : {Case{"h.asc", "h_old.asc"}, Case{"h", "h_old"}, Case{"a.b.asc", "a.b_old.asc"},
                        Case{"./out/heads", "./out/heads_old"}, Case{"out.v2/heads", "out.v2/heads_old"},
                        Case{"out.v2/heads.asc", "out.v2/heads_old.asc"}}) {
    EXPECT_EQ(StartHeadFileName(c.heads), c.start) << c.heads;
  }
}

TEST_F(GroundwaterConfigurationTest, ReadsTheSectionAndRegistersTheLayerGrids) {
  SetUpModel(2);
  // A factor that is not positive selects the adaptive relaxation, which is why adaptive is
  // expected to be true below.
  section_.sor = -0.5;
  section_.maxiter = 17;
  section_.headFiles = {"out/h1.asc", "h2"};
  WriteSection(section_);
  auto model = Build();
  const GroundwaterSettings& s = model->Settings();
  EXPECT_EQ(s.maxiter, 17);
  EXPECT_TRUE(s.adaptive);
  EXPECT_EQ(s.layers, 2);
  EXPECT_EQ(s.controlPointFile, dir_.File("") + "control.txt");
  EXPECT_EQ(s.files[1].startHeads, "out/h1_old.asc");
  EXPECT_EQ(s.files[2].startHeads, "h2_old");
  // Heads and start heads of both layers first, then nine grids per layer.
  const GroundwaterLayer& one = model->Layer(1);
  const GroundwaterLayer& two = model->Layer(2);
  // With the head of layer 1 at record R, the heads and start heads of both layers take R to R +
  // 3. The nine grids of layer 1 follow from R + 4 to R + 12 and those of layer 2 from R + 13 to R
  // + 21, so the upper limit of layer 2 at R + 4 + 17 is the last one.
  EXPECT_EQ(one.startHeadRecord, one.headRecord + 1);
  EXPECT_EQ(two.headRecord, one.headRecord + 2);
  EXPECT_EQ(one.previousStartHeadRecord, one.headRecord + 4);
  EXPECT_EQ(two.upperLimitRecord, one.previousStartHeadRecord + 17);
  for (const char* name :
       {"gw_head_1", "gw_head_old_2", "gw_head_old_old_1", "gw_transmissivity_x_2", "gw_transmissivity_y_1",
        "gw_flow_x_1", "gw_flow_y_2", "gw_balance1", "gw_balance2", "gw_leakage_1", "aquifer_upper_limit2"}) {
    EXPECT_NE(Named(name), nullptr) << name;
  }
  // Both previous-start and sweep head carry one name; a lookup finds the first.
  EXPECT_EQ(registry_[one.sweepHeadRecord].internalName, "gw_head_old_old_1");
  EXPECT_EQ(Named("gw_head_old_old_1"), &model->Layer(1).previousStartHead);
  EXPECT_EQ(registry_[one.headRecord].fileName, "out/h1.asc");
  EXPECT_EQ(registry_[one.flowXRecord].fileName, "qx_1.asc");
  EXPECT_NE(Log().find("file gwflow, compiled at "), std::string::npos);
}

TEST_F(GroundwaterConfigurationTest, SetsUpHeadsThicknessesAndUpperLimits) {
  // Must precede SetUpModel, which copies the depth into the soil table as two soil layers of 0.6
  // m each.
  soilDepth_ = 1.2;
  SetUpModel(2);
  (*soilTypes_)[2][3] = kNodata;  // layer 1 has no thickness without a soil type
  (*distance_)[1][1] = -0.0005;   // the table at the surface: raised by the silting-up storage
  // The storage is given in millimetres: 40 raises the head of the cell at the surface by 0.040 m,
  // to 300.0395 m.
  Grid("SurfStorSiltingUp", 40.0);
  WriteSection(section_);
  auto model = Build();
  const GroundwaterLayer& one = model->Layer(1);
  const GroundwaterLayer& two = model->Layer(2);
  // The thickness of layer 1 is the depth of the soil profile, not the 10 m of its aquifer grid;
  // the top of layer 2 therefore lies at 300 - 1.2 = 298.8 m.
  EXPECT_DOUBLE_EQ((*one.thickness)[1][2], 1.2);
  EXPECT_EQ((*one.thickness)[2][3], kNodata);
  EXPECT_DOUBLE_EQ(one.head[1][2], 298.5);
  EXPECT_DOUBLE_EQ(two.head[1][2], 298.5);
  EXPECT_DOUBLE_EQ(one.startHead[3][4], 298.5);
  EXPECT_DOUBLE_EQ(one.head[1][1], 300.0 - 0.0005 + 0.040);
  EXPECT_DOUBLE_EQ(one.upperLimit[1][2], 300.0);
  EXPECT_DOUBLE_EQ(two.upperLimit[1][2], 298.8);
  EXPECT_DOUBLE_EQ(two.transmissivityX[1][2], (10.0 - 1.5) * 1e-4);
}

TEST_F(GroundwaterConfigurationTest, RaisesTheHeadByThePondWhereTheFlagAsksForIt) {
  SetUpModel(1);
  Grid("ponding_storage", 25.0);
  (*distance_)[2][2] = 0.0;
  section_.pondLine = "1 Use-Pond-Flag\n";
  WriteSection(section_);
  auto model = Build();
  EXPECT_TRUE(model->PondPresent());
  // The pond covers the whole grid with 25 mm, but only the cell whose table reaches the surface
  // gains it: 300 + 0.025 m here, against 300 - 1.5 m in the neighbouring cell.
  EXPECT_DOUBLE_EQ(model->Layer(1).head[2][2], 300.025);
  EXPECT_DOUBLE_EQ(model->Layer(1).head[2][1], 298.5);
  EXPECT_TRUE(
      Logged("INFO: in modul groundwater_flow: Use-Pond-Flag is 1\n POND-Grid was found --> PONDs will be "
             "used in GW-Model"));
}

// The first character of the line after the control-point file decides.
TEST_F(GroundwaterConfigurationTest, PondFlagLineIsDecidedByItsFirstCharacter) {
  struct Case {
    const char* line;
    int flag;
    const char* logged;
  };
  for (const Case& c :
       {Case{"1\n", 1, "Use-Pond-Flag is 1\n POND-Grid was not found --> no PONDs will be used in GW-Model"},
        Case{"0 pond\n", 0, "Use-Pond-Flag is 0; --> no PONDs will be used in GW-Model"},
        Case{"", 0, "no POND-Grid will be used because Use-Pond-Flag is not present"}}) {
    // Without this reset the grids would be registered a second time and lookups would still find
    // the old ones, and a message of an earlier pass could satisfy the check of this one. The
    // model of the earlier pass is already destroyed, as it lives inside the loop body.
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    SetUpModel(1);
    section_.pondLine = c.line;
    WriteSection(section_);
    auto model = Build();
    EXPECT_EQ(model->Settings().pondFlag, c.flag) << c.line;
    // Shows that the reader stays in step with the lines: a present flag line is consumed, and an
    // absent one does not cost layer 1 its head file name.
    EXPECT_EQ(model->Settings().files[1].heads, "heads_1.asc") << c.line;
    EXPECT_TRUE(Logged(std::string("INFO: in modul groundwater_flow: ") + c.logged)) << Log();
  }
}

// A line that starts with a blank is no pond flag: it is the first layer line.
TEST_F(GroundwaterConfigurationTest, LineStartingWithABlankIsTheHeadFileOfLayerOne) {
  SetUpModel(1);
  section_.pondLine = "";
  section_.headFiles = {" 1heads.asc"};
  WriteSection(section_);
  auto model = Build();
  EXPECT_EQ(model->Settings().files[1].heads, "1heads.asc");
  EXPECT_EQ(model->Settings().pondFlag, 0);
}

// The fixture registers leakage grids only between layers, and a required grid that is absent ends
// the set-up with an error. That Build succeeds here shows that the grid is not asked for.
TEST_F(GroundwaterConfigurationTest, OneLayerReadsNoLeakageGrid) {
  SetUpModel(1);  // registers no gw_kolmation_1
  WriteSection(section_);
  auto model = Build();
  EXPECT_EQ(model->Layer(1).leakageCoefficient, nullptr);
}

TEST_F(GroundwaterConfigurationTest, SpinUpKeepsTheModelInactiveWithoutAMessage) {
  SetUpModel(1);
  // Set after SetUpModel, because SetUpBasin replaces the whole of settings_.
  settings_.spinUp = 1;
  WriteSection(section_);
  const std::string before = Log();
  auto model = Build();
  EXPECT_EQ(model->IsActive(), 0);
  EXPECT_EQ(Log().find("gwflow"), std::string::npos);
  model->RunTimeStep(date_);  // returns at once
}

TEST_F(GroundwaterConfigurationTest, ReadsTheHeadsWithGridReadParameterOne) {
  SetUpModel(1);
  section_.gridRead = 1;
  WriteSection(section_);
  // No head file has been written yet, so the same section that builds further down ends here with
  // the open error.
  EXPECT_EQ(BuildCode(), error_code::kGridOpen);
  const std::string header = "ncols 4\nnrows 3\nxllcorner 0\nyllcorner 0\ncellsize 100\nNODATA_value -9999\n";
  dir_.Write("heads_1.asc", header + "1 2 3 4\n5 6 7 8\n9 10 11 12\n");
  dir_.Write("heads_1_old.asc", header + "0 0 0 0\n0 0 0 0\n0 0 0 7\n");
  registry_ = GridRegistry{};
  grids_.clear();
  SetUpModel(1);
  section_.gridRead = 1;
  section_.headFiles = {dir_.File("heads_1.asc")};
  WriteSection(section_);
  auto model = Build();
  // The two files differ at both probed cells, so an exchange of them would show: the head file
  // holds 7 in row 2, column 3 and 12 in the last cell, the start-head file 0 and 7.
  EXPECT_DOUBLE_EQ(model->Layer(1).head[2][3], 7.0);
  EXPECT_DOUBLE_EQ(model->Layer(1).startHead[3][4], 7.0);
}

// Each failure of the set-up with its code and message.
TEST_F(GroundwaterConfigurationTest, EndsWithTheCodeAndMessageOfEachFailure) {
  struct Case {
    const char* what;
    // Runs between SetUpModel and WriteSection, so it can change both the section and the grids
    // already registered.
    std::function<void(GroundwaterSection&, GridRegistry&)> arrange;
    int code;
    const char* message;
    int layers = 1;
  };
  // Three entries rely on details of the set-up. In "value" the pond line also carries a head file
  // name and an "x" where the write code is expected. In "grid" the last registered record is
  // renamed, which for one layer is gw_boundary_fix_q_1. In "registry" naming a record makes it
  // count as used, so the loop moves on until the last record is reached.
  const std::vector<Case> cases = {
      {"control row", [](GroundwaterSection& s, GridRegistry&) { s.controlRow = 4, s.controlColumn = 1; }, 8,
       "FATAL: in modul groundwater_flow\nrow index (4) for output-cell must be between 1 and 3 \n"},
      {"control column", [](GroundwaterSection& s, GridRegistry&) { s.controlRow = 2, s.controlColumn = 5; }, 9,
       "FATAL: in modul groundwater_flow:\ncolumn index (5) for output-cell must be between 1 and 4 \nall other "
       "cells in this row are nodata!\n"},
      {"value", [](GroundwaterSection& s, GridRegistry&) { s.pondLine = "0\nheads.asc\nx\n"; }, 17,
       "Writegrid (hydraulic heads) in "},
      {"layers", [](GroundwaterSection& s, GridRegistry&) { s.layers = 0; }, 17, "number of layers in "},
      {"layers beyond the registry",
       [](GroundwaterSection& s, GridRegistry&) {
         s.layers = 2147483647;
         // Limits the text to the lines of one layer; otherwise Text would try to write lines for
         // 2147483647 layers.
         s.writtenLayers = 1;
       },
       17, "groundwater_flow: the registry holds the grids of at most 58 layers (here 2147483647)"},
      {"alpha beyond 1", [](GroundwaterSection& s, GridRegistry&) { s.alpha = 1e308; }, 17,
       "groundwater_flow: alpha must lie within 0 and 1 (here 1e+308)"},
      {"negative alpha", [](GroundwaterSection& s, GridRegistry&) { s.alpha = -0.5; }, 17, "alpha in "},
      {"relaxation factor 2.5", [](GroundwaterSection& s, GridRegistry&) { s.sor = 2.5; }, 17,
       "groundwater_flow: a fixed sor-parameter must lie below 2 (here 2.5)"},
      {"relaxation factor 2", [](GroundwaterSection& s, GridRegistry&) { s.sor = 2.0; }, 17, "sor-parameter in "},
      // Accepted: the ends of the time weight, a factor just below 2, the adaptive factor.
      {"alpha 0", [](GroundwaterSection& s, GridRegistry&) { s.alpha = 0.0; }, 0, ""},
      {"relaxation factor 1.99", [](GroundwaterSection& s, GridRegistry&) { s.sor = 1.99; }, 0, ""},
      {"adaptive factor", [](GroundwaterSection& s, GridRegistry&) { s.sor = -1.0; }, 0, ""},
      // Grids of the deeper layers that would overflow the transmissivities and leakage.
      {"aquifer thickness 1e308",
       [](GroundwaterSection&, GridRegistry& r) { (*NamedTestGrid(r, "aquifer_thickness_2"))[2][3] = 1e308; }, 22,
       "FATAL: error in the grid aquifer_thickness_2 for groundwater_flow: an aquifer thickness must lie within 0 and "
       "10000 m, read 1e+308 in row 2, col 3",
       2},
      {"leakage 1e308",
       [](GroundwaterSection&, GridRegistry& r) { (*NamedTestGrid(r, "gw_kolmation_1"))[1][2] = 1e308; }, 22,
       "a leakage coefficient must lie within 0 and 1 1/s, read 1e+308 in row 1, col 2", 2},
      {"the text's leakage and a 10000 m aquifer",
       [](GroundwaterSection&, GridRegistry& r) {
         (*NamedTestGrid(r, "aquifer_thickness_2"))[2][3] = 10000.0;
         (*NamedTestGrid(r, "gw_kolmation_1"))[1][2] = 1e-4;
       },
       0, "", 2},
      {"grid", [](GroundwaterSection&, GridRegistry& r) { r[r.FirstFreeRecord() - 1].internalName = "gone"; }, 33,
       "gw_boundary_fix_q_1 not found in memory"},
      {"registry",
       [](GroundwaterSection&, GridRegistry& r) {
         while (r.FirstFreeRecord() < GridRegistry::kLastRecord) r[r.FirstFreeRecord()].internalName = "full";
       },
       12, "FATAL: no free grid (gridmaxanzahl must be larger than 1000)!\n"},
      {"control-point file",
       [](GroundwaterSection& s, GridRegistry&) {
         // The control cell must lie in the grid for the file to be opened at all; the folder does
         // not exist, so opening it fails.
         s.controlRow = 1, s.controlColumn = 1, s.controlFile = "missing/dir/c.txt";
       },
       62, "FATAL: error opening file for gw-fluxes (single point) \n-> check disk space or user rights\n"},
  };
  for (const Case& c : cases) {
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    section_ = GroundwaterSection{};
    SetUpModel(c.layers);
    c.arrange(section_, registry_);
    WriteSection(section_);
    EXPECT_EQ(BuildCode(), c.code) << c.what;
    // An accepted case has an empty message, which is found in any log, so there only the code 0
    // is decisive.
    EXPECT_TRUE(Logged(c.message)) << c.what << "\n" << Log();
  }
}

TEST_F(GroundwaterConfigurationTest, ChecksItsPartOfTheLakeSection) {
  struct Case {
    const char* lake;
    const char* pond;
    bool pondGrid;
    int code;
    const char* message;
  };
  // The lake grid is present in all five cases. With the lake switch at 1 the pond flag must be
  // set, a pond grid must exist and the initialization method must be valid: 3 is refused and 2
  // accepted. With the switch at 0 neither flag nor pond grid is needed.
  for (const Case& c : {
           Case{"1 flow control parameter for\n1 initialization method for\n", "0\n", true, 214,
                "pond_use must be set in groundwater_flow\nfor using the [lake_model]"},
           Case{"1 flow control parameter for\n1 initialization method for\n", "1\n", false, 28,
                "\nLAKE-grid was found, but no POND-Grid. For using lakes,\nboth grids must be present."},
           Case{"1 flow control parameter for\n3 initialization method for\n", "1\n", true, 214,
                "Lake initialization method (3) not valid.\n"},
           Case{"1 flow control parameter for\n2 initialization method for\n", "1\n", true, 0, ""},
           Case{"0 flow control parameter for\n", "0\n", false, 0, ""},
       }) {
    registry_ = GridRegistry{};
    grids_.clear();
    console_.str("");
    section_ = GroundwaterSection{};
    SetUpModel(1);
    Grid("lake_codes", 1.0);
    if (c.pondGrid) Grid("ponding_storage", 0.0);
    section_.pondLine = c.pond;
    WriteSection(section_, std::string("[lake_model]\n") + c.lake);
    EXPECT_EQ(BuildCode(), c.code) << c.lake << c.pond;
    EXPECT_TRUE(Logged(c.message)) << Log();
  }
  registry_ = GridRegistry{};
  grids_.clear();
  console_.str("");
  // This last build has neither a lake grid nor a [lake_model] section; section_ still holds the
  // pond flag 0 of the last case.
  SetUpModel(1);
  WriteSection(section_);
  EXPECT_EQ(BuildCode(), 0);
  EXPECT_TRUE(
      Logged("INFO: no LAKE-grid was found in groundwater_flow\nLake modelling is switched off for "
             "groundwater_flow.\n"));
}

}  // namespace
}  // namespace tavrin::test
