/*
 * Checks that an expression prepared once and then run behaves like evaluating its text each time.
 * Two parsers work on separate lists with equal contents, one taking the text and the other the
 * prepared form, and the answers and all list entries must agree. A second run with a changed
 * variable shows that values are not fixed at preparation.
 */
#include "framework/expression_program.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/expression_parser.h"
#include "framework/variable_list.h"

namespace tavrin {
namespace {

// A prepared expression gives the answer text and leaves the variables of
// evaluating its text, for results and for every kind of failure.
TEST(PreparedExpressionTest, SameAnswersAndVariablesAsEvaluatingTheText) {
  // Failing texts matter as much as valid ones, "X = 1 2" for instance being an assignment whose
  // right side is faulty. In the long formula the comparisons act as 0 or 1 factors: with P = 10
  // it gives 11.89 + 8.73 * 1 = 20.62.
  const std::vector<std::string> expressions = {
      "1+2*3",        "X = A * 2 + B", "-2^2",         "2^3^2",       "3!",          "a + b",
      "LOG10(100)",   "exp(1) - EULER", "PI * 2",      "(1 + 2) * (3", "1 2",         "X = 1 2",
      "Unknown + 1",  "1 / 0",          "SQRT(-1)",    "FOO(1)",      "",            "1.2.3 + A",
      "A < B",        "A = B",          "7 % 0",       "2.5!",        "#",           "((A))",
      "X=A+B*K^C",    "Y = (P > 0.05) * (P < 76.2) * (11.89 + 8.73 * LOG10(P + (P <= 0.05)))",
      std::string(300, '1'),
  };
  for (const std::string& text : expressions) {
    SCOPED_TRACE(text);
    VariableList direct;
    VariableList prepared;
    for (VariableList* list : {&direct, &prepared}) {
      list->SetVariable("A", 1.5);
      list->SetVariable("B", -2.0);
      list->SetVariable("K", 21.4);
      list->SetVariable("C", 0.52);
      list->SetVariable("P", 10.0);
    }
    ExpressionParser byText(&direct);
    ExpressionParser byProgram(&prepared);
    // Preparing a faulty text must not throw; its error appears when it is run.
    const PreparedExpression program(text);
    EXPECT_EQ(byProgram.Evaluate(program), byText.Evaluate(text));
    // Equal sizes are required before the loop indexes both lists together. This also catches a
    // failed assignment that adds an entry on one side only.
    ASSERT_EQ(prepared.Entries().size(), direct.Entries().size());
    for (std::size_t i = 0; i < direct.Entries().size(); ++i) {
      EXPECT_EQ(prepared.Entries()[i].name, direct.Entries()[i].name);
      EXPECT_EQ(prepared.Entries()[i].value, direct.Entries()[i].value);
    }
    // Run again with other values: the variables are read when it runs.
    prepared.SetVariable("A", 4.0);
    direct.SetVariable("A", 4.0);
    // With A raised from 1.5 to 4, "X = A * 2 + B" goes from 1 to 6.
    EXPECT_EQ(byProgram.Evaluate(program), byText.Evaluate(text));
  }
}

TEST(PreparedExpressionTest, ExecuteMakesTheTextOnlyOnFailure) {
  VariableList list;
  ExpressionParser parser(&list);
  EXPECT_TRUE(parser.Execute(PreparedExpression("V = 2 * 3")));
  double v = 0.0;
  ASSERT_TRUE(list.GetVariable("v", v));
  EXPECT_EQ(v, 6.0);
  EXPECT_FALSE(parser.Execute(PreparedExpression("V = W")));
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(parser.LastText().rfind("Error: ", 0), 0u);
}

}  // namespace
}  // namespace tavrin
