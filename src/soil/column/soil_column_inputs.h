#pragma once

// What one soil column takes in: the control-file methods of its inner
// steps.

namespace tavrin::soil {

// Control-file values of the methods and switches.
inline constexpr int kFixedStepMethod = 2;    // finite differences with a fixed time step
inline constexpr int kDynamicStepMethod = 3;  // finite differences with a dynamic time step

}  // namespace tavrin::soil
