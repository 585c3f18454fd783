/*
 * Checks how the words of the command line are split into options and control files. ScanOptions
 * reads the diagnostics file and level; ControlFilePositions then takes its result with the same
 * arguments and returns the argv positions left over.
 */
#include <gtest/gtest.h>

#include "application/entry_point.h"

namespace tavrin {
namespace {

struct Arguments {
  explicit Arguments(std::vector<std::string> words) : words_(std::move(words)) {
    // The program name must go in before the pointers are taken, because the insertion moves the
    // strings. For the same reason a copy of this object would point into the words of the
    // original.
    words_.insert(words_.begin(), "tavrinrx64");
    for (std::string& w : words_) pointers_.push_back(w.data());
  }
  int argc() const { return static_cast<int>(pointers_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

TEST(CommandLine, LevelWords) {
  // Case is ignored, and an unknown word, even one with a trailing blank, gives 4.
  const std::pair<const char*, int> cases[] = {{"FATAL", 0}, {"error", 1},   {"Warning", 2}, {"INFO", 3},
                                               {"DEBUG", 4}, {"verbose", 4}, {"", 4},        {"fatal ", 4}};
  for (const auto& [word, level] : cases) EXPECT_EQ(DiagnosticsLevelFromWord(word), level) << word;
}

TEST(CommandLine, OptionsAndControlFiles) {
  const struct {
    std::vector<std::string> words;
    std::string file;
    int level;
    // Positions count the program name as 0. Of a repeated option the last one counts, and the
    // earlier one stays among the control files: hence {1, 2, 3} with two.xml.
    std::vector<int> controlFiles;
  } cases[] = {
      {{}, "", 4, {}},
      {{"-diaglevel:warning", "-diagfile:d.xml"}, "d.xml", 2, {}},
      {{"-diagfile:"}, "", 4, {}},
      {{"a.ctl", "-diagfile:one.xml", "b.ctl", "-diagfile:two.xml"}, "two.xml", 4, {1, 2, 3}},
      {{"-diaglevel:INFO", "x.ctl", "-diaglevel:error"}, "", 1, {1, 2}},
      {{"-dumpmode", "-dumpmodeX", "-DUMPMODE", "c.ctl"}, "", 4, {2, 3, 4}},
  };
  for (auto c : cases) {
    Arguments args(c.words);
    const CommandLineOptions options = ScanOptions(args.argc(), args.argv());
    EXPECT_EQ(options.diagnosticsFile, c.file);
    EXPECT_EQ(options.diagnosticsLevel, c.level);
    EXPECT_EQ(ControlFilePositions(args.argc(), args.argv(), options), c.controlFiles);
  }
}

}  // namespace
}  // namespace tavrin
