/*
 * Looks up named constants and applies the built-in functions, ignoring case in names.
 * ApplyFunction tries the factorial first, then scans kFunctions, and passes a table function's
 * result through RequireFinite so that an infinity or NaN becomes an Error at the caller's column.
 * Factorial does its own checks and is also called directly for the postfix "!".
 */
#include "framework/expression_functions.h"

#include <cmath>
#include <numbers>

#include "framework/expression_error.h"
#include "framework/string_helpers.h"

namespace tavrin::expression {

namespace {

constexpr std::string_view kFactorialName = "factorial";

double Sign(double x) { return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0); }

struct FunctionEntry {
  std::string_view name;
  double (*apply)(double);
};

constexpr FunctionEntry kFunctions[] = {
    {"ABS", [](double x) { return std::fabs(x); }},
    {"EXP", [](double x) { return std::exp(x); }},
    {"SIGN", Sign},
    {"SQRT", [](double x) { return std::sqrt(x); }},
    {"LOG", [](double x) { return std::log(x); }},
    {"LOG10", [](double x) { return std::log10(x); }},
    {"SIN", [](double x) { return std::sin(x); }},
    {"COS", [](double x) { return std::cos(x); }},
    {"TAN", [](double x) { return std::tan(x); }},
    {"ASIN", [](double x) { return std::asin(x); }},
    {"ACOS", [](double x) { return std::acos(x); }},
    {"ATAN", [](double x) { return std::atan(x); }},
};

}  // namespace

std::optional<double> FindConstant(std::string_view name) {
  if (EqualsIgnoringCase(name, "EULER")) return std::numbers::e;
  if (EqualsIgnoringCase(name, "PI")) return std::numbers::pi;
  return std::nullopt;
}

double ApplyFunction(std::string_view name, double x, int column) {
  // The factorial stands outside the table because it needs the column for its own errors, while
  // table entries take only the operand.
  if (EqualsIgnoringCase(name, kFactorialName)) return Factorial(x, column);
  for (const FunctionEntry& function : kFunctions) {
    if (EqualsIgnoringCase(name, function.name)) return RequireFinite(function.apply(x), name, column);
  }
  throw Error(ErrorCode::kUnknownFunction, column, name);
}

double Factorial(double x, int column) {
  // A NaN also fails here, since it compares unequal to itself.
  if (std::trunc(x) != x) throw Error(ErrorCode::kIntegerExpected, column, kFactorialName);
  double product = x;
  // Each factor is at least 2, so a huge x overflows to infinity within a
  // few hundred steps instead of counting down for ever.
  for (double factor = x - 1.0; factor >= 2.0; factor -= 1.0) {
    product *= factor;
    if (!std::isfinite(product)) break;
  }
  // Only x = 0 arrives with a product of 0; 4 runs 4 * 3 * 2 = 24, and -3 skips the loop and stays
  // -3.
  if (product == 0.0) product = 1.0;
  return RequireFinite(product, kFactorialName, column);
}

}  // namespace tavrin::expression
