/*
 * Checks that glacier outflow storages survive a round trip through the text of a [snow_model]
 * section, and that the reader reports what it cannot accept. StorageSectionText turns three
 * vectors of outflows per subbasin into tab-separated lines. ReadStorageSection takes such text,
 * the expected number of subbasins and storages already sized by the helper below. Its result
 * keeps three things apart: whether the section was found, a mismatch with its label and stored
 * text, and a negative outflow with its line and value.
 */
#include "surface/snow_storage_content.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin::snow {
namespace {

GlacierRunoffStorages Storages(int n) {
  GlacierRunoffStorages s;
  s.present = true;
  // Subbasin codes start at 1, so element 0 stays unused and n = 2 needs three elements.
  s.ice.assign(static_cast<std::size_t>(n) + 1, 0.0);
  s.firn = s.ice;
  s.snow = s.ice;
  return s;
}

TEST(StorageSectionTest, WrittenSectionReadsBackToTheSameOutflows) {
  GlacierRunoffStorages written = Storages(2);
  // Six decimals hold these values without loss, down to 0.000001 in the last place, so the
  // vectors can be compared exactly after reading.
  written.ice = {0.0, 1.25, 0.5};
  written.firn = {0.0, 0.125, 3.0};
  written.snow = {0.0, 2.0, 0.000001};
  const std::string text = StorageSectionText(2, written);
  EXPECT_EQ(text,
            "[snow_model]\n2 (number of subasins)\n"
            "1\t1.250000(TG code and Qice_slr value)\n1\t0.125000(TG code and Qfirn_slr value)\n"
            "1\t2.000000(TG code and Qsnow_slr value)\n"
            "2\t0.500000(TG code and Qice_slr value)\n2\t3.000000(TG code and Qfirn_slr value)\n"
            "2\t0.000001(TG code and Qsnow_slr value)\n\n");
  GlacierRunoffStorages read = Storages(2);
  const StorageSectionResult r = ReadStorageSection("[routing_model]\nsnow_model 7\n" + text, 2, read);
  ASSERT_EQ(r.search, SectionSearch::kFound);
  EXPECT_FALSE(r.mismatch.has_value());
  EXPECT_EQ(read.ice, written.ice);
  EXPECT_EQ(read.firn, written.firn);
  EXPECT_EQ(read.snow, written.snow);
}

TEST(StorageSectionTest, WithoutGlaciersEveryValueIsZero) {
  EXPECT_EQ(StorageSectionText(1, GlacierRunoffStorages{}),
            "[snow_model]\n1 (number of subasins)\n1\t0.000000(TG code and Qice_slr value)\n"
            "1\t0.000000(TG code and Qfirn_slr value)\n1\t0.000000(TG code and Qsnow_slr value)\n\n");
  EXPECT_EQ(StorageSectionText(0, GlacierRunoffStorages{}), "[snow_model]\n0 (number of subasins)\n\n");
}

// A glacier storage only releases water: the first negative outflow of the
// file stops the reading at its line; an outflow of 0 is read.
TEST(StorageSectionTest, ANegativeOutflowStopsAtItsLine) {
  // The sign counts without a tolerance: -1e-12 is refused although it would vanish in six
  // decimals.
  const struct {
    std::string edited;  // the line of subbasin 2's firn outflow
    // Lines count from 1 over the whole text: two before the section, header 3, count 4, subbasin
    // 1 on 5 to 7, then ice on 8 and firn on 9.
    int line;            // 0: read
    double value;
  } cases[] = {{"2\t-0.5(TG code and Qfirn_slr value)", 9, -0.5},
               {"2\t-1e-12(TG code and Qfirn_slr value)", 9, -1e-12},
               {"2\t0(TG code and Qfirn_slr value)", 0, 0.0}};
  for (const auto& c : cases) {
    std::string text = "[routing_model]\n\n" + StorageSectionText(2, Storages(2));
    const std::string line = "2\t0.000000(TG code and Qfirn_slr value)";
    text.replace(text.find(line), line.size(), c.edited);
    GlacierRunoffStorages read = Storages(2);
    const StorageSectionResult r = ReadStorageSection(text, 2, read);
    EXPECT_FALSE(r.mismatch.has_value()) << c.edited;
    ASSERT_EQ(r.negative.has_value(), c.line != 0) << c.edited;
    if (c.line == 0) continue;
    EXPECT_EQ(r.negative->line, c.line);
    EXPECT_EQ(r.negative->value, c.value);
  }
}

TEST(StorageSectionTest, MismatchesAndUnreadableValues) {
  struct Case {
    const char* what;
    std::string text;
    std::string label;
    std::string stored;
  };
  // A complete subbasin 1, so that the cases using it fail only at subbasin 2.
  const std::string good1 = "1\t1.0(c)\n1\t1.0(c)\n1\t1.0(c)\n";
  const std::vector<Case> cases = {
      {"count", "[snow_model]\n3 (number of subasins)\n", "number of subbasins", "3"},
      {"count unreadable", "[snow_model]\nmany\n", "number of subbasins", "many"},
      {"count missing", "[snow_model]\n", "number of subbasins", "(end of file)"},
      {"order", "[snow_model]\n2 (n)\n2\t1.0(c)\n", "subbasin code", "2"},
      {"value unreadable", "[snow_model]\n2 (n)\n" + good1 + "2\tx(c)\n", "outflow of subbasin", "2\tx(c)"},
      {"short", "[snow_model]\n2 (n)\n" + good1 + "2\t1.0(c)\n", "subbasin code", "(end of file)"},
  };
  for (const Case& c : cases) {
    GlacierRunoffStorages s = Storages(2);
    const StorageSectionResult r = ReadStorageSection(c.text, 2, s);
    ASSERT_TRUE(r.mismatch.has_value()) << c.what;
    EXPECT_EQ(r.mismatch->label, c.label) << c.what;
    EXPECT_EQ(r.mismatch->stored, c.stored) << c.what;
  }
  GlacierRunoffStorages s = Storages(2);
  // A line that merely contains the name does not start the section.
  EXPECT_EQ(ReadStorageSection("snow_model\n2 (n)\n", 2, s).search, SectionSearch::kNotFound);
}

}  // namespace
}  // namespace tavrin::snow
