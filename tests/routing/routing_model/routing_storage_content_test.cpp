// The routing model's section of the storage-content file: its frame, when
// it is read and written, and a warm start that continues as the
// continuous run does.

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "framework/text_numbers.h"
#include "routing/routing_model/routing_model_fixture.h"

namespace tavrin::test {
namespace {

namespace fs = std::filesystem;

constexpr char kStateFile[] = "routing.state";

ModelDate Hour(int n) { return ModelDate{n % 24, 1 + n / 24, 1, 2001}; }

// Whether two sections agree word for word, their numbers within a
// relative 1e-5 (the six digits of "%g"); the first difference otherwise.
std::string Difference(const std::string& a, const std::string& b) {
  std::istringstream x(a), y(b);
  std::string u, v;
  for (int word = 1;; ++word) {
    const bool more = static_cast<bool>(x >> u);
    if (more != static_cast<bool>(y >> v)) return "the sections differ in length at word " + std::to_string(word);
    if (!more) return "";
    double p = 0.0, q = 0.0;
    if (text::ParseWholeReal(u, p) && text::ParseWholeReal(v, q)) {
      if (std::abs(p - q) > 1e-5 * std::max(std::abs(p), std::abs(q)) + 1e-12) {
        return "word " + std::to_string(word) + ": " + u + " vs " + v;
      }
    } else if (u != v) {
      return "word " + std::to_string(word) + ": " + u + " vs " + v;
    }
  }
}

// Five subbasins of a 60 km2 model in two channels: channel 1 routes 3 and
// the group 4 & 5 into 2, channel 2 routes 2 and a constant inflow into 1.
// The reaches are short, so every delay is 0, and their storages hold
// water over several steps.
class RoutingStorageContent : public RoutingModelFixture {
 protected:
  void SetUp() override {
    SetUpSubbasins({1, 2, 3, 4, 5}, {0.3, 0.2, 0.2, 0.15, 0.15}, 60.0);
    section_.descriptions = "TG 2 A=42 F=1\nOL 3" + Reach(2.0, 10.0, 12) + "\nSUMTRIB 4&5" + Reach(1.0, 10.0, 18) +
                            "\nTG 1 A=60 F=1\nOL 2" + Reach(3.0, 10.0, 42) + "\nZL 1 =constant 2" +
                            Reach(1.5, 10.0, 5) + "\n";
  }
  // The runoff of step n [mm per step].
  static std::vector<double> Runoff(int n) {
    std::vector<double> r(6, 0.0);
    for (int i = 1; i <= 5; ++i) r[static_cast<std::size_t>(i)] = 0.4 + 0.1 * i + 0.3 * std::sin(0.9 * n + i);
    return r;
  }
  // A model with its set-up done as the application does it: the runoff
  // of the set-up, the records, the storage-content file (name, mode).
  std::unique_ptr<abflussmodellklasse> SetUpRun(const std::string& folder, int readStateMode,
                                                const std::vector<double>& setUpRunoff, int readMode) {
    fs::create_directories(dir_.Path() / folder);
    settings_.defaultOutputDirectory = dir_.File(folder) + "/";
    Write(section_);
    auto model = BuildAndSetUp(setUpRunoff, readStateMode);
    records_ = RiverExchangeRecords(5);
    model->SetRiverExchangeRecords(&records_);
    model->ReadStorageContent(kStateFile, readMode);
    model->SetInitialized(1);
    return model;
  }
  // Steps from..to; the routed discharge of subbasins 1 and 2 of each.
  std::vector<double> Steps(abflussmodellklasse& model, int from, int to, const std::vector<double>& runoff = {}) {
    std::vector<double> routed;
    for (int n = from; n <= to; ++n) {
      SetRunoff(runoff.empty() ? Runoff(n) : runoff);
      model.RunTimeStep(Hour(n));
      routed.push_back(model.RoutedValue(1));
      routed.push_back(model.RoutedValue(2));
    }
    return routed;
  }
  std::string Section(const std::string& folder) const { return ReadFile(dir_.File(folder) + "/" + kStateFile); }

