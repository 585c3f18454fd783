#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "framework/model_object.h"

// The columns of a row inside the model domain, kept inside the grid; a row
// without an entry counts whole.

namespace tavrin::snow {

inline RowSpan DomainColumns(const std::vector<RowSpan>* spans, int row, int columns) {
  RowSpan span{1, columns};
  if (spans != nullptr && static_cast<std::size_t>(row) < spans->size()) span = (*spans)[static_cast<std::size_t>(row)];
  return RowSpan{std::max(span.first, 1), std::min(span.last, columns)};
}

}  // namespace tavrin::snow
