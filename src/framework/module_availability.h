#pragma once

// Parts of a module that this version does not contain yet: a control file
// that asks for one ends the run at initialisation with this code, so that
// it never runs with a process silently left out.

namespace tavrin {

namespace error_code {
inline constexpr int kModuleNotAvailable = 120;  // a requested part is not available in this version
}  // namespace error_code

}  // namespace tavrin
