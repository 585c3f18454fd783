#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace tavrin::test {

// The name of a table row's test: its `what` with every character that a
// test name cannot hold turned into '_'.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (char ch : std::string(info.param.what)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

}  // namespace tavrin::test
