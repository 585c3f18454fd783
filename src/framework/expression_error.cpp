/*
 * Builds the error records that the expression evaluator throws. A numeric code selects a fixed
 * text, the constructors append the caller's argument to it, and RequireFinite throws such a
 * record for a result that is infinite or not a number.
 */
#include "framework/expression_error.h"

#include <cmath>

namespace tavrin::expression {

namespace {
// Also compared with in the constructor, so no listed code may use this same text.
constexpr std::string_view kUnknownErrorText = "Unknown error";
}  // namespace

std::string_view ErrorText(int code) {
  // The enum has a fixed underlying type, so casting any int is well defined; an unlisted code
  // matches no case and falls through to the unknown text.
  switch (static_cast<ErrorCode>(code)) {
    case ErrorCode::kSyntaxInPart:
      return "Syntax error in part: ";
    case ErrorCode::kSyntax:
      return "Syntax error";
    case ErrorCode::kParenthesisMissing:
      return "Parentesis ) missing";
    case ErrorCode::kEmptyExpression:
      return "Empty expression";
    case ErrorCode::kUnexpectedPart:
      return "Unexpected part: ";
    case ErrorCode::kUnexpectedEnd:
      return "Unexpected end of expression";
    case ErrorCode::kValueExpected:
      return "Value expected";
    case ErrorCode::kUnknownOperator:
      return "Unknown operator ";
    case ErrorCode::kUnknownFunction:
      return "Unknown function ";
    case ErrorCode::kUnknownVariable:
      // The argument is joined without a separator, so texts that expect one end in a space:
      // "Unknown variable " and "x" give "Unknown variable x".
      return "Unknown variable ";
    case ErrorCode::kInvalidNumber:
      return "Invalid number ";
    case ErrorCode::kTooLongExpression:
      return "Too long expression, maximum number of characters exceeded";
    case ErrorCode::kTooDeepNesting:
      return "Too deep nesting, maximum number of nested parentheses exceeded";
    case ErrorCode::kDefiningVariableFailed:
      return "Defining variable failed";
    case ErrorCode::kIntegerExpected:
      return "Integer value expected in function ";
    case ErrorCode::kNotFinite:
      return "Result is not a finite number in ";
    case ErrorCode::kIntegerOperandOutOfRange:
      return "Integer operand out of range in operator ";
    case ErrorCode::kDivisionByZero:
      return "Division by zero in operator ";
    case ErrorCode::kShiftOutOfRange:
      return "Shift out of range in operator ";
  }
  return kUnknownErrorText;
}

// Delegates to the int constructor, so that both ways of raising an error compose the message
// alike.
Error::Error(ErrorCode errorCode, int errorColumn, std::string_view argument)
    : Error(static_cast<int>(errorCode), errorColumn, argument) {}

Error::Error(int errorCode, int errorColumn, std::string_view argument)
    : column(errorColumn), code(errorCode), message(ErrorText(errorCode)) {
  // An unlisted code drops the argument: code 999 with "x" gives just "Unknown error", while code
  // still holds 999.
  if (message != kUnknownErrorText) message += argument;
}

double RequireFinite(double value, std::string_view producer, int column) {
  // Catches overflow as well as NaN: 1e308 * 10 is infinite in double and raises the error at the
  // given column.
  if (!std::isfinite(value)) throw Error(ErrorCode::kNotFinite, column, producer);
  return value;
}

}  // namespace tavrin::expression
