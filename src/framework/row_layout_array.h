#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <type_traits>

#include "framework/allocation.h"
#include "framework/parallel_rows.h"

// A per-cell array of rows first..last, rowLength elements a row, whose
// elements are first written row by row on the threads of the cell loops.
// A fresh allocation's pages are mapped on their first write: taken here,
// in the thread layout of the loops that use the array, the faults do not
// fall on one thread or into a later cell loop, and each page lies with the
// thread whose rows it holds.

namespace tavrin {

template <class T>
class RowLayoutArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
                "the elements are filled into raw memory and released without destruction");

 public:
  RowLayoutArray() = default;
  // Throws std::bad_alloc when memory is exhausted.
  RowLayoutArray(int firstRow, int lastRow, std::size_t rowLength, const T& value)
      : firstRow_(firstRow), lastRow_(lastRow), rowLength_(rowLength) {
    const std::size_t rows = lastRow >= firstRow ? static_cast<std::size_t>(lastRow - firstRow) + 1 : 0;
    size_ = rows * rowLength;
    data_.reset(static_cast<T*>(std::malloc(size_ == 0 ? sizeof(T) : size_ * sizeof(T))));
    if (!data_) throw std::bad_alloc();
    Fill(value);
  }

  // Every element the value, by rows on the threads of the cell loops.
  void Fill(const T& value) {
    ForEachRowInParallel(firstRow_, lastRow_, [&](int row) { std::uninitialized_fill_n(Row(row), rowLength_, value); });
  }

  T* Row(int row) { return data_.get() + static_cast<std::size_t>(row - firstRow_) * rowLength_; }
  const T* Row(int row) const { return data_.get() + static_cast<std::size_t>(row - firstRow_) * rowLength_; }
  T* data() { return data_.get(); }
  const T* data() const { return data_.get(); }
  T& operator[](std::size_t k) { return data_.get()[k]; }
  const T& operator[](std::size_t k) const { return data_.get()[k]; }
  std::size_t size() const { return size_; }

 private:
  std::unique_ptr<T[], FreeDeleter> data_;
  int firstRow_ = 0;
  int lastRow_ = -1;
  std::size_t rowLength_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tavrin
