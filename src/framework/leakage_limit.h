#pragma once

namespace tavrin {

// A leakage coefficient (a river bed's kolmation, the leakage between two
// aquifers) that lets through more than its head difference every second
// is no bed or layer; beyond, the exchange of a step overflows.
inline constexpr double kLargestLeakageCoefficient = 1.0;  // [1/s]

}  // namespace tavrin
