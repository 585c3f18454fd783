#pragma once

#include <optional>
#include <string_view>

// The built-in functions and named constants of the evaluator.

namespace tavrin::expression {

// EULER and PI (any case), which win over variables of the same name.
std::optional<double> FindConstant(std::string_view name);

// Applies the built-in function of that name (any case): ABS, EXP, SIGN,
// SQRT, LOG (natural), LOG10, SIN, COS, TAN, ASIN, ACOS, ATAN (radians),
// FACTORIAL. An unknown name raises Error 102, a non-finite result Error 500,
// both at the column.
double ApplyFunction(std::string_view name, double x, int column);

// x! in floating point: x times every integer from x - 1 down to 2, where a
// product of 0 gives 1 (so 0! = 1 and a negative integer yields itself). A
// non-integer x raises Error 400 and a product beyond the double range
// Error 500, both at the column.
double Factorial(double x, int column);

}  // namespace tavrin::expression
