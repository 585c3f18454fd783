#pragma once

// Statements of the silting-up block that compute what the built-in
// parameters (method 1) give, with the soil parameters SU_PAR01..08 set to
// A..H of method 1; no escape for a soil without sand. Untilled land (O = 0)
// runs them too, so the power of O is taken only after tillage.

namespace tavrin::test {

inline constexpr const char* kBuiltInEquivalentStatements =
    "SiltingUpExpressions {\n"
    "X = A;\n"
    "Y = B * K^C * (100*L)^D;\n"
    "Z = (O > 0) * E * (100*L)^F * K^G * (O + (O <= 0))^H;\n"
    "W = (P > 0.05) * (P < 76.2) * (11.89 + 8.73 * LOG10(P + (P <= 0.05))) + (P >= 76.2) * 28.33;\n"
    "V = ((X - Y) * EXP(-Z * Q) + Y) * R / 60;\n"
    "}\n";

}  // namespace tavrin::test
