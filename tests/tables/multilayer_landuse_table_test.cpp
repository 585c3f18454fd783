/*
 * Feeds control-file text to the reader of the multilayer land-use section and checks either the
 * table it returns or the failure it ends with. The fixture opens the text and hands reader, file
 * and log to the parser, so a test only supplies a string. Well-formed sections are compared field
 * by field, including blocks over several lines, defaults and lenient number parsing. Malformed
 * ones run through a list that pairs a text with its error code and message.
 */
#include "tables/multilayer_landuse_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/control_file_reader_test.h"

namespace tavrin {
namespace {

class MultilayerLanduseReader : public test::TableReaderTest {
 protected:
  // The reader is destroyed on return, so the tests use the table after its reader is gone.
  MultilayerLanduseTable Read(const std::string& text) {
    test::TableReaderObject reader = Open(text);
    return ReadMultilayerLanduse(reader, reader.File(), log_);
  }
};

TEST_F(MultilayerLanduseReader, OneLineBlock) {
  const MultilayerLanduseTable table =
      Read("[multilayer_landuse]\n1 type\n1 forest {Landuse_Layers = 5, 3; k_extinct = 0.5; LAI_scale = 8;}\n");
  // One declared type gives two elements: the types are stored from index 1, after an extra
  // element 0.
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[0].code, 1);
  const MultilayerLanduseEntry& e = table[1];
  EXPECT_EQ(e.code, 1);
  EXPECT_EQ(e.codeAsRead, 1);
  EXPECT_EQ(e.name, "forest");
  EXPECT_EQ(e.layerCount, 2);
  // Element 0 holds the number of layers, so the codes 5 and 3 become {2, 5, 3} and layer n stands
  // at index n.
  EXPECT_EQ(e.layerCodes, (std::vector<int>{2, 5, 3}));
  EXPECT_EQ(e.layerCodesAsRead, e.layerCodes);
  EXPECT_EQ(e.k_extinct, 0.5);
  EXPECT_EQ(e.LAI_scale, 8.0);
  EXPECT_EQ(Console(), "");
}

TEST_F(MultilayerLanduseReader, BlocksOverSeveralLinesAndDefaults) {
  const MultilayerLanduseTable table = Read(
      "[multilayer_landuse]\n3\n"
      "11 orchard { Landuse_Layers = 4,\n"
      "  7; k_extinct = 0.45;\n"
      "}\n"
      "12 meadow{ Landuse_Layers = 2, 9999 }\n"
      "13 park { Landuse_Layers = 3 5 7, 8; LAI_scale = x; }\n");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_EQ(table[1].code, 11);
  // The block is read up to its closing brace, not to the end of the line, so the 7 on the second
  // line still belongs to the list.
  EXPECT_EQ(table[1].layerCodes, (std::vector<int>{2, 4, 7}));
  EXPECT_EQ(table[1].k_extinct, 0.45);
  EXPECT_EQ(table[1].LAI_scale, 10.0);
  // Without a blank before the brace the name runs on to the next blank.
  EXPECT_EQ(table[2].name, "meadow{");
  EXPECT_EQ(table[2].layerCodes, (std::vector<int>{2, 2, 9999}));
  // Block 12 gives neither key, so the defaults 0.3 and 10 apply. That differs from a key with an
  // unreadable value, as in block 13, which gives 0 instead of the default.
  EXPECT_EQ(table[2].k_extinct, 0.3);
  EXPECT_EQ(table[2].LAI_scale, 10.0);
  // Codes are separated by commas: "3 5 7" is one item, read as 3; a value
  // that is no number gives 0.
  EXPECT_EQ(table[3].layerCodes, (std::vector<int>{2, 3, 8}));
  EXPECT_EQ(table[3].LAI_scale, 0.0);
}

TEST_F(MultilayerLanduseReader, KeysAreFoundByPlainSubstringSearch) {
  const MultilayerLanduseTable table =
      Read("[multilayer_landuse]\n1\n1 a { old_k_extinct = 0.7; Landuse_Layers = 1; k_extinct = 0.2; }\n");
  // The first match decides: "k_extinct" is already found inside "old_k_extinct", so 0.7 is taken
  // and the later 0.2 is not reached.
  EXPECT_EQ(table[1].k_extinct, 0.7);
}

TEST_F(MultilayerLanduseReader, MissingSectionGivesNoTable) {
  // A control file without the section is no error: the table is empty, without even element 0.
  EXPECT_TRUE(Read("[landuse_table]\n0\n").empty());
  EXPECT_EQ(Console(), "");
}

TEST_F(MultilayerLanduseReader, MalformedSectionsEndWithTheirMessageAndCode) {
  // The codes separate the causes: 111 for layer counts that differ between types (3 against 2),
  // 112 for a missing Landuse_Layers, 110 for parameters that cannot be read, and 17 for an
  // unusable type count or a file that ends too early.
  const struct {
    std::string text;
    int code;
    std::string message;
  } cases[] = {
      {"[multilayer_landuse]\n2\n1 a { Landuse_Layers = 1, 2; }\n2 b { Landuse_Layers = 1, 2, 3; }\n", 111,
       "\nThe numbers of landuse layers has to be equal for all multilayer-landuse types\n(here: multilayer-landuse "
       "type 2: 3 layers, but multilayer-landuse type 1: 2 layers)\n\n\n"},
      {"[multilayer_landuse]\n1\n1 a { layers = 1, 2; }\n", 112,
       "multiple landuse table: parameter Landuse_Layers not found 1 a { layers = 1, 2; }\n\n"},
      {"[multilayer_landuse]\n1\nx a { Landuse_Layers = 1; }\n", 110,
       "multilayer_landuse_table code 1: some parameters could not be read\nx a { Landuse_Layers = 1; }\n\n"},
      {"[multilayer_landuse]\n1\n4 a { Landuse_Layers = none; }\n", 110,
       "multilayer_landuse_table code 4: some parameters could not be read\n4 a { Landuse_Layers = none; }\n\n"},
      {"[multilayer_landuse]\n1\n4 a { Landuse_Layers = 99999999999; }\n", 110, ""},
      {"[multilayer_landuse]\n1\n4 " + std::string(200, 'n') + " { Landuse_Layers = 1; }\n", 110, ""},
      {"[multilayer_landuse]\n1\n4 a { Landuse_Layers = 1;\n k_extinct = 0.5;\n", 17,
       "multilayer_landuse_table: the control file ends before the closing \"}\" of the block\n4 a { Landuse_Layers = "
       "1;\n k_extinct = 0.5;\n\n"},
      {"[multilayer_landuse]\n2\n1 a { Landuse_Layers = 1; }\n", 17,
       "multilayer_landuse_table: the control file ends after 1 of 2 multilayer-landuse types\n"},
      {"[multilayer_landuse]\n0\n", 17,
       "multilayer_landuse_table: the number of multilayer-landuse types must be at least 1, not 0\n"},
      {"[multilayer_landuse]\n-3\n", 17,
       "multilayer_landuse_table: the number of multilayer-landuse types must be at least 1, not -3\n"},
      {"[multilayer_landuse]\nmany\n", 17, ""},
  };
  for (const auto& c : cases) ExpectFailure([&](const std::string& t) { Read(t); }, c.text, c.code, c.message);
}

}  // namespace
}  // namespace tavrin
