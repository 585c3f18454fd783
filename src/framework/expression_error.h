#pragma once

#include <string>
#include <string_view>

// The failure record of the expression evaluator. Every failure inside an
// evaluation raises an Error; ExpressionParser::Evaluate turns it into its
// "Error: ..." answer text, so a bad expression never ends the program.

namespace tavrin::expression {

// Codes of the evaluator's failures. 104 and 201 and the 500 range guard
// input that would otherwise give undefined behaviour or a silent wrong
// value (malformed numbers, stack-deep nesting, integer traps, infinities).
enum class ErrorCode : int {
  kSyntaxInPart = 1,
  kSyntax = 2,
  kParenthesisMissing = 3,
  kEmptyExpression = 4,
  kUnexpectedPart = 5,
  kUnexpectedEnd = 6,
  kValueExpected = 7,
  kUnknownOperator = 101,
  kUnknownFunction = 102,
  kUnknownVariable = 103,
  kInvalidNumber = 104,
  kTooLongExpression = 200,
  kTooDeepNesting = 201,
  kDefiningVariableFailed = 300,
  kIntegerExpected = 400,
  kNotFinite = 500,
  kIntegerOperandOutOfRange = 501,
  kDivisionByZero = 502,
  kShiftOutOfRange = 503,
};

// The fixed text of a code; "Unknown error" for any code not listed above.
std::string_view ErrorText(int code);

struct Error {
  // The message is the code's text followed by the argument (a token, a
  // name or the rest of the expression, as the raising place gives it).
  Error(ErrorCode errorCode, int errorColumn, std::string_view argument = {});
  Error(int errorCode, int errorColumn, std::string_view argument = {});

  int column;  // 1-based position in the expression; -1 where none applies
  int code;
  std::string message;
};

// Gives the value back when it is finite; otherwise raises kNotFinite naming
// the operator or function that produced it.
double RequireFinite(double value, std::string_view producer, int column);

}  // namespace tavrin::expression
