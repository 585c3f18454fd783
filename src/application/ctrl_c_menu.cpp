/*
 * Prints the Ctrl-C menu to the log and turns one typed character into its answer number.
 */
#include "application/ctrl_c_menu.h"

namespace tavrin {

int AskCtrlCMenu(DiagnosticLog& log, std::istream& input) {
  log << "SKIP: \n\nCtrl-C: cancel the model? \n0 = no (continue)\n1 = cancel with next interval (writing all grids "
         "and buffers)\n2 = cancel now without saving buffers!\n3 = flush buffers and go on\n\nchoose one of the "
         "above options: "
      << kEndEntry;
  char answer = 0;
  // Leading blanks are skipped and one character is taken, so 12 answers 1.
  if (!(input >> answer)) return ctrl_c_answer::kContinue;  // no console input left
  if (answer < '0' || answer > '9') return ctrl_c_answer::kContinue;
  return answer - '0';
}

}  // namespace tavrin
