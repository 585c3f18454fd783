/*
 * Feeds the Ctrl-C menu one input after another and checks that the first character after blanks
 * decides the answer, that the console shows the full menu and that the diagnostics file does not.
 */
#include "application/ctrl_c_menu.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/temp_dir.h"

namespace tavrin {
namespace {

// A digit outside the menu, such as 7, is returned as it is, so the caller has to deal with it. A
// letter or the end of input gives 0, which continues the run.
TEST(CtrlCMenu, AnswersAreDigitsAndEverythingElseContinues) {
  const struct {
    const char* input;
    int answer;
  } cases[] = {
      {"0\n", 0},     {"1\n", 1}, {"2\n", 2}, {"3\n", 3}, {"7\n", 7}, {"x\n", 0},  // not a digit
      {"", 0},                                                                     // end of input
      {" \n\t 1", 1},                                                              // blanks are skipped
      {"12\n", 1},                                                                 // one character is read
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    std::ostringstream console;
    DiagnosticLog log(dir.File("d.xml"), 4, console);
    std::istringstream input(c.input);
    EXPECT_EQ(AskCtrlCMenu(log, input), c.answer) << "input '" << c.input << "'";
    EXPECT_EQ(console.str(),
              "\n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids "
              "and buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on\n\nchoose one of "
              "the above options: \n");
    // Closed before the file is read, so that text still held in a buffer could not be missed.
    log.CloseDiagnostics();
    // The menu is for the console only.
    EXPECT_EQ(test::ReadFile(dir.File("d.xml")).find("Ctrl-C"), std::string::npos);
  }
}

}  // namespace
}  // namespace tavrin
