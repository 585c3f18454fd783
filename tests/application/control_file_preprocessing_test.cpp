/*
 * Runs CompileSymbols on small control files and checks the copy it writes, in which symbols are
 * replaced, comments cut and joined words closed up. The fixture writes the text to a temporary
 * directory and returns the text of the copy, or a marker and the error code when the run fails.
 * Code 17 stands for faulty contents, 28 for a file that cannot be opened and 11 for a copy that
 * cannot be closed properly.
 */
#include "application/control_file_preprocessing.h"

#include <gtest/gtest.h>

#include <sstream>

#include "framework/model_error.h"
#include "support/error_code.h"
#include "support/temp_dir.h"

namespace tavrin {
namespace {

class Preprocessing : public ::testing::Test {
 protected:
  test::TempDir dir_;
  std::ostringstream console_;
  // Uses dir_ and console_, so it has to stay below them.
  DiagnosticLog log_{dir_.File("diag.xml"), 4, console_};

  // The copy of a control file with this text; the code when it fails.
  std::string Copy(const std::string& text, int* code = nullptr) {
    const std::string control = dir_.Write("run.ctl", text);
    try {
      const std::string copy = CompileSymbols(log_, control);
      EXPECT_EQ(copy, control + "_0.$$$");
      return test::ReadFile(copy);
    } catch (const ModelError& error) {
      // Left untouched on success, which is why the callers start with 0.
      if (code != nullptr) *code = error.code;
      // Matches no expected copy, so a test that passes no code pointer still notices the failure.
      return "<failed>";
    }
  }
};

// The mark // ends a symbol name and vanishes: with $a = 1, $a//2 becomes 12. A definition at the
// start of a line leaves no line in the copy, nor does a line that is all comment. The cut for a
// comment begins one character before the #, so "abc #comment" gives "abc" and "abc#comment" gives
// "ab". Names differ by case, and a missing last line end is not added.
TEST_F(Preprocessing, CopiesWithSymbolsCommentsAndJoins) {
  const struct {
    const char* control;
    const char* copy;
  } cases[] = {
      {"plain line\n  indented\n\nlast\n", "plain line\n  indented\n\nlast\n"},
      {"path a//b.asc\n", "path ab.asc\n"},
      {"$set $dir = /data/\ndata $dir//x.asc\n", "data /data/x.asc\n"},
      {"$set $dir = /data/\n$dir//x.asc first\n", "/data/x.asc first\n"},
      {"$set $a = 1\n$set $b = $a//2\nv $b;$a\n", "v 12;1\n"},
      {"abc#comment\n", "ab\n"},
      {"abc #comment\n", "abc\n"},
      {"# a comment line\nkept\n", "kept\n"},
      {"   $set $x = 5\nv $x\n", "   $set $x = 5\nv 5\n"},  // indented definitions are copied
      {"$set $Path = A\n$set $path = b\n$Path $path\n", "A b\n"},
      {"$set $d = x\nno line end $d", "no line end x"},
      {"$set $q = 1 # why\nv $q\n", "v 1\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(Copy(c.control), c.copy) << c.control;
}

// The 1500 characters must come back without a line break between the pieces. The limit of 1200
// tested further down concerns a line grown by symbol substitution.
TEST_F(Preprocessing, LongLinesAreProcessedInPieces) {
  const std::string longLine = std::string(1500, 'x') + "\n";
  EXPECT_EQ(Copy(longLine), longLine);
}

// Three equal values form the pairs a-b, a-c and b-c, hence three warnings. Equal numbers are not
// reported, nor are nan1 and xInfy.
TEST_F(Preprocessing, EqualNonNumericValuesAreReportedOncePerPair) {
  const struct {
    const char* control;
    int warnings;
  } cases[] = {
      {"$set $a = /x/\n$set $b = /x/\n$set $c = /x/\n", 3},
      {"$set $a = 10\n$set $b = 10\n", 0},
      {"$set $a = nan1\n$set $b = nan1\n", 0},
      {"$set $a = xInfy\n$set $b = xInfy\n", 0},
      {"$set $a = /x/\n$set $b = /y/\n", 0},
  };
  for (const auto& c : cases) {
    // The console collects text over the cases, so it is emptied before the count.
    console_.str("");
    Copy(c.control);
    const std::string console = console_.str();
    int warnings = 0;
    for (std::size_t p = console.find("this may lead to collusions!"); p != std::string::npos;
         p = console.find("this may lead to collusions!", p + 1))
      ++warnings;
    EXPECT_EQ(warnings, c.warnings) << c.control;
  }
  console_.str("");
  Copy("$set $a = /x/\n$set $b = /x/\n");
  EXPECT_NE(console_.str().find("content of symbol $a is the same as symbol $b, \n (which is: /x/).\n"),
            std::string::npos);
}

TEST_F(Preprocessing, UndefinedSymbolsEndWith17AndTheirLine) {
  const struct {
    const char* control;
    const char* where;
  } cases[] = {
      {"one\nv $other\n", "undefined symbol at line 2:\n v $other\n"},
      {"$set $dir = d\nv $other\n", "undefined symbol at line 2:\n v $other\n"},
      {"$set $a = $b\n$set $b = 1\n", "undefined symbol at line 1:\n$b\n"},
  };
  for (const auto& c : cases) {
    console_.str("");
    int code = 0;
    Copy(c.control, &code);
    EXPECT_EQ(code, 17) << c.control;
    EXPECT_NE(console_.str().find(std::string("\npossible error in control file!\n") + c.where), std::string::npos)
        << console_.str();
  }
}

TEST_F(Preprocessing, TextBeyondTheLimitsEndsWith17) {
  // One character above the limit of 299, used for both a value and a name.
  const std::string longValue(300, 'v');
  const std::string manySymbols = [] {
    std::string text;
    for (int i = 1; i <= 2000; ++i) text += "$set $s" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return text;
  }();
  // Each value is within its own limit, but five of them and the leading "x " make 5 * 299 + 2 =
  // 1497 characters, more than the 1200 allowed.
  const std::string growing = "$set $v = " + std::string(299, 'v') + "\nx $v//$v//$v//$v//$v\n";
  const struct {
    std::string control;
    const char* message;
  } cases[] = {
      {"$set $p = $p//sub\n", "symbol $p refers to itself at line 1"},
      {"$set $x = $x\n", "symbol $x refers to itself at line 1"},
      {"$set $a = q$set1\n$set $set1 = $set2\n$set $set2 = $set1\nw $a\n", "refers to itself at line 4"},
      {"$set $a =\n", "incomplete symbol definition at line 1"},
      {"$set $a = " + longValue + "\n", "is longer than 299 characters"},
      {"$set $" + longValue + " = 1\n", "is longer than 299 characters"},
      {manySymbols, "more than 1999 symbols (line 2000)"},
      {growing + "", "line 2 is longer than 1200 characters after symbol substitution"},
  };
  for (const auto& c : cases) {
    console_.str("");
    int code = 0;
    Copy(c.control, &code);
    EXPECT_EQ(code, 17) << c.control.substr(0, 60);
    EXPECT_NE(console_.str().find(c.message), std::string::npos) << console_.str().substr(0, 400);
  }
}

TEST_F(Preprocessing, MissingControlFileEndsWith28) {
  EXPECT_EQ(test::ErrorCodeOf([&] { CompileSymbols(log_, dir_.File("absent.ctl")); }), 28);
  // Compares the whole console, so an additional message would fail the test as well.
  EXPECT_EQ(console_.str(), "compiling symbols in control file " + dir_.File("absent.ctl") + "\nerror opening " +
                                dir_.File("absent.ctl") + "\n");
}

TEST_F(Preprocessing, UnwritableCopyEndsWith28) {
  const std::string control = dir_.Write("run.ctl", "x\n");
  // A directory under the name of the copy makes opening it for writing fail.
  std::filesystem::create_directory(control + "_0.$$$");
  EXPECT_EQ(test::ErrorCodeOf([&] { CompileSymbols(log_, control); }), 28);
  EXPECT_NE(console_.str().find("error opening " + control + "_0.$$$\n"), std::string::npos);
}

TEST_F(Preprocessing, FullDiskEndsWith11) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this machine";
  const std::string control = dir_.Write("run.ctl", "x\n");
  // The device /dev/full can be opened but refuses writes for lack of space. The short text waits
  // in the stream's buffer, so the failure shows when the file is closed.
  std::filesystem::create_symlink("/dev/full", control + "_0.$$$");
  EXPECT_EQ(test::ErrorCodeOf([&] { CompileSymbols(log_, control); }), 11);
  EXPECT_NE(console_.str().find("error closing " + control + "_0.$$$\n"), std::string::npos);
}

}  // namespace
}  // namespace tavrin
