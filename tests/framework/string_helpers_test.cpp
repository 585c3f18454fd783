/*
 * Checks the string helpers for paths, tokens, substrings and layer file names, mostly with tables
 * of inputs and expected results. The edge cases fix conventions that callers have to know, such
 * as a return value with two meanings or a length that is one too small.
 */
#include "framework/string_helpers.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

// A name that starts with "/" or "~" stays as it is. The directory is put in front unchanged, so
// it must bring its own trailing slash.
TEST(MakePath, PrefixesOnlyRelativeNames) {
  const struct {
    const char* directory;
    const char* name;
    const char* expected;
  } cases[] = {
      {"in/", "dem.asc", "in/dem.asc"},  {"in/", "/data/dem.asc", "/data/dem.asc"},
      {"in/", "~/dem.asc", "~/dem.asc"}, {"in/", "a/b.asc", "in/a/b.asc"},
      {"", "dem.asc", "dem.asc"},
  };
  for (const auto& c : cases) {
    std::string name = c.name;
    MakePath(c.directory, name);
    EXPECT_EQ(name, c.expected);
  }
}

TEST(Tokenize, SplitsOnRunsOfDelimitersAndKeepsQuotedTokens) {
  const struct {
    const char* line;
    const char* delimiters;
    bool keepEmpty;
    std::vector<std::string> tokens;
  } cases[] = {
      {"  a;b,,\"c d\";e", "\t ;,", false, {"a", "b", "\"c d\"", "e"}},
      {"", "\t ;,", false, {}},
      {" ;, ", "\t ;,", false, {}},
      {"a,b,", ",;", true, {"a", "b", ""}},
      {"\"x\\\" y\" z", " ", false, {"\"x\\\" y\"", "z"}},  // an escaped quote does not close
      {"\"x\\\\\" y", " ", false, {"\"x\\\\\"", "y"}},      // an escaped backslash does
      {"\"ab\"cd e", " ", false, {"\"ab\"", "d", "e"}},     // the character behind a quote is skipped
      {"a \"never closed", " ", false, {"a", "\"never closed"}},
      {"1,\"2,3\"", ",\"", false, {"1", "2", "3"}},  // quotes as delimiters
  };
  for (const auto& c : cases) {
    // Tokenize appends to the vector and returns its whole size, so the entry already there adds
    // one to the count and must survive at the front.
    std::vector<std::string> tokens{"earlier"};
    EXPECT_EQ(Tokenize(c.line, c.delimiters, tokens, c.keepEmpty), c.tokens.size() + 1) << c.line;
    tokens.erase(tokens.begin());
    EXPECT_EQ(tokens, c.tokens) << c.line;
  }
}

// 0 means both found at the start and not found, as ".asc" and "asc" show, so a caller can't tell
// them apart by the result.
TEST(FindSubstring, ReturnsTheOffsetOrZero) {
  EXPECT_EQ(FindSubstring("x.asc", "."), 1u);
  EXPECT_EQ(FindSubstring(".asc", "."), 0u);
  EXPECT_EQ(FindSubstring("asc", "."), 0u);
  EXPECT_EQ(FindSubstring(" .asc", "."), 1u);
}

// Start 2 and n 1 give "cd", two characters. A length beyond the end is cut off, a start beyond it
// gives an empty text, and a negative start or n leaves the text unchanged.
TEST(CutSubstring, KeepsNPlusOneCharacters) {
  const struct {
    const char* text;
    long start, n;
    const char* expected;
  } cases[] = {
      {"abcdef", 2, 1, "cd"}, {"abcdef", 0, 0, "a"},       {"abcdef", 4, 10, "ef"},
      {"abcdef", 9, 1, ""},   {"abcdef", -1, 1, "abcdef"}, {"abcdef", 1, -1, "abcdef"},
  };
  for (const auto& c : cases) {
    std::string text = c.text;
    EXPECT_EQ(CutSubstring(text, c.start, c.n), c.expected);
  }
}

TEST(EqualsIgnoringCase, ComparesAsciiLettersInUpperCase) {
  EXPECT_TRUE(EqualsIgnoringCase("Rain_1", "RAIN_1"));
  EXPECT_TRUE(EqualsIgnoringCase("", ""));
  EXPECT_FALSE(EqualsIgnoringCase("ab", "abc"));
  EXPECT_FALSE(EqualsIgnoringCase("a_", "a-"));
  // These bytes are the small and capital e acute in Latin-1.
  EXPECT_FALSE(EqualsIgnoringCase("\xe9", "\xc9"));  // no letters outside ASCII
}

// The layer goes before the last dot of the file name itself. The dots in "./out/etp" and "out.d"
// belong to directories and must not count.
TEST(LayerFileName, InsertsTheLayerIntoTheLastPathComponentOnly) {
  const struct {
    const char* name;
    const char* expected;
  } cases[] = {
      {"etp.asc", "etp_Layer_2.asc"},         {"etp", "etp_Layer_2"},
      {"a.b.c", "a.b_Layer_2.c"},             {"./out/etp", "./out/etp_Layer_2"},
      {"out.d/etp.asc", "out.d/etp_Layer_2.asc"}, {"", "_Layer_2"},
  };
  for (const auto& c : cases) EXPECT_EQ(LayerFileName(c.name, 2), c.expected) << c.name;
}

}  // namespace
}  // namespace tavrin
