#pragma once

#include <optional>
#include <string_view>

// The binary operators of the evaluator, grouped by binding strength.

namespace tavrin::expression {

enum class BinaryOperator {
  kBitAnd,        // "&"
  kBitOr,         // "|"
  kShiftLeft,     // "<<"
  kShiftRight,    // ">>"
  kEqual,         // "="
  kNotEqual,      // "<>"
  kLess,          // "<"
  kGreater,       // ">"
  kLessEqual,     // "<="
  kGreaterEqual,  // ">="
  kAdd,           // "+"
  kSubtract,      // "-"
  kMultiply,      // "*"
  kDivide,        // "/"
  kRemainder,     // "%"
  kExclusiveOr,   // "||"
  kPower,         // "^"
};

// Binding levels of the binary operators, loosest first; every level is
// left-associative (so a^b^c is (a^b)^c).
inline constexpr int kLoosestBinaryLevel = 2;   // & | << >>
inline constexpr int kTightestBinaryLevel = 6;  // ^

// The operator that the token denotes on that level, if any.
std::optional<BinaryOperator> FindBinaryOperator(std::string_view token, int level);

// Applies the operator. The integer operators work on the operands truncated
// toward zero; an operand outside the int range, a remainder by zero, a shift
// whose count or result leaves the int range, and a non-finite result raise
// an Error at the column (the operator's position).
double ApplyBinaryOperator(BinaryOperator op, double a, double b, int column);

}  // namespace tavrin::expression
