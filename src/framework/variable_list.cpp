/*
 * Keeps named numbers in a vector; access by name goes through one linear search, so its cost
 * grows with the number of entries.
 */
#include "framework/variable_list.h"

#include <algorithm>
#include <utility>

#include "framework/string_helpers.h"

namespace tavrin {

void VariableList::Clear() { entries_.clear(); }

bool VariableList::GetVariable(std::string_view name, double& value) const {
  const Entry* entry = Find(name);
  if (entry == nullptr) return false;
  value = entry->value;
  return true;
}

bool VariableList::SetVariable(std::string_view name, double value) {
  Entry* entry = Find(name);
  if (entry == nullptr) {
    entries_.push_back(Entry{std::string(name), value});
    return true;
  }
  entry->name.assign(name);
  entry->value = value;
  return true;
}

bool VariableList::AddVariable(std::string_view name, double value) { return SetVariable(name, value); }

VariableList::Entry* VariableList::Find(std::string_view name) {
  // The const overload does the search. Casting const away is allowed because this object is not
  // const here. The pointer is good only until entries_ is changed in size.
  return const_cast<Entry*>(std::as_const(*this).Find(name));
}

const VariableList::Entry* VariableList::Find(std::string_view name) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [name](const Entry& e) { return EqualsIgnoringCase(e.name, name); });
  return it == entries_.end() ? nullptr : &*it;
}

}  // namespace tavrin
