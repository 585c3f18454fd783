/*
 * Checks a reservoir element from its text block to its output file. The tests write the operating
 * rules first, then build the element from a block, run ReservoirStep and compare volume, release,
 * balance terms and concentrations with values worked out by hand. Rows then go through a buffer:
 * StoreReservoirRow collects them, and FlushReservoirOutput or a full buffer appends them to the
 * file whose header was written when the element was built. Faults are checked as error codes
 * together with the logged message. The last test drives the row buffer ElementRows without a
 * reservoir.
 */
#include "routing/reservoirs/reservoir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "element_fixture.h"
#include "support/temp_dir.h"

namespace tavrin::test {
namespace {

// The keys may stand in parentheses, as here, or bare, as in other blocks below.
constexpr char kBlock[] = "SP 1 (file = res.txt V0 = 1000 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 60)";
// Release V / 3600 s up to 10^5 m3.
constexpr char kLinearRule[] = "[abstraction_rule_reservoir_1]\n2\n0 0\n100000 27.7777777778\n\n\n\n";

class ReservoirTest : public ElementFixture {};

TEST_F(ReservoirTest, TheBlockIsReadInItsOrder) {
  WriteRules(kLinearRule);
  SetTracers(2);
  SP_class r = Reservoir("SP 1 file = out.txt V0 = 5e4 C0 = 1 2 3 4 5 6 7 8 9 dTmin = 30", 60.0);
  EXPECT_EQ(r.Number(), 1);
  EXPECT_EQ(r.OutputFile(), dir_.File("out.txt"));
  EXPECT_EQ(r.Volume(), 5e4);
  // Nine values must follow C0 whatever the number of tracers, but only those of the two tracers
  // are kept. Tracer n sits at index n, so State has one entry more than there are tracers.
  ASSERT_EQ(r.State().size(), 3u);
  EXPECT_EQ(r.State()[1], 1.0);
  EXPECT_EQ(r.State()[2], 2.0);
  EXPECT_EQ(r.DTmin(), 30.0);
  // Without dTmin the sub-step is a minute.
  EXPECT_EQ(Reservoir("SP 1 file = b.txt V0 = 0 C0 = 0 0 0 0 0 0 0 0 0").DTmin(), 60.0);
  // A name beginning with '/' stays as it is.
  EXPECT_EQ(Reservoir("SP 1 file = " + dir_.File("abs.txt") + " V0 = 0 C0 = 0 0 0 0 0 0 0 0 0").OutputFile(),
            dir_.File("abs.txt"));
}

TEST_F(ReservoirTest, FaultsOfTheBlockEndWithCode35NamingReservoirAndKey) {
  WriteRules(kLinearRule);
  struct Case {
    std::string block;
    const char* message;
  };
  // Order counts as well as presence: V0 in front of SP 1 is a fault of its own. dTmin may be left
  // out, but once named it needs "=" and a value above 0.
  const std::vector<Case> cases = {
      {"SP 1 V0 = 1 C0 = 0 0 0 0 0 0 0 0 0", "for reservoir 1: no \"file =\" found!"},
      {"SP 1 file = a.txt C0 = 0 0 0 0 0 0 0 0 0", "for reservoir 1: no \"V0 =\" found!"},
      {"SP 1 file = a.txt V0 = 1", "for reservoir 1: no \"C0 =\" found!"},
      {"SP 1 file = a.txt V0 = x C0 = 0 0 0 0 0 0 0 0 0", "no readable number behind \"V0 =\""},
      {"SP 1 file = a.txt V0 = 1 C0 = 0 0 0", "fewer than nine readable numbers behind \"C0 =\""},
      {"V0 = 1 SP 1 file = a.txt C0 = 0 0 0 0 0 0 0 0 0", "the key stands before the values read so far: \"V0 =\""},
      {"SP 1 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 0",
       "a sub-step above 0 s is needed behind \"dTmin =\""},
      {"SP 1 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin = -5",
       "a sub-step above 0 s is needed behind \"dTmin =\""},
      {"SP 1 file = a.txt V0 = 1 C0 = 0 0 0 0 0 0 0 0 0 dTmin", "no \"=\" behind \"dTmin =\""},
  };
  for (const Case& c : cases) {
    // Emptied for each case, otherwise a message logged by an earlier case could satisfy the
    // checks below.
    console_.str("");
    EXPECT_EQ(ErrorCodeOf([&] { Reservoir(c.block); }), 35) << c.block;
    EXPECT_TRUE(Logged(c.message)) << c.block << "\n" << Log();
    EXPECT_TRUE(Logged("for reservoir 1")) << Log();
  }
}

// The balance of one step as one table: V = max(0, V_prev - Irrig -
// Abstr_in) - E + Qin s - Qout s with Qout >= 0 cut to the water present,
// V >= 0, E >= 0; the lake terms, dV and Err stay 0.
TEST_F(ReservoirTest, EveryStepClosesTheBalance) {
  WriteRules(kLinearRule + std::string("[abstraction_rule_abstraction_2]\n2\n-1e12 0.5\n1e12 0.5\n\n\n\n\n"
                                       "[abstraction_rule_abstraction_3]\n2\n0 0\n1e5 100\n\n\n\n\n"));
  struct Case {
    const char* name;
    // v0, irrigation and abstraction are volumes in m3, the last two per step; inflow is a rate in
    // m3/s and is multiplied by the step's 3600 s.
    double v0, inflow, irrigation, abstraction;
    const char* rule;  // "linear", "greedy", "above"
    double dTmin;
    int fedRule;  // 0 none, 2 constant 0.5 m3/s, 3 greedy
  };
  const std::vector<Case> cases = {
      {"no inflow", 5e4, 0, 0, 0, "linear", 60, 0},
      {"inflow", 5e4, 4, 0, 0, "linear", 60, 0},
      {"from empty", 0, 4, 0, 0, "linear", 60, 0},
      {"irrigation", 5e4, 1, 2e4, 0, "linear", 60, 0},
      {"abstraction", 5e4, 1, 0, 1e4, "linear", 60, 0},
      {"more taken than stored", 5e3, 1, 4e3, 4e3, "linear", 60, 0},
      {"above the table", 2e5, 7, 0, 0, "linear", 60, 0},
      {"no sub-step", 5e4, 4, 0, 0, "linear", 4000, 0},
      {"fed abstraction", 5e4, 1, 0, 0, "linear", 60, 2},
      {"greedy fed abstraction", 5e3, 0.1, 0, 0, "greedy", 60, 3},
      {"negative running volume", 100, 0, 0, 0, "greedy", 60, 3},
  };
  for (const Case& c : cases) {
    // The greedy rule asks 50 m3/s at every volume in its table, that is 3000 m3 in a sub-step of
    // 60 s, so a store of 100 m3 cannot meet even the first one.
    std::string rules =
        c.rule == std::string("greedy") ? "[abstraction_rule_reservoir_1]\n2\n0 50\n1e5 50\n\n\n\n" : kLinearRule;
    WriteRules(rules +
               "[abstraction_rule_abstraction_2]\n2\n-1e12 0.5\n1e12 0.5\n\n\n\n\n"
               "[abstraction_rule_abstraction_3]\n2\n-1e12 100\n1e12 100\n\n\n\n\n");
    SP_class r = Reservoir("SP 1 file = r.txt V0 = " + std::to_string(c.v0) +
                           " C0 = 0 0 0 0 0 0 0 0 0 dTmin = " + std::to_string(c.dTmin));
    std::vector<AL_class> fed;
    if (c.fedRule != 0) {
      // The number behind AL picks the rule section of the same number, so fedRule 2 takes a
      // constant 0.5 m3/s and 3 asks for 100 m3/s.
      fed.push_back(Abstraction("AL " + std::to_string(c.fedRule) + " = intern_with_rule_from_reservoir"));
    }
    const double s = 3600.0;
    // Irrigation and direct abstraction leave before the inflow arrives and cannot push the volume
    // below 0: 5000 - 4000 - 4000 counts as 0, not -3000.
    const double before = std::max(0.0, c.v0 - c.irrigation - c.abstraction);
    r.ReservoirStep({}, {}, c.inflow, fed, 60.0, c.irrigation, c.abstraction, 2019, 1, 7, 12);
    // ResultRate is a mean over the whole step, so its product with s is the volume the fed
    // abstraction really took.
    const double e = fed.empty() ? 0.0 : fed[0].ResultRate() * s;
    SCOPED_TRACE(c.name);
    // The tolerance grows with the starting volume, to about 0.05 m3 for 50000 m3, to leave room
    // for rounding summed over 60 sub-steps.
    EXPECT_NEAR(r.Volume(), before - e + c.inflow * s - r.Release() * s, 1e-6 * (1.0 + c.v0));
    EXPECT_GE(r.Volume(), -1e-9);
    EXPECT_GE(r.Release(), 0.0);
    EXPECT_GE(e, 0.0);
    EXPECT_LE(r.Release() * s, before - e + c.inflow * s + 1e-6);
    // The abstraction term joins both kinds: the volume passed in as an argument and the volume
    // taken by the rule-fed element.
    EXPECT_DOUBLE_EQ(r.Term(routing::kAbstr), c.abstraction + e);
    EXPECT_DOUBLE_EQ(r.Term(routing::kIrrig), c.irrigation);
    EXPECT_DOUBLE_EQ(r.Term(routing::kQin), c.inflow * s);
    EXPECT_DOUBLE_EQ(r.Term(routing::kQout), r.Release() * s);
    for (routing::BalanceTerm t : {routing::kQgw, routing::kEtr, routing::kPrec, routing::kDv, routing::kErr}) {
      EXPECT_EQ(r.Term(t), 0.0);
    }
    // A sub-step of 4000 s does not fit into the step of 3600 s, so none is run and nothing is
    // released; the inflow of 4 m3/s just raises the volume to 64400 m3.
    if (c.dTmin > 3600.0) {
      EXPECT_EQ(r.Release(), 0.0);
    }
    // 200000 m3 lies above the last table argument of 100000 m3, so the release equals the inflow
    // and the volume stays as it was.
    if (c.name == std::string("above the table")) {
      EXPECT_DOUBLE_EQ(r.Release(), 7.0);
    }
    // With the store emptied to 0, the inflow of 1 m3/s is all that remains to be split between
    // storage and release: 3600 m3.
    if (c.name == std::string("more taken than stored")) {
      EXPECT_NEAR(r.Volume() + r.Release() * s, 3600.0, 1e-6);
    }
  }
}

// The first release: the rule at the start without inflow, at most V / (60 dt).
TEST_F(ReservoirTest, TheFirstReleaseIsCutToTheStoredWater) {
  WriteRules("[abstraction_rule_reservoir_1]\n2\n0 50\n1e5 50\n\n\n\n");
  SP_class r = Reservoir("SP 1 file = r.txt V0 = 3600 C0 = 0 0 0 0 0 0 0 0 0 dTmin = 60");
  r.SetInitialRelease(2019, 1, 1, 0);
  // The rule asks 50 m3/s, but 3600 m3 spread over an hour allow only 1 m3/s.
  EXPECT_DOUBLE_EQ(r.Release(), 1.0);
}

// Concentrations mix by volume; without water they become 0; a
// radioactive tracer decays by its factor per step first.
TEST_F(ReservoirTest, ConcentrationsMixByVolume) {
  // A rule that releases nothing keeps all water in the store, so the expected concentrations
  // depend on mixing and decay alone.
  WriteRules("[abstraction_rule_reservoir_1]\n2\n0 0\n1e9 0\n\n\n\n");
  SetTracers(2);
  tracers_[2].radioactive = 1;
  tracers_[2].half_time = 1.0;  // one day: after 24 hourly steps half is left
  SP_class r = Reservoir("SP 1 file = r.txt V0 = 3600 C0 = 2 8 0 0 0 0 0 0 0 dTmin = 3600");
  const std::vector<double> incoming = {4.0, 0.0};
  r.ReservoirStep({}, incoming, 1.0, {}, 60.0, 0.0, 0.0, 2019, 1, 7, 12);
  // An inflow of 1 m3/s brings 3600 m3, as much as is stored, so both waters weigh the same: (2 +
  // 4) / 2 = 3.
  EXPECT_DOUBLE_EQ(r.State()[1], 3.0);
  // Decay comes before dilution: 8 falls to about 7.77 in one hour and is then halved by the equal
  // volume of tracer-free inflow, giving about 3.89.
  EXPECT_NEAR(r.State()[2], 8.0 * std::pow(0.5, 1.0 / 24.0) / 2.0, 1e-9);
  SP_class empty = Reservoir("SP 1 file = e.txt V0 = 0 C0 = 2 8 0 0 0 0 0 0 0 dTmin = 3600");
  empty.ReservoirStep({}, incoming, 0.0, {}, 60.0, 0.0, 0.0, 2019, 1, 7, 12);
  // Neither stored water nor inflow is left to divide by, so the old concentration of 2 must not
  // survive and no NaN may appear.
  EXPECT_EQ(empty.State()[1], 0.0);
  // The arguments -1 and 1 add up to 0, which a plain weighted mean would divide by; the expected
  // 2 lies midway between 1 and 3.
  EXPECT_EQ(SP_class::MixConcentration(1, 3, -1, 1), 2.0);
}

// Three header lines, then rows of year, month, day, hour ("%2.0lf") and
// the values ("\t%lg"); W, A and every depth column 0.
TEST_F(ReservoirTest, TheOutputFileLayout) {
  WriteRules(kLinearRule);
  SP_class r = Reservoir(kBlock);
  EXPECT_EQ(std::string(routing::kReservoirHeader).size(), 268u);
  EXPECT_EQ(ReadFile(dir_.File("res.txt")),
            std::string(routing::kReservoirHeader) + "\nreservoir_1\n" + routing::kReservoirHeader + "\n");
  r.ReservoirStep({}, {}, 2.0, {}, 60.0, 100.0, 0.0, 2019, 1, 7, 12);
  r.StoreReservoirRow(2019, 1, 7, 12);
  // Storing a row leaves the file as it was: two headers of 268 characters, their two line ends
  // and the 12 characters of the name line.
  EXPECT_EQ(ReadFile(dir_.File("res.txt")).size(), 2 * 268u + 2 + 12);
  r.FlushReservoirOutput(1);
  const std::string text = ReadFile(dir_.File("res.txt"));
  // Skips the name line (12 characters) and the second header with its line end (269) to reach the
  // first data row.
  const std::string row = text.substr(text.rfind("reservoir_1\n") + 12 + 269);
  char expected[512];
  const double v = r.Volume(), q = r.Release();
  // Each flow fills three columns: volume per step, depth, and rate. The inflow thus appears as
  // 7200, 0 and 2, since 7200 m3 / 3600 s = 2 m3/s.
  std::snprintf(
      expected, sizeof expected,
      "2019\t 1\t 7\t12\t0\t0\t%lg\t7200\t0\t2\t%lg\t0\t%lg\t100\t0\t%lg\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0\t0"
      "\t0\t0\t0\t0\t0\n",
      v, q * 3600.0, q, 100.0 / 3600.0);
  EXPECT_EQ(row, expected);
  EXPECT_TRUE(Logged("flushing to disk: " + dir_.File("res.txt") + " (2097152 buffersize)"));
  EXPECT_FALSE(Logged("INFO: flushing"));
  // A flag of 0 or an empty buffer writes nothing.
  r.StoreReservoirRow(2019, 1, 7, 13);
  // A row is waiting in the buffer here, so the unchanged file shows that the flag alone holds the
  // write back.
  r.FlushReservoirOutput(0);
  EXPECT_EQ(ReadFile(dir_.File("res.txt")), text);
}

TEST_F(ReservoirTest, TracerNamesFollowTheHeaderAndTheRows) {
  WriteRules(kLinearRule);
  SetTracers(1);
  SP_class r = Reservoir("SP 1 file = t.txt V0 = 10 C0 = 5 0 0 0 0 0 0 0 0");
  const std::string header = std::string(routing::kReservoirHeader) + "\tc1_";
  EXPECT_EQ(ReadFile(dir_.File("t.txt")), header + "\nreservoir_1\n" + header + "\n");
  r.ReservoirStep({}, std::vector<double>{5.0}, 0.0, {}, 60.0, 0.0, 0.0, 2019, 1, 7, 12);
  r.StoreReservoirRow(2019, 1, 7, 12);
  r.FlushReservoirOutput(1);
  const std::string text = ReadFile(dir_.File("t.txt"));
  EXPECT_EQ(text.substr(text.size() - 3), "\t5\n");
  // The search starts before the final line end and so finds the start of the last row. Its 34
  // tabs separate 35 columns, the last one being the tracer.
  EXPECT_EQ(std::count(text.begin() + static_cast<long>(text.rfind('\n', text.size() - 2)), text.end(), '\t'), 34);
}

// The buffer flushes by itself when it is full.
TEST_F(ReservoirTest, AFullBufferIsFlushed) {
  WriteRules(kLinearRule);
  SP_class r = Reservoir(kBlock);
  EXPECT_EQ(r.RowCapacity(), 2097152u / (8u * 35u));
  // Runs once more than the capacity of 7489 rows. The extra call finds the buffer full, writes it
  // out and then stores its own row, which is why one row remains.
  for (std::size_t n = 0; n <= r.RowCapacity(); ++n) r.StoreReservoirRow(2019, 1, 1, 1);
  EXPECT_EQ(r.RowsStored(), 1u);
  const std::string text = ReadFile(dir_.File("res.txt"));
  EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 3 + r.RowCapacity());
}

TEST_F(ReservoirTest, FileFailures) {
  WriteRules(kLinearRule);
  // The output folder does not exist at set-up.
  outputDirectory_ = dir_.File("missing/");
  EXPECT_EQ(ErrorCodeOf([&] { Reservoir(kBlock); }), 37);
  EXPECT_TRUE(Logged("error opening " + dir_.File("missing/res.txt") + " for reservoir 1"));
  // The header cannot be written.
  EXPECT_EQ(ErrorCodeOf([&] { Reservoir("SP 1 file = /dev/full V0 = 0 C0 = 0 0 0 0 0 0 0 0 0"); }), 11);
  // The folder is gone before the flush.
  std::filesystem::create_directory(dir_.File("gone"));
  outputDirectory_ = dir_.File("gone/");
  SP_class r = Reservoir(kBlock);
  // A row must be stored, because a flush of an empty buffer writes nothing and would not notice
  // the missing folder.
  r.StoreReservoirRow(2019, 1, 1, 1);
  std::filesystem::remove_all(dir_.File("gone"));
  EXPECT_EQ(ErrorCodeOf([&] { r.FlushReservoirOutput(1); }), 65);
  EXPECT_TRUE(Logged("error opening reservoir file " + dir_.File("gone/res.txt")));
}

// Never raised; only its address matters, as the mark by which the test recognises its own
// handler.
extern "C" void TestSigint(int) {}

// A flush ignores SIGINT while it writes and then restores the handler,
// whether it succeeds or fails.
TEST(ElementRows, FlushFailuresAndTheSigintHandler) {
  struct sigaction mine {};
  mine.sa_handler = &TestSigint;
  struct sigaction previous {};
  sigaction(SIGINT, &mine, &previous);
  // With a null new action, sigaction only reports the current handler and changes nothing.
  const auto handler = [] {
    struct sigaction now {};
    sigaction(SIGINT, nullptr, &now);
    return now.sa_handler;
  };
  TempDir dir;
  routing::ElementRows rows;
  // Five columns: four for the date and hour, one for the value.
  rows.Size(5);
  const std::vector<double> values = {1.5};
  rows.Store(2019, 1, 2, 3, values);
  // /dev/full can be opened but refuses the data, so this fails while writing, whereas the next
  // path already fails at opening.
  EXPECT_EQ(ErrorCodeOf([&] { rows.Flush(nullptr, "/dev/full"); }), 11);
  EXPECT_EQ(handler(), &TestSigint);
  EXPECT_EQ(ErrorCodeOf([&] { rows.Flush(nullptr, dir.File("no/such/file")); }), 65);
  EXPECT_EQ(handler(), &TestSigint);
  rows.Flush(nullptr, dir.File("rows.txt"));
  EXPECT_EQ(handler(), &TestSigint);
  // Both failed flushes kept the row, and it is written exactly once now.
  EXPECT_EQ(ReadFile(dir.File("rows.txt")), "2019\t 1\t 2\t 3\t1.5\n");
  EXPECT_EQ(rows.Stored(), 0u);
  // The checks above are EXPECT and not ASSERT, so a failed one does not skip this and leave the
  // handler to later tests.
  sigaction(SIGINT, &previous, nullptr);
}

}  // namespace
}  // namespace tavrin::test