  RoutingSection section_;
  RiverExchangeRecords records_{0};
};

TEST_F(RoutingStorageContent, TheModelCreatesTheFileWithItsSectionAndTheChannelRecords) {
  dir_.Write("a/routing.state", "an older file the run replaces\n");
  auto model = SetUpRun("a", 0, Runoff(0), 0);
  Steps(*model, 1, 3);
  model->ReleaseMemory();
  const std::string text = Section("a");
  EXPECT_EQ(text.rfind("[routing_model]\n2 (routing subbasin with tributaries 3\n", 0), 0u) << text;
  EXPECT_NE(text.find("\n1 (routing subbasin with tributaries 2\n"), std::string::npos);
  EXPECT_NE(text.find("0 6 (tracer/flow index and external inflow)\n"), std::string::npos);
  EXPECT_EQ(text.find("older"), std::string::npos);
  // Each record ends with two newlines, the section with one more.
  EXPECT_EQ(text.substr(text.size() - 29), "\n0 (number of reservoirs)\n\n\n\n");
}

TEST_F(RoutingStorageContent, TheReadModeAndTheFileDecideWhatIsRead) {
  auto reference = SetUpRun("ref", 0, Runoff(0), 0);
  Steps(*reference, 1, 4);
  reference->WriteStorageContent();
  fs::copy_file(dir_.File("ref/routing.state"), dir_.File(kStateFile));
  fs::create_directories(dir_.Path() / "nosection");
  dir_.Write("nosection/routing.state", "[unsatzon_model]\n1 (number of tracers)\n");
  const std::string stored = Section("ref");
  struct Case {
    const char* name;
    int mode;
    std::string input;  // the initial-state directory
    int code;
    bool reads;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"mode 0", 0, "", 0, false, ""},
      {"mode 1", 1, "", 0, true, ""},
      {"mode 2", 2, "", 0, false, ""},
      {"mode 3", 3, "", 0, true, ""},
      {"mode 4", 4, "", 0, false, ""},
      {"a negative mode", -1, "", 0, true, ""},
      {"no file", 1, "missing/", 64, false, "error opening storage content file "},
      {"no section", 1, "nosection/", 71, false, "error looking for the section routing_model in "},
  };
  for (const Case& c : cases) {
    console_.str("");
    settings_.initialStateDirectory = dir_.File("") + c.input;
    // Another set-up runoff, so that a record read shows.
    const int code = ErrorCodeOf([&] {
      auto model = SetUpRun("out", 0, Runoff(7), c.mode);
      model->WriteStorageContent();
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(Logged(c.message)) << c.name << "\n" << Log();
    if (code != 0) continue;
    EXPECT_EQ(Section("out") == stored, c.reads) << c.name;
  }
}

TEST_F(RoutingStorageContent, ARecordOfMoreSubintervalsThanTheChannelHasEndsWith71) {
  section_.tableLine = "1 10000 20 2";
  auto twice = SetUpRun("two", 0, Runoff(0), 0);
  twice->WriteStorageContent();
  fs::copy_file(dir_.File("two/routing.state"), dir_.File(kStateFile));
  section_.tableLine = "1 10000 20 1";
  EXPECT_EQ(ErrorCodeOf([&] { SetUpRun("one", 0, Runoff(0), 1); }), 71);
  EXPECT_TRUE(Logged("error reading ")) << Log();
}

TEST_F(RoutingStorageContent, WithoutANameTheSectionGoesToStorageFtzAndNothingIsRead) {
  fs::create_directories(dir_.Path() / "out");
  settings_.defaultOutputDirectory = dir_.File("out") + "/";
  settings_.initialStateDirectory = dir_.File("missing") + "/";
  Write(section_);
  auto model = BuildAndSetUp(Runoff(0));
  model->ReadStorageContent("", 1);  // would end with 64 if it read
  EXPECT_EQ(model->StorageContentPath(), dir_.File("out") + "/storage.ftz");
  model->SetInitialized(1);
  model->ReleaseMemory();
  EXPECT_EQ(ReadFile(dir_.File("out/storage.ftz")).rfind("[routing_model]\n", 0), 0u);
}

TEST_F(RoutingStorageContent, AFailedInitialisationWritesNoSectionAndAFileThatCannotBeWrittenEndsWith11) {
  auto notReady = SetUpRun("a", 0, Runoff(0), 0);
  notReady->SetInitialized(0);
  notReady->ReleaseMemory();
  EXPECT_FALSE(fs::exists(dir_.File("a/routing.state")));
  auto model = SetUpRun("b", 0, Runoff(0), 0);
  fs::remove_all(dir_.Path() / "b");
  EXPECT_EQ(ErrorCodeOf([&] { model->ReleaseMemory(); }), 11);
  EXPECT_TRUE(Logged("routing_model: cannot open the storage content file " + dir_.File("b") + "/routing.state"))
      << Log();
}

// N steps against k steps, the end of that run, a restart that reads its
// section with mode 1 and N - k steps more.
TEST_F(RoutingStorageContent, AWarmStartContinuesAsTheContinuousRun) {
  constexpr int kSteps = 12;
  constexpr int kSplit = 5;
  auto continuous = SetUpRun("continuous", 0, Runoff(0), 0);
  const std::vector<double> through = Steps(*continuous, 1, kSteps);
  continuous->ReleaseMemory();

  auto first = SetUpRun("first", 0, Runoff(0), 0);
  Steps(*first, 1, kSplit);
  first->ReleaseMemory();
  settings_.initialStateDirectory = dir_.File("first") + "/";
  // The restart's set-up runoff is another one; with delays of 0 it leaves
  // no trace.
  auto second = SetUpRun("second", 1, Runoff(40), 1);
  EXPECT_EQ(second->InitialisationPasses(), 0);
  const std::vector<double> continued = Steps(*second, kSplit + 1, kSteps);
  second->ReleaseMemory();

  ASSERT_EQ(continued.size(), through.size() - 2 * kSplit);
  for (std::size_t k = 0; k < continued.size(); ++k) {
    const double expected = through[k + 2 * kSplit];
    EXPECT_NEAR(continued[k], expected, 1e-5 * std::abs(expected)) << "value " << k;
  }
  // Without the record the restart starts from its set-up and differs.
  auto cold = SetUpRun("cold", 1, Runoff(40), 0);
  const std::vector<double> fresh = Steps(*cold, kSplit + 1, kSteps);
  EXPECT_GT(std::abs(fresh[0] - through[2 * kSplit]), 1e-3 * through[2 * kSplit]);
  const std::string end = Section("second");
  ASSERT_FALSE(end.empty());
  EXPECT_EQ(Difference(end, Section("continuous")), "");
}

// One channel whose only reach has one sub-channel and a delay that
// changes with the discharge (nsub 4). The last filled position is not
// kept in the record: a restart takes it from the delay of its set-up
// runoff, so it continues as the continuous run only when that runoff has
// the last step's delay. The split lies before a step whose delay grows,
// where the continuous run fills the gap behind the last filled position.
TEST_F(RoutingStorageContent, AfterARestartTheLastFilledPositionComesFromTheSetUpRunoff) {
  SetUpSubbasins({1, 2}, {0.5, 0.5}, 60.0);
  section_.tableLine = "1 10000 20 4";
  section_.descriptions = "TG 1 A=60 F=1\nOL 2" + Reach(0.5, 150.0, 30) + "\n";
  constexpr int kSteps = 8;
  constexpr int kSplit = 4;
  // High water up to the split, then low and high in turn.
  const auto runoff = [](int n) { return std::vector<double>{0.0, 0.0, n <= kSplit || n % 2 == 0 ? 6.0 : 0.01}; };
  const auto steps = [&](abflussmodellklasse& model, int from, int to) {
    std::vector<double> routed;
    for (int n = from; n <= to; ++n) routed.push_back(Steps(model, n, n, runoff(n))[0]);
    return routed;
  };
  auto continuous = SetUpRun("continuous", 0, runoff(0), 0);
  const routing::WaterlevelDischargeTable& table = continuous->Channel(1).Table(1);
  ASSERT_EQ(table.subchannels, 1);
  ASSERT_NE(table.delta[static_cast<std::size_t>(TableIndex(table, 0.01))],
            table.delta[static_cast<std::size_t>(TableIndex(table, 6.0))]);
  const std::vector<double> through = steps(*continuous, 1, kSteps);
  auto first = SetUpRun("first", 0, runoff(0), 0);
  steps(*first, 1, kSplit);
  first->ReleaseMemory();
  settings_.initialStateDirectory = dir_.File("first") + "/";
  struct Case {
    const char* name;
    std::vector<double> setUp;
    bool agrees;
  };
  for (const Case& c :
       {Case{"the last step's delay", runoff(kSplit), true}, Case{"another delay", runoff(kSplit + 1), false}}) {
    auto second = SetUpRun("second", 1, c.setUp, 1);
    const std::vector<double> continued = steps(*second, kSplit + 1, kSteps);
    double largest = 0.0;
    for (std::size_t k = 0; k < continued.size(); ++k) {
      const double expected = through[k + kSplit];
      largest = std::max(largest, std::abs(continued[k] - expected) / std::abs(expected));
    }
    if (c.agrees) {
      EXPECT_LE(largest, 1e-5) << c.name;
    } else {
      EXPECT_GT(largest, 1e-3) << c.name;
    }
  }
}

}  // namespace
}  // namespace tavrin::test
