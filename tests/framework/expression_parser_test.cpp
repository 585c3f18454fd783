/*
 * Drives the parser through its public calls and compares whole answer strings, so the number
 * format, the error text and the column are all part of what is tested. Tables of expression and
 * answer run through one helper that gives every case its own parser. Later tests keep one parser
 * alive to check state: the last answer and the variables in a list the caller owns. The last two
 * check parallel use, with a parser and list per row, and the text and code of the error type
 * alone.
 */
#include "framework/expression_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/parallel_rows.h"

namespace tavrin {
namespace {

// Holds bare pointers and owns nothing, so the strings must live until the helper returns.
struct Case {
  const char* expression;
  const char* answer;
};

// Each expression in a fresh parser with an empty list; answers worked out by hand.
void ExpectAnswers(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new parser per case keeps the last answer and any variables of one case out of the next.
    ExpressionParser parser;
    EXPECT_EQ(parser.Evaluate(c.expression), c.answer) << c.expression;
  }
}

// Left associativity shows in 10-4-3 = (10-4)-3 = 3 and 100/10/5 = 2. Shift binds looser than
// plus, so 1 + 2 << 1 is 3 << 1 = 6. The operator || is a bitwise exclusive or: 2 * 3 || 1 is 6
// xor 1 = 7.
TEST(ExpressionParser, AppliesPrecedenceAndAssociativity) {
  ExpectAnswers({
      {"1+2*3", "Ans = 7"},
      {"(1+2)*3", "Ans = 9"},
      {"10-4-3", "Ans = 3"},
      {"100/10/5", "Ans = 2"},
      {"2^3^2", "Ans = 64"},  // left-associative: (2^3)^2
      {"2 + 3 * 4 ^ 2", "Ans = 50"},
      {"2^3!", "Ans = 64"},  // ! binds tighter than ^
      {"1+2=3", "Ans = 1"},
      {"1<2 & 3>2", "Ans = 1"},
      {"1 + 2 << 1", "Ans = 6"},
      {"2 * 3 || 1", "Ans = 7"},
      {"1\t+\t2", "Ans = 3"},
  });
}

// The minus is applied before any operator that follows, even power and factorial: -2^2 is (-2)^2
// = 4. The remainder takes the sign of the left operand, so -7 % 3 is -1 and not 2.
TEST(ExpressionParser, UnaryMinusNegatesTheNextPrimaryOnly) {
  ExpectAnswers({
      {"-2^2", "Ans = 4"},
      {"2*-3", "Ans = -6"},
      {"-(2+3)", "Ans = -5"},
      {"-3!", "Ans = -3"},  // factorial of -3 yields -3
      {"-sqrt(4)", "Ans = -2"},
      {"-7 % 3", "Ans = -1"},
      {"1 - -1", "Ans = 2"},
  });
}

// Operands are truncated to integers, not rounded: 7.9 % 3 is 7 % 3 = 1, where rounding would give
// 2. Negative values act in two's complement, so -1 & 6 is 6. The last case has a quotient of
// 2147483648, one more than a 32-bit int holds, yet its remainder must come out as 0.
TEST(ExpressionParser, IntegerAndComparisonOperators) {
  ExpectAnswers({
      {"7 % 3", "Ans = 1"},
      {"7.9 % 3", "Ans = 1"},
      {"5 || 3", "Ans = 6"},
      {"5 | 2", "Ans = 7"},
      {"6 & 3", "Ans = 2"},
      {"-1 & 6", "Ans = 6"},
      {"1 << 4", "Ans = 16"},
      {"-16 >> 2", "Ans = -4"},
      {"-1 << 31", "Ans = -2.14748e+09"},
      {"3 = 3", "Ans = 1"},
      {"3 <> 3", "Ans = 0"},
      {"2 <= 2", "Ans = 1"},
      {"3 >= 4", "Ans = 0"},
      {"2 < 1", "Ans = 0"},
      {"2 > 1", "Ans = 1"},
      {"-2147483648 % -1", "Ans = 0"},
  });
}

// The space in "3! !" matters: it makes two factorials, 3! = 6 and then 6! = 720, while "3!!" is
// read as one unknown operator. A negative whole number comes back unchanged.
TEST(ExpressionParser, FactorialPostfixAndFunction) {
  ExpectAnswers({
      {"3!", "Ans = 6"},
      {"0!", "Ans = 1"},
      {"1!", "Ans = 1"},
      {"5!", "Ans = 120"},
      {"3! !", "Ans = 720"},
      {"-2!", "Ans = -2"},
      {"factorial(4)", "Ans = 24"},
      {"FACTORIAL(5)", "Ans = 120"},
      {"20!", "Ans = 2.4329e+18"},     // beyond any int: computed in floating point
      {"170!", "Ans = 7.25742e+306"},  // the largest factorial a double holds
  });
}

// Names match in any case, and a blank may stand before the parenthesis. Since answers carry six
// significant digits, inexact results such as that of cos(PI) can still be compared as text.
TEST(ExpressionParser, BuiltInFunctionsAndConstants) {
  ExpectAnswers({
      {"abs(-2.5)", "Ans = 2.5"},     {"SIGN(-3)", "Ans = -1"},       {"sign(0)", "Ans = 0"},
      {"Sign(2)", "Ans = 1"},         {"sqrt(16)", "Ans = 4"},        {"sqrt (9)", "Ans = 3"},
      {"exp(0)", "Ans = 1"},          {"log(EULER)", "Ans = 1"},      {"log10(1000)", "Ans = 3"},
      {"sin(PI/2)", "Ans = 1"},       {"cos(PI)", "Ans = -1"},        {"tan(0)", "Ans = 0"},
      {"atan(1)*4", "Ans = 3.14159"}, {"asin(1)*2", "Ans = 3.14159"}, {"acos(-1)", "Ans = 3.14159"},
      {"2*sqrt(2+2)", "Ans = 4"},     {"sqrt(4)^2", "Ans = 4"},       {"PI", "Ans = 3.14159"},
      {"euler", "Ans = 2.71828"},
  });
}

// A sign directly after the exponent letter belongs to the number, but the plus in 1e3+1 adds.
// Answers switch to exponent form once the value needs more than six digits before the point, as
// 1234567 does, or falls below 0.0001.
TEST(ExpressionParser, NumbersAndAnswerFormat) {
  ExpectAnswers({
      {"1e3+1", "Ans = 1001"},
      {"1.5E-1*2", "Ans = 0.3"},
      {"2E+2", "Ans = 200"},
      {".5*4", "Ans = 2"},
      {"1/3", "Ans = 0.333333"},
      {"2^0.5", "Ans = 1.41421"},
      {"123456", "Ans = 123456"},
      {"1234567", "Ans = 1.23457e+06"},
      {"0.0001", "Ans = 0.0001"},
      {"0.00001", "Ans = 1e-05"},
      {"-0.5", "Ans = -0.5"},
  });
}

// Columns count from 1, and an error at the end gives the length plus one: "1 +" gives 4. Function
// errors are raised after the closing parenthesis, so foo(1), six characters long, gives column 7.
// The postfix factorial has no column and gives -1. Adjacent operator characters are read as one
// operator, as in 2*+3, but a minus stays separate, so 2*-3 is valid.
TEST(ExpressionParser, ReportsErrorsWithTheirColumn) {
  ExpectAnswers({
      {"2.5!", "Error: Integer value expected in function factorial (col -1)"},
      {"FACTORIAL(2.5)", "Error: Integer value expected in function factorial (col 15)"},
      {"", "Error: Empty expression (col 1)"},
      {"   ", "Error: Empty expression (col 4)"},
      {"(1+2", "Error: Parentesis ) missing (col 5)"},
      {"2 3", "Error: Unexpected part: 3 (col 3)"},
      {"2 sin(1)", "Error: Unexpected part: sin (col 3)"},
      {"1 +", "Error: Unexpected end of expression (col 4)"},
      {"2*", "Error: Unexpected end of expression (col 3)"},
      {"-", "Error: Unexpected end of expression (col 2)"},
      {"--2", "Error: Value expected (col 2)"},
      {"*2", "Error: Value expected (col 1)"},
      {"2 =! 3", "Error: Unknown operator =! (col 3)"},
      {"(1+2))", "Error: Unknown operator ) (col 6)"},
      {"3!!", "Error: Unknown operator !! (col 2)"},
      {"2*+3", "Error: Unknown operator *+ (col 2)"},
      {"foo(1)", "Error: Unknown function foo (col 7)"},
      {"x+1", "Error: Unknown variable x (col 1)"},
      {"a == 3", "Error: Unknown variable a (col 1)"},
      {"1 $ 2", "Error: Syntax error in part: $ 2 (col 3)"},
      {"2*\xc3\xa9", "Error: Syntax error in part: \xc3\xa9 (col 3)"},
  });
}

// Input that would trap, overflow or give a silent wrong value in integer or
// floating-point arithmetic ends as an "Error" answer instead.
TEST(ExpressionParser, GuardsArithmeticThatHasNoValue) {
  // The divisor is checked after truncation, so 7 % 0.5 counts as division by zero. A shift is
  // checked by its result as well as its count: 1 << 31 would be 2147483648 and fails, while -1 <<
  // 31 fits and is accepted elsewhere. Function errors repeat the name as typed, except that
  // factorial is written in lower case.
  ExpectAnswers({
      {"7 % 0", "Error: Division by zero in operator % (col 3)"},
      {"7 % 0.5", "Error: Division by zero in operator % (col 3)"},
      {"1/0", "Error: Result is not a finite number in / (col 2)"},
      {"0/0", "Error: Result is not a finite number in / (col 2)"},
      {"10^400", "Error: Result is not a finite number in ^ (col 3)"},
      {"1e300*1e300", "Error: Result is not a finite number in * (col 6)"},
      {"sqrt(-1)", "Error: Result is not a finite number in sqrt (col 9)"},
      {"log(0)", "Error: Result is not a finite number in log (col 7)"},
      {"ASIN(2)", "Error: Result is not a finite number in ASIN (col 8)"},
      {"171!", "Error: Result is not a finite number in factorial (col -1)"},
      {"factorial(1e300)", "Error: Result is not a finite number in factorial (col 17)"},
      {"1 << 32", "Error: Shift out of range in operator << (col 3)"},
      {"1 << -1", "Error: Shift out of range in operator << (col 3)"},
      {"1 << 31", "Error: Shift out of range in operator << (col 3)"},
      {"1 >> 32", "Error: Shift out of range in operator >> (col 3)"},
      {"3000000000 & 1", "Error: Integer operand out of range in operator & (col 12)"},
      {"1 || -3000000000", "Error: Integer operand out of range in operator || (col 3)"},
      {"1.2.3", "Error: Invalid number 1.2.3 (col 1)"},
      {"1+.", "Error: Invalid number . (col 3)"},
      {"2e", "Error: Invalid number 2e (col 1)"},
      {"1e999", "Error: Invalid number 1e999 (col 1)"},
  });
}

TEST(ExpressionParser, LimitsLengthAndNesting) {
  // Starting from one character, each step adds two, so 127 steps give 255 characters and a sum of
  // 128 ones. One trailing blank makes 256 and is already too long.
  std::string longest = "1";
  while (longest.size() < ExpressionParser::kMaxExpressionLength - 1) longest += "+1";
  ASSERT_EQ(longest.size(), 255u);
  // One hundred levels are accepted; the 101st opening parenthesis is the one reported. Both texts
  // stay below the length limit, so only the nesting can fail.
  const std::string deepest = std::string(100, '(') + "1" + std::string(100, ')');
  const std::string tooDeep = std::string(101, '(') + "1" + std::string(101, ')');
  std::string calls;  // function arguments count as nesting too
  for (int i = 0; i < 50; ++i) calls += "abs(";
  // Fifty calls take 200 characters and 50 levels, so the 51st plain parenthesis is level 101 and
  // stands at column 251. Nothing is closed, which shows that the nesting error comes before the
  // one for a missing parenthesis.
  calls += std::string(51, '(') + "1";
  ASSERT_LT(calls.size(), 256u);
  // The temporary strings behind c_str() live until the end of this full statement, so the
  // pointers hold during the call. Storing the table in a variable first would leave them
  // dangling.
  ExpectAnswers({
      {longest.c_str(), "Ans = 128"},
      {(longest + " ").c_str(), "Error: Too long expression, maximum number of characters exceeded (col 256)"},
      {deepest.c_str(), "Ans = 1"},
      {tooDeep.c_str(), "Error: Too deep nesting, maximum number of nested parentheses exceeded (col 101)"},
      {calls.c_str(), "Error: Too deep nesting, maximum number of nested parentheses exceeded (col 251)"},
  });
}

TEST(ExpressionParser, AnsHoldsTheLastSuccessfulResult) {
  ExpressionParser parser;
  EXPECT_EQ(parser.Evaluate("1+2*3"), "Ans = 7");
  EXPECT_EQ(parser.Evaluate("ans*2"), "Ans = 14");
  // A failed evaluation must leave the stored answer at 14. The unknown variable is reported
  // before the missing right operand.
  EXPECT_EQ(parser.Evaluate("x+"), "Error: Unknown variable x (col 1)");
  EXPECT_EQ(parser.Evaluate("ANS"), "Ans = 14");
  EXPECT_DOUBLE_EQ(parser.Answer(), 14.0);
}

// The list is declared before the parser because the parser works on it through a pointer. Only
// the first "=" after a leading name assigns: t = 2 = 2 stores the comparison result 1. The right
// side is evaluated before the store, so a=-a reads 3 and writes -3.
TEST(ExpressionParser, AssignsCaseInsensitiveVariablesInTheCallersList) {
  VariableList variables;
  variables.SetVariable("X", 2.0);
  ExpressionParser parser(&variables);
  EXPECT_EQ(parser.Evaluate("a = 3"), "Ans = 3");
  EXPECT_EQ(parser.Evaluate("A+1"), "Ans = 4");
  EXPECT_EQ(parser.Evaluate("y = x*10 + a"), "Ans = 23");
  EXPECT_EQ(parser.Evaluate("t = 2 = 2"), "Ans = 1");  // the second "=" compares
  EXPECT_EQ(parser.Evaluate("a=-a"), "Ans = -3");
  double value = 0.0;
  ASSERT_TRUE(variables.GetVariable("Y", value));
  EXPECT_EQ(value, 23.0);
  ASSERT_TRUE(variables.GetVariable("a", value));
  EXPECT_EQ(value, -3.0);
  ASSERT_TRUE(variables.GetVariable("T", value));
  EXPECT_EQ(value, 1.0);
  // Emptying the list directly must show in the next evaluation, so the parser may not keep values
  // of its own.
  variables.Clear();
  EXPECT_EQ(parser.Evaluate("a"), "Error: Unknown variable a (col 1)");
}

// Assigning to a constant's name succeeds and stores the value in the list, but expressions go on
// reading the constant. The stored 3 can be reached only through the list itself.
TEST(ExpressionParser, ConstantsWinOverVariablesOfTheSameName) {
  VariableList variables;
  ExpressionParser parser(&variables);
  EXPECT_EQ(parser.Evaluate("PI = 3"), "Ans = 3");
  EXPECT_EQ(parser.Evaluate("pi"), "Ans = 3.14159");
  EXPECT_EQ(parser.Evaluate("Euler = 1"), "Ans = 1");
  EXPECT_EQ(parser.Evaluate("EULER"), "Ans = 2.71828");
  double value = 0.0;
  ASSERT_TRUE(variables.GetVariable("pi", value));
  EXPECT_EQ(value, 3.0);
}

TEST(ExpressionParser, AcceptsNamesOfAnyLength) {
  ExpressionParser parser;
  const std::string name(120, 'v');
  EXPECT_EQ(parser.Evaluate(name + " = 5"), "Ans = 5");
  // This text has 249 characters, still within the length limit, which is what bounds a name in
  // practice.
  EXPECT_EQ(parser.Evaluate(name + "_2 = " + name + " * 2"), "Ans = 10");
  const std::string unknown(80, 'w');
  EXPECT_EQ(parser.Evaluate(unknown), "Error: Unknown variable " + unknown + " (col 1)");
}

// One parser and list per row, as a parallel cell loop uses them.
TEST(ExpressionParser, RowsEvaluateIndependentlyInParallel) {
  constexpr int kRows = 64;
  // Rows count from 1, so element 0 stays unused. Each row writes only its own element, and no
  // lock is needed.
  std::vector<double> results(kRows + 1, 0.0);
  ForEachRowInParallel(1, kRows, [&results](int row) {
    VariableList variables;
    ExpressionParser parser(&variables);
    for (int cell = 1; cell <= 50; ++cell) {
      // Set again for every cell because the Clear below removes it. Clearing also drops Z, so a
      // value found later cannot be left over from an earlier cell.
      variables.SetVariable("R", row);
      // Leaving early makes the row's sum too small, and the comparison after the loop then
      // reports that row. Row 1 must reach 50 * 2 = 100.
      if (parser.Evaluate("z = r*r + 1").find("Error") != std::string::npos) return;
      double z = 0.0;
      if (!variables.GetVariable("Z", z)) return;
      results[row] += z;
      variables.Clear();
    }
  });
  for (int row = 1; row <= kRows; ++row) EXPECT_EQ(results[row], 50.0 * (row * row + 1)) << row;
}

// Codes can be given as the enumeration or as a plain int. The argument is appended to a known
// text, but an unknown code drops it, as 999 shows.
TEST(ExpressionError, MessageIsTheCodesTextAndItsArgument) {
  const expression::Error withArgument(expression::ErrorCode::kUnknownVariable, 4, "q");
  EXPECT_EQ(withArgument.message, "Unknown variable q");
  EXPECT_EQ(withArgument.code, 103);
  EXPECT_EQ(withArgument.column, 4);
  EXPECT_EQ(expression::Error(2, 1).message, "Syntax error");
  EXPECT_EQ(expression::Error(300, 1).message, "Defining variable failed");
  EXPECT_EQ(expression::Error(999, 1, "ignored").message, "Unknown error");
  EXPECT_EQ(expression::ErrorText(0), "Unknown error");
}

}  // namespace
}  // namespace tavrin
