// The [unsatzon_model] section of the storage-content file: the runoff on
// its way through the flow-time zones and the linear storages survives a
// warm start to six significant digits, and a section that does not fit
// the run stops it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "soil/unsaturated_zone/soil_storage_section.h"
#include "soil/unsaturated_zone/unsaturated_zone_fixture.h"
#include "support/error_code.h"

namespace tavrin::test {
namespace {

using soil::SubbasinParameters;

// Zones of T substances for subbasins with the zone counts (element 0 unused).
FlowTimeZones EmptyZones(int tracers, const std::vector<int>& maxzeit) {
  FlowTimeZones z;
  z.maxzeit = maxzeit;
  // Index 0 is the water and 1 to tracers are the tracers, so with tracers = 2 each outer vector
  // gets three elements.
  const std::size_t substances = static_cast<std::size_t>(tracers) + 1;
  z.zoneFZT_QD.assign(substances, {});
  z.zoneFZT_QI.assign(substances, {});
  z.QDd.assign(substances, std::vector<double>(maxzeit.size(), 0.0));
  z.QIi.assign(substances, std::vector<double>(maxzeit.size(), 0.0));
  for (std::size_t s = 0; s < substances; ++s) {
    // Element 0 of maxzeit is walked too: its count 0 gives a one-element array that only holds
    // the place, so that index j in the inner vectors stays the subbasin number.
    for (int count : maxzeit) {
      // One element more than the count because zones are numbered from 1; a subbasin with 3 zones
      // gets indices 0 to 3.
      z.zoneFZT_QD[s].push_back(FlowTimeZoneArray(static_cast<std::size_t>(count) + 1));
      z.zoneFZT_QI[s].push_back(FlowTimeZoneArray(static_cast<std::size_t>(count) + 1));
    }
  }
  return z;
}

// Every field a value of its own with more digits than the file keeps.
FlowTimeZones FilledZones(int tracers, const std::vector<int>& maxzeit) {
  FlowTimeZones z = EmptyZones(tracers, maxzeit);
  double v = 0.1234567891;
  // Each call multiplies by 1.7 and adds a positive term, so the values are positive and strictly
  // rising: the first is about 0.240975307, which "%g" cuts to 0.240975. Positive amounts matter
  // because the reader stops at a negative one, and distinct values reveal swapped fields or
  // lines.
  auto next = [&v] { return v = v * 1.7 + 0.0310987654; };
  for (int s = 0; s <= tracers; ++s) {
    for (std::size_t j = 1; j < maxzeit.size(); ++j) {
      // Per zone the QD record is filled before the QI record. The braced list in the record
      // evaluates its calls from left to right, so the same arguments give the same numbers each
      // time.
      for (auto* arrays : {&z.zoneFZT_QD, &z.zoneFZT_QI}) {
        for (std::size_t k = 1; k < (*arrays)[s][j].size(); ++k) {
          (*arrays)[s][j][k] = FlowTimeZoneRecord{next(), next(), static_cast<double>(k), next(), next()};
        }
      }
      z.QDd[s][j] = next();
      z.QIi[s][j] = next();
    }
  }
  return z;
}

// Two subbasins, codes 3 and 7.
SubbasinParameters Parameters() {
  SubbasinParameters p;
  // Element 0 is a placeholder here and in the vectors below; subbasin 1 has code 3 and subbasin 2
  // has code 7.
  p.codes = {0, 3, 7};
  p.kelsqd = RetentionConstants(2);
  p.kelsqi = RetentionConstants(2);
  p.kelsqd.minutes = {0.0, 120.0, 0.06};
  p.kelsqi.minutes = {0.0, 600.0, 1440.0};
  p.flussdichte = {0.0, 0.4, 0.5};
  p.kelsqlat = {0.0, 0.02, 0.0};
  p.Q0 = {0.0, 1.5, 2.5};
  p.SR_Anteil = {0.0, 0.1, 0.0};
  return p;
}

// Within the six significant digits of "%g".
void ExpectSixDigits(double restored, double original, const std::string& what) {
  // The bound is relative because the filled values span many powers of ten. Rounding to six
  // digits loses the most, relative to the value, just above a power of ten: 1.000005 may be off
  // by 5e-6. An original of 0 leaves no tolerance, so the restored value must then be exactly 0.
  EXPECT_NEAR(restored, original, 5e-6 * std::fabs(original)) << what;
}

// Compares the fields one by one, starting at subbasin 1 and zone 1. The loops take their bounds
// from the original alone, so the restored zones must have at least the same shape or the indexing
// runs past their ends.
void ExpectSameZones(const FlowTimeZones& restored, const FlowTimeZones& original) {
  for (std::size_t s = 0; s < original.zoneFZT_QD.size(); ++s) {
    for (std::size_t j = 1; j < original.maxzeit.size(); ++j) {
      const std::string at = "[" + std::to_string(s) + "][" + std::to_string(j) + "]";
      for (const auto& [read, written] : {std::pair{&restored.zoneFZT_QD, &original.zoneFZT_QD},
                                          std::pair{&restored.zoneFZT_QI, &original.zoneFZT_QI}}) {
        for (std::size_t k = 1; k < (*written)[s][j].size(); ++k) {
          const FlowTimeZoneRecord& a = (*read)[s][j][k];
          const FlowTimeZoneRecord& b = (*written)[s][j][k];
          ExpectSixDigits(a.n, b.n, "n" + at);
          ExpectSixDigits(a.sx, b.sx, "sx" + at);
          // Compared exactly: the test data holds small whole numbers here, which "%g" writes
          // without loss.
          EXPECT_EQ(a.zonenwert, b.zonenwert) << at;
          ExpectSixDigits(a.rel, b.rel, "rel" + at);
          ExpectSixDigits(a.RelCellSum, b.RelCellSum, "RelCellSum" + at);
        }
      }
      ExpectSixDigits(restored.QDd[s][j], original.QDd[s][j], "QDd" + at);
      ExpectSixDigits(restored.QIi[s][j], original.QIi[s][j], "QIi" + at);
    }
  }
}

TEST(SoilStorageSection, TheLinesOfTheSectionInTheirFormats) {
  // Subbasin 1 has two zones and subbasin 2 has one, so the text shows both the repeat per zone
  // and the change of subbasin. All that is not set below stays 0 and must appear as plain "0".
  FlowTimeZones zones = EmptyZones(0, {0, 2, 1});
  zones.zoneFZT_QD[0][1][1] = FlowTimeZoneRecord{2, 0.125, 1, 0.5, 4};
  zones.zoneFZT_QI[0][1][2] = FlowTimeZoneRecord{1, 3.5e-7, 2, 0.5, 2};
  // The seventh digit must be rounded away, giving 6.32121; the next value checks that a very
  // small amount is written with an exponent and not as 0.
  zones.QDd[0][1] = 6.3212056;
  zones.QIi[0][2] = 1e-20;
  // The order is the contract with the reader: parameters, number of tracers, then per substance
  // each subbasin's zone head, its QD and QI lines in turn for each zone, and last its QDd and
  // QIi. An empty line closes the section.
  const std::string expected =
      "[unsatzon_model]\n"
      "2 (number of subasins)\n"
      "3\t7\t(code)\n"
      "120 0.06 (kelsqd in min)\n"
      "600 1440 (kelsqi in min)\n"
      "0.4 0.5 (drainage density)\n"
      "0.02 0 (inverse recession constant for baseflow [needed when using no groundwater model])\n"
      "1.5 2.5 (max. baseflow [needed when using no groundwater model])\n"
      "0.1 0 (surface runoff fraction of snowmelt)\n"
      "0 (number of tracers)\n"
      "0 (0=runoff, 1...9 = tracers)\n"
      "1 2 (zone 1 and maxzeit)\n"
      "2 0.125 1 0.5 4 (zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "0 0 0 0 0 (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "0 0 0 0 0 (zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "1 3.5e-07 2 0.5 2 (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "6.32121 (QDd[0][1])\n"
      "0 (QIi[0][1])\n"
      "2 1 (zone 2 and maxzeit)\n"
      "0 0 0 0 0 (zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "0 0 0 0 0 (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)\n"
      "0 (QDd[0][2])\n"
      "1e-20 (QIi[0][2])\n"
      "\n";
  EXPECT_EQ(soil::StorageSectionText(Parameters(), zones), expected);
}

// Two substances besides water, after the section of another module.
TEST(SoilStorageSection, FilledZonesSurviveTheRoundTripToSixDigits) {
  const FlowTimeZones original = FilledZones(2, {0, 3, 1});
  // Foreign sections on both sides: the reader has to find its own head in the middle of the text
  // and must not be disturbed by what follows.
  const std::string text = "[routing_model]\n1 (number of channels)\n\n" +
                           soil::StorageSectionText(Parameters(), original) + "[SurfaceRoutingModel]\n";
  // The target needs the shape of the original beforehand, because the reader checks the stored
  // maxzeit against it and reports a difference as a mismatch.
  FlowTimeZones restored = EmptyZones(2, {0, 3, 1});
  const soil::StorageSectionResult result = soil::ReadStorageSection(text, Parameters(), restored);
  ASSERT_EQ(result.search, soil::SectionSearch::kFound);
  // The label is only read when the assertion fails, which is just when a mismatch exists to be
  // read.
  ASSERT_FALSE(result.mismatch) << result.mismatch->label;
  ExpectSameZones(restored, original);
  EXPECT_NE(restored.QDd[2][1], original.QDd[2][1]) << "the file keeps six digits, not the full value";
}

TEST(SoilStorageSection, TheRelativeToleranceAndItsRuleForAStoredZero) {
  // The limit lies near 1e-5 of the stored value: 0.0011 / 120 is about 9.2e-6 and passes, 0.0013
  // / 120 is about 1.08e-5 and differs, in either direction. The negative pair shows that
  // magnitudes count. A stored 0 gives no scale, so even a control value of 1e-12 differs from it.
  const struct {
    double stored, control;
    bool differs;
  } cases[] = {{120.0, 120.0, false}, {120.0, 120.0011, false}, {120.0, 120.0013, true}, {120.0, 119.9987, true},
               {0.0, 0.0, false},     {0.0, 1e-12, true},       {-2.0, -2.00001, false}, {1e-30, 0.0, true}};
  for (const auto& c : cases) {
    EXPECT_EQ(soil::StorageValueDiffers(c.stored, c.control), c.differs) << c.stored << " " << c.control;
  }
}

// The whole first line that holds the marker, its line end excluded.
std::string LineWith(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  // The text returned here does not occur in the section, so a missing marker shows up as a failed
  // search in Replaced.
  if (at == std::string::npos) return "(no line with " + marker + ")";
  // On the first line rfind finds no line end and returns npos; adding 1 wraps it to 0, the start
  // of the text.
  const std::size_t begin = text.rfind('\n', at) + 1;
  return text.substr(begin, text.find('\n', at) - begin);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
  // returns a string. Only the first occurrence is replaced.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One edit per check; the mismatch names the label, the control file's
// value and what the file holds.
TEST(SoilStorageSection, EveryKindOfMismatchIsNamed) {
  const std::string text = soil::StorageSectionText(Parameters(), FilledZones(1, {0, 2, 1}));
  // For a single value, stored is the token found in its place: with "600 (kelsqi" the second
  // constant is missing and the reader takes "(kelsqi" for it. For zone records and storages,
  // control is the number of fields wanted and stored the number read: "1 2 nan 4 5" stops at nan,
  // giving 5 against "2". Neither nan nor inf counts as a number.
  const struct {
    std::string from, to;
    const char* label;
    double control;
    const char* stored;
  } cases[] = {
      {"2 (number of subasins)", "3 (number of subasins)", "number of subbasins", 2, "3"},
      {"3\t7\t(code)", "3\t8\t(code)", "subbasin code", 7, "8"},
      {"120 0.06 (kelsqd", "121 0.06 (kelsqd", "m", 120, "121"},
      {"120 0.06 (kelsqd", "120 nan (kelsqd", "m", 0.06, "nan"},
      {"600 1440 (kelsqi", "600 (kelsqi", "kelsqi", 1440, "(kelsqi"},
      {"0.4 0.5 (drainage", "0.4 0.6 (drainage", "flussdichte", 0.5, "0.6"},
      {"0.02 0 (inverse", "0.02 0.001 (inverse", "kelsqlat", 0, "0.001"},
      {"1.5 2.5 (max.", "1.6 2.5 (max.", "Q0", 1.5, "1.6"},
      {"0.1 0 (surface", "0.2 0 (surface", "SR_Anteil", 0.1, "0.2"},
      {"1 (number of tracers)", "2 (number of tracers)", "number of tracers", 1, "2"},
      {"1 (0=runoff", "2 (0=runoff", "actual tracers(0=runoff)", 1, "2"},
      {"2 1 (zone 2", "1 1 (zone 2", "actual zone", 2, "1"},
      {"1 2 (zone 1", "1 3 (zone 1", "maxzeit of actual subbasin", 2, "3"},
      {LineWith(text, "(zoneFZT_QI"), "1 2 nan 4 5 (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)",
       "number of fields for zonal statistics QI", 5, "2"},
      {LineWith(text, "(zoneFZT_QD"), "1 2 3 4", "number of fields for zonal statistics QD", 5, "4"},
      {LineWith(text, "(QDd[0][1])"), "x (QDd[0][1])", "number of fields for QDd", 1, "0"},
      {LineWith(text, "(QIi[1][2])"), "inf (QIi[1][2])", "number of fields for QIi", 1, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from + " -> " + c.to);
    const std::string edited = Replaced(text, c.from, c.to);
    // New zones per case, so that nothing read in one case can carry over into the next.
    FlowTimeZones zones = EmptyZones(1, {0, 2, 1});
    const soil::StorageSectionResult result = soil::ReadStorageSection(edited, Parameters(), zones);
    // Must hold before the lines below look into the mismatch; a failure here ends the whole test,
    // not just this case.
    ASSERT_TRUE(result.mismatch);
    EXPECT_EQ(result.mismatch->label, c.label);
    EXPECT_EQ(result.mismatch->control, c.control);
    EXPECT_EQ(result.mismatch->stored, c.stored);
  }
}

// What a zone or a storage still holds of a substance is never below 0:
// the reading stops at the first negative amount, naming its line; the
// water's records are left to the mismatch rules.
TEST(SoilStorageSection, ANegativeSubstanceAmountStopsAtItsLine) {
  const std::string text = "[routing_model]\n\n" + soil::StorageSectionText(Parameters(), FilledZones(1, {0, 2, 1}));
  // The zone lines bear the same labels for water and tracer, so the search for them has to start
  // at the tracer's head. The QDd and QIi labels carry the substance index and can be searched
  // from the start.
  const std::size_t tracer = text.find("1 (0=runoff");
  // The line of the marker's first occurrence after the tracer's head: its text and number.
  auto lineAfter = [&](const std::string& marker, std::size_t from) {
    const std::size_t at = text.find(marker, from);
    const std::size_t begin = text.rfind('\n', at) + 1;
    const int number = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(begin), '\n')) + 1;
    return std::pair{text.substr(begin, text.find('\n', at) - begin), number};
  };
  const struct {
    std::string marker;
    std::size_t from;
    std::string to;
    const char* what;  // null: read without a failure
    double value;
  } cases[] = {
      {"(zoneFZT_QD", tracer, "1 -2 1 0.5 3 (zoneFZT_QD.n/.sx/.zonenwert/.rel/.RelCellSum)",
       "zoneFZT_QD.sx of tracer 1", -2},
      {"(zoneFZT_QI", tracer, "1 -1e-09 1 0.5 3 (zoneFZT_QI.n/.sx/.zonenwert/.rel/.RelCellSum)",
       "zoneFZT_QI.sx of tracer 1", -1e-9},
      {"(QDd[1][2])", 0, "-0.5 (QDd[1][2])", "QDd of tracer 1", -0.5},
      {"(QIi[1][1])", 0, "-3 (QIi[1][1])", "QIi of tracer 1", -3},
      {"(QIi[1][1])", 0, "0 (QIi[1][1])", nullptr, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to);
    const auto [line, number] = lineAfter(c.marker, c.from);
    FlowTimeZones zones = EmptyZones(1, {0, 2, 1});
    // Replacing the first occurrence of the line hits the intended one because FilledZones repeats
    // no value, so no two record lines are alike.
    const soil::StorageSectionResult result = soil::ReadStorageSection(Replaced(text, line, c.to), Parameters(), zones);
    // A negative amount is reported apart from the mismatches, so only one of the two results may
    // be set. No tolerance applies: -1e-09 is refused, while exactly 0 is accepted.
    EXPECT_FALSE(result.mismatch);
    if (c.what == nullptr) {
      EXPECT_FALSE(result.negative);
      continue;
    }
    ASSERT_TRUE(result.negative);
    EXPECT_EQ(result.negative->line, number);
    EXPECT_EQ(result.negative->what, c.what);
    EXPECT_EQ(result.negative->value, c.value);
  }
}

TEST(SoilStorageSection, ASectionThatEndsEarlyOrIsMissing) {
  const std::string text = soil::StorageSectionText(Parameters(), FilledZones(0, {0, 2, 1}));
  FlowTimeZones zones = EmptyZones(0, {0, 2, 1});
  // Start of the last QI record, the one of subbasin 2. The text cut there ends with the complete
  // QD line before it, so the reader wants five more fields and finds none, hence the stored "0"
  // below.
  const std::size_t lastRecord = text.rfind('\n', text.rfind("(zoneFZT_QI")) + 1;
  const soil::StorageSectionResult cut = soil::ReadStorageSection(text.substr(0, lastRecord), Parameters(), zones);
  ASSERT_TRUE(cut.mismatch);
  EXPECT_EQ(cut.mismatch->label, "number of fields for zonal statistics QI");
  EXPECT_EQ(cut.mismatch->stored, "0");
  // A missing head is a search result of its own and not a mismatch, which lets the module log a
  // different message for it.
  EXPECT_EQ(soil::ReadStorageSection("[routing_model]\n3\n", Parameters(), zones).search,
            soil::SectionSearch::kNotFound);
}

// The module: the section written at the end of one run and read by the
// tracer link of the next, which starts from grids (readgrid 1).
class UnsatzonStorageContentTest : public UnsaturatedZoneFixture {
 protected:
  void SetUp() override {
    SetUpSoilBasin(2, 2, {3, 7});
    // These are the state grids for a warm start. The storage file is not among them, so a warm
    // link fails with code 64 until a test writes one.
    WriteStateFiles(0.3, 4.0);
  }
  std::unique_ptr<unsatzonmodellklasse> BuildWarm() {
    // The setting stays in the fixture, so a later Build() in the same test is warm as well. The
    // tests here use such later objects only to write a file or to hold expected values, without
    // linking them.
    section_[kReadGridLine] = "1";
    return Build();
  }
  // One zone per subbasin, as without a flow-time grid.
  static void FillOneZoneEach(unsatzonmodellklasse& uz, double value) {
    FlowTimeZones& z = uz.Zones();
    // Replaces the zones as a whole with water only and one zone for each of the two subbasins.
    // Writer and reader must both be filled this way, or number of tracers and maxzeit would not
    // agree.
    z = EmptyZones(0, {0, 1, 1});
    for (std::size_t j = 1; j <= 2; ++j) {
      // The QD amount grows with the subbasin number, so records exchanged between subbasins would
      // be noticed; the other amounts are alike in both.
      z.zoneFZT_QD[0][j][1] = FlowTimeZoneRecord{1, value * static_cast<double>(j), 1, 1, 2};
      z.zoneFZT_QI[0][j][1] = FlowTimeZoneRecord{2, value / 3.0, 1, 1, 2};
      z.QDd[0][j] = value * 7.0;
      z.QIi[0][j] = value / 7.0;
    }
  }
  int LinkError(unsatzonmodellklasse& uz) {
    // Gives 0 when the link ends without an error, otherwise the code it ended with. No tracers
    // are passed, which fits the water-only zones.
    return ErrorCodeOf([&] { uz.LinkTracerGrids(0, {}, statistics_, 200); });
  }
  std::string StorageFile() const { return dir_.File("storage_0"); }
};

TEST_F(UnsatzonStorageContentTest, TheNextRunsTracerLinkRestoresTheZones) {
  auto first = Build();
  FillOneZoneEach(*first, 1.23456789);
  first->WriteStorageContent(false);

  auto second = BuildWarm();
  // Same shape but zero amounts, so the values compared below can only have come from the file.
  FillOneZoneEach(*second, 0.0);
  EXPECT_EQ(LinkError(*second), 0) << Log();
  auto expected = Build();
  FillOneZoneEach(*expected, 1.23456789);
  ExpectSameZones(second->Zones(), expected->Zones());
  // A check against the plain number, independent of the helper: 7 * 1.23456789 = 8.64197523 is
  // stored as 8.64198, about 4.8e-6 away and within the bound.
  EXPECT_NEAR(second->Zones().QDd[0][2], 7.0 * 1.23456789, 1e-5);
}

// A cold start keeps the zones as their set-up makes them (no storage file exists).
TEST_F(UnsatzonStorageContentTest, AColdStartReadsNoSection) {
  auto uz = Build();
  // Code 0 already shows that the file was not demanded: a warm start in the same state ends with
  // 64.
  EXPECT_EQ(LinkError(*uz), 0) << Log();
  ASSERT_TRUE(uz->Zones().Allocated());
  EXPECT_EQ(uz->Zones().QDd[0][1], 0.0);
  EXPECT_EQ(Log().find("storage content file"), std::string::npos) << Log();
}

TEST_F(UnsatzonStorageContentTest, ReadingFailuresEndTheRunWithTheirCodes) {
  auto uz = BuildWarm();
  FillOneZoneEach(*uz, 1.0);
  EXPECT_EQ(LinkError(*uz), 64);
  EXPECT_NE(Log().find("error opening storage content file " + StorageFile()), std::string::npos) << Log();

  // Now the file opens but lacks the section, which changes the code from 64 to 71.
  dir_.Write("storage_0", "[routing_model]\n1 (number of channels)\n\n");
  EXPECT_EQ(LinkError(*uz), 71);
  EXPECT_NE(Log().find("error locking for the section [unsatzon_model] in " + StorageFile()), std::string::npos);

  auto other = Build();
  FillOneZoneEach(*other, 1.0);
  other->WriteStorageContent(false);
  // Both subbasins of the fixture have 60 minutes, and the edit changes only the second in the
  // file. A wrong value ends with the same code 71 as a missing section, so only the logged text
  // tells the two apart.
  dir_.Write("storage_0", Replaced(ReadFile(StorageFile()), "60 60 (kelsqd", "60 90 (kelsqd"));
  EXPECT_EQ(LinkError(*uz), 71);
  EXPECT_NE(Log().find("error in storage file content reading m:\nvalue in actual control is:   60\n"
                       "but value in storage file is: 90\nTavrin throws..."),
            std::string::npos)
      << Log();
}

// A directory where the file should be: the state cannot be stored, and
// the run must not end as if it had been.
TEST_F(UnsatzonStorageContentTest, AStateThatCannotBeWrittenEndsTheRunNamingThePath) {
  auto uz = Build();
  FillOneZoneEach(*uz, 1.0);
  // A path that is a directory cannot be opened as a file for writing, which makes the failure
  // repeatable without touching permissions.
  std::filesystem::create_directory(StorageFile());
  // Both ways of opening the file have to report the failure, with the same code.
  for (bool append : {false, true}) {
    EXPECT_EQ(ErrorCodeOf([&] { uz->WriteStorageContent(append); }), 11);
    EXPECT_NE(Log().find("storage content file " + StorageFile()), std::string::npos) << Log();
  }
}

}  // namespace
}  // namespace tavrin::test
