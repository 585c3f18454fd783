#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The named values an ExpressionParser reads and assigns. Names compare
// without regard to ASCII case; the first match wins and new names go to the
// end, so the order of first definition is kept. One list belongs to one
// thread at a time.

namespace tavrin {

class VariableList {
 public:
  struct Entry {
    std::string name;
    double value;
  };

  // Removes all variables.
  void Clear();

  // True with the value when a variable of that name exists.
  bool GetVariable(std::string_view name, double& value) const;

  // Replaces the entry of that name (its name then as written here, the new
  // value) or appends a new one. Always true: the list accepts every name.
  bool SetVariable(std::string_view name, double value);

  // Same as SetVariable.
  bool AddVariable(std::string_view name, double value);

  const std::vector<Entry>& Entries() const { return entries_; }
  std::size_t Size() const { return entries_.size(); }
  // Keeps the first count entries and removes the rest, as Clear and
  // defining those entries again would leave them.
  void Truncate(std::size_t count) {
    if (count < entries_.size()) entries_.resize(count);
  }
  // A new value for the entry at that position (0..Size()-1).
  void SetValueAt(std::size_t index, double value) { entries_.at(index).value = value; }

 private:
  Entry* Find(std::string_view name);
  const Entry* Find(std::string_view name) const;

  std::vector<Entry> entries_;
};

}  // namespace tavrin
