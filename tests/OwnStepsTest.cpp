// The call log of the hot-loop method, replayed without the bookkeeping,
// must rebuild the search's own table: otherwise the benchmark's floor
// would time other calls than the search made.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "reference/OwnSteps.h"
#include "tests/SearchSides.h"

namespace targetsum {
namespace {

using testing_support::DataLines;

struct LogCase {
  const char* name;
  int target;
  std::vector<int> values;
};

std::vector<int> Drawn(unsigned seed, int count, int most) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(1, most);
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back(value(random));
  return values;
}

TEST(OwnStepsTest, TheLoggedCallsRebuildTheSearchsTable) {
  const std::vector<LogCase> cases = {
      {"the default data", 10, {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}},
      {"a miss of the procedure", 10, {3, 3, 4}},
      {"30 values, found", 3000, Drawn(7, 30, 300)},
      {"20 values, unreachable", 100000, Drawn(8, 20, 300)},
      // Past 64 records signatures no longer decide disjointness alone.
      {"80 values", 5000, Drawn(9, 80, 200)},
  };
  for (const LogCase& logCase : cases) {
    SCOPED_TRACE(logCase.name);
    CombinationSearch search;
    search.SetTuning({.hotLoopsFromReach = 0, .quietUpToRecords = 0});
    std::vector<CombinationSearch::LoggedCall> calls;
    search.LogCalls(&calls);
    const SearchOutcome outcome = search.FindCombination(logCase.target, DataLines(logCase.values), nullptr);
    ASSERT_TRUE(search.Stats().hotLoops);
    UnitSeqs table;
    const OwnStepsReplay replay = ReplayOwnSteps(logCase.target, logCase.values.size(), calls, table);
    EXPECT_FALSE(replay.misfit);
    EXPECT_EQ(replay.found, outcome == SearchOutcome::kFound);
    EXPECT_EQ(replay.calls, search.Stats().calls);
    EXPECT_EQ(replay.stores, search.Stats().stores);
    for (std::int64_t k = 0; k + 2 <= logCase.target; ++k)
      ASSERT_EQ(table.List(k), search.Table().List(k)) << "entry " << k;
  }
}

}  // namespace
}  // namespace targetsum
