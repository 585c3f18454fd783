/*
 * Maps operator tokens to BinaryOperator values and computes them on doubles. kOperators holds
 * each operator's spelling and binding level; FindBinaryOperator searches it by both, and TextOf
 * reads it backwards to name the operator in errors. ApplyBinaryOperator handles comparisons and
 * floating-point arithmetic itself and hands the remaining operators to IntegerOperation, which
 * first brings both operands into the int range. Failures are thrown as Error with the column the
 * caller passes in.
 */
#include "framework/expression_operators.h"

#include <climits>
#include <cmath>

#include "framework/expression_error.h"

namespace tavrin::expression {

namespace {

struct OperatorEntry {
  std::string_view text;
  BinaryOperator op;
  // A higher level binds tighter. The values must stay within kLoosestBinaryLevel to
  // kTightestBinaryLevel, because the parser asks for no others.
  int level;
};

constexpr OperatorEntry kOperators[] = {
    {"&", BinaryOperator::kBitAnd, 2},        {"|", BinaryOperator::kBitOr, 2},   {"<<", BinaryOperator::kShiftLeft, 2},
    {">>", BinaryOperator::kShiftRight, 2},   {"=", BinaryOperator::kEqual, 3},   {"<>", BinaryOperator::kNotEqual, 3},
    {"<", BinaryOperator::kLess, 3},          {">", BinaryOperator::kGreater, 3}, {"<=", BinaryOperator::kLessEqual, 3},
    {">=", BinaryOperator::kGreaterEqual, 3}, {"+", BinaryOperator::kAdd, 4},     {"-", BinaryOperator::kSubtract, 4},
    {"*", BinaryOperator::kMultiply, 5},      {"/", BinaryOperator::kDivide, 5},  {"%", BinaryOperator::kRemainder, 5},
    {"||", BinaryOperator::kExclusiveOr, 5},  {"^", BinaryOperator::kPower, 6},
};

std::string_view TextOf(BinaryOperator op) {
  for (const OperatorEntry& entry : kOperators) {
    if (entry.op == op) return entry.text;
  }
  return {};
}

// The operand truncated toward zero, which must fit an int.
long long IntegerOperand(double value, BinaryOperator op, int column) {
  const double truncated = std::trunc(value);
  // Written as a negated range test so that NaN, for which both comparisons are false, is rejected
  // before the cast.
  if (!(truncated >= INT_MIN && truncated <= INT_MAX)) {
    throw Error(ErrorCode::kIntegerOperandOutOfRange, column, TextOf(op));
  }
  return static_cast<long long>(truncated);
}

// Shift count in 0..31 and a result that an int holds: no bit is lost.
int CheckedShiftCount(long long count, BinaryOperator op, int column) {
  if (count < 0 || count >= static_cast<long long>(sizeof(int) * CHAR_BIT)) {
    throw Error(ErrorCode::kShiftOutOfRange, column, TextOf(op));
  }
  return static_cast<int>(count);
}

double IntegerOperation(BinaryOperator op, double a, double b, int column) {
  const long long x = IntegerOperand(a, op, column);
  const long long y = IntegerOperand(b, op, column);
  switch (op) {
    case BinaryOperator::kBitAnd:
      return static_cast<double>(x & y);
    case BinaryOperator::kBitOr:
      return static_cast<double>(x | y);
    case BinaryOperator::kExclusiveOr:
      return static_cast<double>(x ^ y);
    case BinaryOperator::kRemainder:
      if (y == 0) throw Error(ErrorCode::kDivisionByZero, column, TextOf(op));
      return static_cast<double>(x % y);  // 64-bit, so INT_MIN % -1 is simply 0
    case BinaryOperator::kShiftLeft: {
      // Multiplying avoids shifting a negative value. With |x| at most 2^31 and a count at most 31
      // the product stays within 2^62, so it fits a long long and the int range can be tested
      // afterwards: 1 << 31 is refused, -1 << 31 gives INT_MIN.
      const long long shifted = x * (1LL << CheckedShiftCount(y, op, column));
      if (shifted < INT_MIN || shifted > INT_MAX) throw Error(ErrorCode::kShiftOutOfRange, column, TextOf(op));
      return static_cast<double>(shifted);
    }
    case BinaryOperator::kShiftRight:
      return static_cast<double>(x >> CheckedShiftCount(y, op, column));  // arithmetic: keeps the sign
    default:
      return 0.0;  // not an integer operator; never called so
  }
}

}  // namespace

std::optional<BinaryOperator> FindBinaryOperator(std::string_view token, int level) {
  for (const OperatorEntry& entry : kOperators) {
    // Requiring the level to match makes a loop on one level stop at an operator of another, which
    // is left to an outer call: "+" is found on level 4 but not on 5.
    if (entry.level == level && entry.text == token) return entry.op;
  }
  return std::nullopt;
}

double ApplyBinaryOperator(BinaryOperator op, double a, double b, int column) {
  switch (op) {
    case BinaryOperator::kEqual:
      return a == b ? 1.0 : 0.0;
    case BinaryOperator::kNotEqual:
      return a != b ? 1.0 : 0.0;
    case BinaryOperator::kLess:
      return a < b ? 1.0 : 0.0;
    case BinaryOperator::kGreater:
      return a > b ? 1.0 : 0.0;
    case BinaryOperator::kLessEqual:
      return a <= b ? 1.0 : 0.0;
    case BinaryOperator::kGreaterEqual:
      return a >= b ? 1.0 : 0.0;
    case BinaryOperator::kAdd:
      return RequireFinite(a + b, TextOf(op), column);
    case BinaryOperator::kSubtract:
      return RequireFinite(a - b, TextOf(op), column);
    case BinaryOperator::kMultiply:
      return RequireFinite(a * b, TextOf(op), column);
    case BinaryOperator::kDivide:
      // No test for b == 0 is needed: floating-point division then gives an infinity or NaN, which
      // RequireFinite turns into an error.
      return RequireFinite(a / b, TextOf(op), column);
    case BinaryOperator::kPower:
      return RequireFinite(std::pow(a, b), TextOf(op), column);
    default:
      return IntegerOperation(op, a, b, column);
  }
}

}  // namespace tavrin::expression
