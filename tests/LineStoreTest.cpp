#include <gtest/gtest.h>

#include "base/LineList.h"
#include "window/LineStore.h"

namespace targetsum {
namespace {

TEST(LineStoreTest, KeepsEveryLineAcrossChunksAndIndexPages) {
  LineStore store;
  VectorLineList model;
  for (int i = 0; i < 200000; ++i) {  // several text chunks and index pages
    const std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 17), '.');
    store.Add(line);
    model.Add(line);
  }
  store.Add(std::string(3 << 20, 'x'));  // longer than a chunk
  model.Add(std::string(3 << 20, 'x'));
  store.Put(5, "short");
  model.Put(5, "short");
  store.Put(7, std::string(100, 'y'));
  model.Put(7, std::string(100, 'y'));
  store.Delete(70000);
  model.Delete(70000);
  ASSERT_EQ(store.Count(), model.Count());
  for (int i = 0; i < model.Count(); ++i) ASSERT_EQ(store.View(i), model.lines()[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(store.LongestLine(), std::size_t{3} << 20);
  EXPECT_THROW(store.Put(store.Count(), "x"), std::out_of_range);

  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  store.Add("again");
  EXPECT_EQ(store.Get(0), "again");
}

TEST(SplitLinesTest, SplitsAtLineFeedsOnly) {
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitLines("a\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitLines("a\r\n\nb"), (std::vector<std::string>{"a\r", "", "b"}));
  EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace targetsum
