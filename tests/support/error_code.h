#pragma once

#include "framework/model_error.h"

namespace tavrin::test {

// The code of the ModelError that the call raises, 0 when it raises none.
template <class Call>
int ErrorCodeOf(Call&& call) {
  try {
    call();
  } catch (const ModelError& error) {
    return error.code;
  }
  return 0;
}

}  // namespace tavrin::test
