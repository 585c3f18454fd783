/*
 * Checks a case-insensitive list of name/value pairs through its own calls: setting or adding a
 * name overwrites a matching entry in place, otherwise the pair goes to the end, so entries stay
 * in the order of first insertion.
 */
#include "framework/variable_list.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

TEST(VariableList, LooksUpNamesWithoutRegardToCase) {
  VariableList list;
  double value = -1.0;
  EXPECT_FALSE(list.GetVariable("a", value));
  // A failed lookup leaves the caller's variable as it was.
  EXPECT_EQ(value, -1.0);
  EXPECT_TRUE(list.SetVariable("Rain_1", 2.5));
  ASSERT_TRUE(list.GetVariable("RAIN_1", value));
  EXPECT_EQ(value, 2.5);
  ASSERT_TRUE(list.GetVariable("rain_1", value));
  EXPECT_EQ(value, 2.5);
  // Names must match over their full length; neither a prefix nor a longer name finds Rain_1.
  EXPECT_FALSE(list.GetVariable("rain_", value));
  EXPECT_FALSE(list.GetVariable("rain_12", value));
}

TEST(VariableList, ReplacesAnExistingEntryAndAppendsNewOnes) {
  VariableList list;
  list.SetVariable("a", 1.0);
  list.AddVariable("b", 2.0);
  EXPECT_TRUE(list.SetVariable("A", 3.0));  // same entry, name now as written
  EXPECT_TRUE(list.AddVariable("B", 4.0));
  list.SetVariable("c", 5.0);
  ASSERT_EQ(list.Entries().size(), 3u);
  EXPECT_EQ(list.Entries()[0].name, "A");
  EXPECT_EQ(list.Entries()[0].value, 3.0);
  EXPECT_EQ(list.Entries()[1].name, "B");
  EXPECT_EQ(list.Entries()[1].value, 4.0);
  EXPECT_EQ(list.Entries()[2].name, "c");
  list.Clear();
  EXPECT_TRUE(list.Entries().empty());
  double value = 0.0;
  EXPECT_FALSE(list.GetVariable("a", value));
}

}  // namespace
}  // namespace tavrin
