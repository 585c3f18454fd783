#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include "framework/allocation.h"

namespace tavrin {

// Text of a block of rows. Its memory grows by realloc and is written only
// as far as the text goes, so that room kept for a longer text than this
// grid's takes no pages.
class BlockText {
 public:
  // Room for at least `bytes` more characters after the end; throws
  // std::bad_alloc when memory is exhausted.
  char* Reserve(std::size_t bytes) {
    if (capacity_ < used_ + bytes) Grow(std::max(capacity_ * 2, used_ + bytes));
    return buffer_.get() + used_;
  }
  void Advance(char* end) { used_ = static_cast<std::size_t>(end - buffer_.get()); }
  void Clear() { used_ = 0; }
  const char* Data() const { return buffer_.get(); }
  std::size_t Size() const { return used_; }

 private:
  void Grow(std::size_t capacity) {
    char* grown = static_cast<char*>(std::realloc(buffer_.get(), capacity));
    if (grown == nullptr) throw std::bad_alloc();
    static_cast<void>(buffer_.release());
    buffer_.reset(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[], FreeDeleter> buffer_;
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
};

// Appends the values as "%g" texts, separated by the separator and ended
// by a newline: a grid row with tabs, a stack row (every level of every
// cell on a line of its own) with newlines.
void AppendValuesText(BlockText& text, const double* values, int count, char separator);

// Rows of a block of output text for nrows rows of valuesPerRow values: a
// few blocks for every thread of the cell loops, none above the block size.
int RowsPerOutputBlock(int nrows, int valuesPerRow);

}  // namespace tavrin
