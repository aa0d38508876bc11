#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <numeric>
#include <optional>

#include "tests/SearchSides.h"

#include "tests/CountingAllocator.h"

using counting_allocator::allocationsLeft;
using counting_allocator::allocationsMade;

namespace targetsum {
namespace {

using testing_support::DataLines;
using testing_support::StopAfter;
using testing_support::TracedSeqs;

template <typename Side>
class SearchTest : public testing::Test {
 protected:
  Side side;
};

using Sides = testing::Types<testing_support::FastSide, testing_support::ReferenceSide>;
class SideNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, testing_support::FastSide> ? "Fast" : "Reference";
  }
};
TYPED_TEST_SUITE(SearchTest, Sides, SideNames);

struct Row {
  const char* name;
  std::vector<int> data;
  int target;
  std::optional<SeqList> result;
  std::vector<int> traced;
};

const std::vector<Row>& Rows() {
  static const std::vector<Row> rows = {
      {"DefaultData", {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}, 10, SeqList{3, 1, 2, 5}, {1, 2, 3, 4}},
      {"FirstEqualsTarget", {5}, 5, SeqList{1}, {}},
      {"FirstOfSeveralEqualsTarget", {6, 1, 2, 3}, 6, SeqList{1}, {}},
      {"LaterEqualsTarget", {1, 5}, 5, SeqList{2}, {1}},
      {"TwoRecords", {1, 2}, 3, SeqList{1, 2}, {1}},
      {"TwoEqualRecords", {2, 2}, 4, SeqList{1, 2}, {1}},
      {"ThreeRecords", {1, 2, 3}, 6, SeqList{2, 1, 3}, {1, 2}},
      {"ComplementFirst", {2, 1, 1, 3}, 4, SeqList{2, 1, 3}, {1, 2}},
      {"SkipsOverlap", {4, 4, 2}, 6, SeqList{1, 3}, {1, 2}},
      {"MissesThreeOnes", {1, 1, 1}, 3, std::nullopt, {1, 2, 3}},
      {"MissesThreeThreeFour", {3, 3, 4}, 10, std::nullopt, {1, 2, 3}},
      {"AllAboveTarget", {7, 8, 9}, 5, std::nullopt, {1, 2, 3}},
  };
  return rows;
}

TYPED_TEST(SearchTest, KnownInputsGiveTheirResultAndTracedRecords) {
  for (const Row& row : Rows()) {
    SCOPED_TRACE(row.name);
    decltype(this->side) side;
    VectorLineList trace;
    const bool found = side.Find(row.target, DataLines(row.data), &trace);
    EXPECT_EQ(found, row.result.has_value());
    EXPECT_EQ(side.Result(), row.result.value_or(SeqList{}));
    EXPECT_EQ(TracedSeqs(trace), row.traced);
  }
}

TYPED_TEST(SearchTest, DefaultDataFillsTheTableRecordByRecord) {
  const auto data = DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  const std::vector<std::vector<SeqList>> expected = {
      {{1}, {}, {}, {}, {}, {}, {}, {}, {}},
      {{1}, {2}, {2, 1}, {}, {}, {}, {}, {}, {}},
      {{1}, {2}, {2, 1}, {3}, {3, 1}, {3, 2}, {3, 1, 2}, {}, {}},
      {{1}, {2}, {2, 1}, {3}, {3, 1}, {3, 2}, {3, 1, 2}, {}, {}},
  };
  for (std::size_t records = 1; records <= expected.size(); ++records) {
    SCOPED_TRACE("records " + std::to_string(records));
    decltype(this->side) side;
    VectorLineList prefix;
    for (std::size_t j = 0; j < records; ++j) prefix.Add(data.Get(static_cast<int>(j)));
    EXPECT_FALSE(side.Find(10, prefix, nullptr));
    for (std::int64_t k = 0; k < 9; ++k)
      EXPECT_EQ(side.Entry(k), expected[records - 1][static_cast<std::size_t>(k)]) << "entry " << k;
  }
}

TYPED_TEST(SearchTest, TieRuleKeepsFewerRecordsAndOlderOnTies) {
  EXPECT_FALSE(this->side.Find(7, DataLines({1, 2, 3}), nullptr));
  const std::vector<SeqList> expected = {{1}, {2}, {3}, {3, 1}, {3, 2}, {3, 1, 2}};
  for (std::int64_t k = 0; k < 6; ++k) EXPECT_EQ(this->side.Entry(k), expected[static_cast<std::size_t>(k)]);
  // After Seq 2 alone, entry 2 holds the two-record combination.
  decltype(this->side) prefix;
  EXPECT_FALSE(prefix.Find(7, DataLines({1, 2}), nullptr));
  EXPECT_EQ(prefix.Entry(2), (SeqList{2, 1}));
}

TYPED_TEST(SearchTest, SmallerTargetKeepsHigherEntriesAndClearsTheOnesItUses) {
  EXPECT_FALSE(this->side.Find(10, DataLines({3, 3, 4}), nullptr));
  const SeqList entry6 = this->side.Entry(6);  // sum 7
  EXPECT_EQ(entry6, (SeqList{3, 1}));
  EXPECT_TRUE(this->side.Find(5, DataLines({4, 1}), nullptr));
  EXPECT_EQ(this->side.Result(), (SeqList{1, 2}));
  EXPECT_EQ(this->side.Length(), 9);
  EXPECT_EQ(this->side.Entry(0), SeqList{});  // the old {1} is cleared; Seq 2 completed before being stored
  EXPECT_EQ(this->side.Entry(3), SeqList{1});
  EXPECT_EQ(this->side.Entry(6), entry6);
  EXPECT_EQ(this->side.Entry(2), SeqList{});
}

TYPED_TEST(SearchTest, RepeatedSearchGivesTheSameResultAndTrace) {
  const auto data = DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  VectorLineList first;
  VectorLineList second;
  EXPECT_TRUE(this->side.Find(10, data, &first));
  const SeqList result = this->side.Result();
  EXPECT_TRUE(this->side.Find(10, data, &second));
  EXPECT_EQ(this->side.Result(), result);
  EXPECT_EQ(first.lines(), second.lines());
}

// The document's example: records 1 to 7, target 29, no subset reaches it.
TEST(CallCountTest, ReferenceMakesTheLiteralNumberOfCalls) {
  testing_support::ReferenceSide reference;
  EXPECT_FALSE(reference.Find(29, DataLines({1, 2, 3, 4, 5, 6, 7}), nullptr));
  EXPECT_EQ(reference.search.Calls(), 223529u);
}

TEST(CallCountTest, SkippingQuietLoopsMakesTheSameCallsInBothModels) {
  const auto data = DataLines({1, 2, 3, 4, 5, 6, 7});
  testing_support::FastSide quiet({.hotLoops = false});
  EXPECT_FALSE(quiet.Find(29, data, nullptr));
  EXPECT_FALSE(quiet.search.Stats().hotLoops);
  EXPECT_EQ(quiet.search.Stats().calls, 810u);
  testing_support::ReferenceSide skipping;
  skipping.search.SetSkipping(true);
  EXPECT_FALSE(skipping.Find(29, data, nullptr));
  EXPECT_EQ(skipping.search.Calls(), 810u);
}

TEST(CallCountTest, HotLoopsMakeFewerCallsThanSkippingQuietLoops) {
  testing_support::FastSide fast;
  EXPECT_FALSE(fast.Find(29, DataLines({1, 2, 3, 4, 5, 6, 7}), nullptr));
  EXPECT_TRUE(fast.search.Stats().hotLoops);
  EXPECT_LT(fast.search.Stats().calls, 810u);
}

TEST(SearchInputTest, RejectsUncheckedInputBeforeChangingAnything) {
  CombinationSearch search;
  EXPECT_THROW((void)search.FindCombination(2, DataLines({1}), nullptr), std::invalid_argument);
  EXPECT_THROW((void)search.FindCombination(5, DataLines({0}), nullptr), std::invalid_argument);
  VectorLineList untrimmed({" 1"});
  EXPECT_THROW((void)search.FindCombination(5, untrimmed, nullptr), std::invalid_argument);
  EXPECT_EQ(search.Table().Length(), 0);
}

TEST(SearchCancelTest, LeavesNoResultAndWritesNoFurtherTrace) {
  CombinationSearch search;
  // (Asked twice before the first record: after the bookkeeping's set-up
  // and after the table's.)
  StopAfter control(3);
  VectorLineList trace;
  // Many records, each with a trace block, so the countdown runs out.
  std::vector<int> values(20000, 1000);
  EXPECT_EQ(search.FindCombination(5, DataLines(values), &trace, &control), SearchOutcome::kCancelled);
  EXPECT_TRUE(search.ResultSeqs().Empty());
  // The lines written before the cancel stay; the rest are never written.
  ASSERT_GT(trace.Count(), 0);
  EXPECT_LT(trace.Count(), 20000 * 7);
  EXPECT_EQ(trace.Get(0), "Run No.1");
}

class ThrowAfter final : public SearchControl {
 public:
  explicit ThrowAfter(int polls) : polls_(polls) {}
  bool KeepGoing(int, int) override {
    if (--polls_ <= 0) throw std::runtime_error("control failed");
    return true;
  }

 private:
  int polls_;
};

// What a search on a fresh object gives: the outcome, ResultSeqs and trace.
struct Observed {
  SearchOutcome outcome;
  SeqList result;
  std::vector<std::string> trace;
  friend bool operator==(const Observed&, const Observed&) = default;
};

Observed Observe(CombinationSearch& search, int target, const std::vector<int>& values) {
  VectorLineList trace;
  const SearchOutcome outcome = search.FindCombination(target, DataLines(values), &trace);
  return {outcome, search.ResultSeqs(), trace.lines()};
}

std::vector<int> OneToTwenty() {
  std::vector<int> values(20);
  std::iota(values.begin(), values.end(), 1);
  return values;
}

// Each way a search can be cut off, then searches on the same object that
// must give what a fresh object gives.
TEST(SearchInterruptionTest, LeavesTheObjectAsGoodAsNew) {
  struct Interruption {
    const char* name;
    std::function<void(CombinationSearch&)> run;
  };
  const VectorLineList oneToTwenty = DataLines(OneToTwenty());
  auto firstSearch = [&](CombinationSearch& search, SearchControl* control) {
    VectorLineList trace;
    return search.FindCombination(211, oneToTwenty, &trace, control);
  };
  // A fixed memory figure, so that no reading of the machine's figures
  // (whose streams swallow allocation failures) comes between.
  constexpr std::uint64_t kMemory = std::uint64_t{8} << 30;
  long allocationsOfOneSearch = 0;
  {
    CombinationSearch search;
    search.SetMemoryLimit(kMemory);
    VectorLineList trace;
    trace.Assign(std::vector<std::string>(5000));  // room, so the count is the search's own
    trace.Clear();
    allocationsMade = 0;
    (void)search.FindCombination(211, oneToTwenty, &trace);
    allocationsOfOneSearch = allocationsMade;
  }
  ASSERT_GT(allocationsOfOneSearch, 100);
  std::vector<Interruption> interruptions = {
      {"CancelInTheMiddle",
       [&](CombinationSearch& search) {
         StopAfter control(1);  // the search asks only a few times
         EXPECT_EQ(firstSearch(search, &control), SearchOutcome::kCancelled);
       }},
      {"ControlThrows",
       [&](CombinationSearch& search) {
         ThrowAfter control(1);
         EXPECT_THROW((void)firstSearch(search, &control), std::runtime_error);
       }},
      {"MemoryRefusedInTheMiddle",
       [](CombinationSearch& search) {
         // Blocks of 3002 lines: the first few fit, a later one does not.
         search.SetMemoryLimit(2 << 20);
         VectorLineList trace;
         EXPECT_THROW((void)search.FindCombination(3000, DataLines(OneToTwenty()), &trace), CapacityError);
         EXPECT_GT(trace.Count(), 3002);
         EXPECT_TRUE(search.ResultSeqs().Empty());
         search.SetMemoryLimit(0);
       }},
  };
  // Every allocation point of the early part (records, table pages, trace
  // prefixes), then a few later ones.
  std::vector<long> perMilles;
  for (long perMille = 1; perMille <= 30; ++perMille) perMilles.push_back(perMille);
  for (long perMille : {100, 500, 900}) perMilles.push_back(perMille);
  for (const long perMille : perMilles) {
    interruptions.push_back(
        {"AllocationFailsAtPerMille", [&, perMille](CombinationSearch& search) {
           search.SetMemoryLimit(kMemory);
           // A search before, so that there is something to spoil.
           VectorLineList trace;
           EXPECT_EQ(search.FindCombination(10, DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1}), &trace),
                     SearchOutcome::kFound);
           VectorLineList failing;
           allocationsLeft = std::max(1L, allocationsOfOneSearch * perMille / 1000);
           EXPECT_THROW((void)search.FindCombination(211, oneToTwenty, &failing), std::bad_alloc)
               << perMille << " per mille";
           allocationsLeft = 0;
           EXPECT_TRUE(search.ResultSeqs().Empty());
           search.SetMemoryLimit(0);
         }});
  }
  const std::vector<int> repro = {5, 9, 13, 2, 40, 7, 3};
  for (const Interruption& interruption : interruptions) {
    SCOPED_TRACE(interruption.name);
    CombinationSearch search;
    interruption.run(search);
    // The default data (a target searched before the interruption), the
    // case of the report, and the interrupted target once more.
    CombinationSearch fresh10;
    const std::vector<int> defaults = {1, 2, 4, 1, 3, 5, 3, 2, 2, 1};
    EXPECT_EQ(Observe(search, 10, defaults), Observe(fresh10, 10, defaults));
    CombinationSearch fresh;
    const Observed second = Observe(search, 30, repro);
    EXPECT_EQ(second, Observe(fresh, 30, repro));
    EXPECT_EQ(second.result, (SeqList{3, 1, 2, 7}));
    CombinationSearch fresh211;
    EXPECT_EQ(Observe(search, 211, OneToTwenty()), Observe(fresh211, 211, OneToTwenty()));
  }
}

// A control that cancels once the last record is under way.
class CancelAtLastRecord final : public SearchControl {
 public:
  bool KeepGoing(int recordsDone, int recordsTotal) override { return recordsDone + 1 < recordsTotal; }
};

TEST(SearchCancelTest, AfterTheLastRecordWasTriedReportsTheRealOutcome) {
  CombinationSearch search;
  CancelAtLastRecord control;
  VectorLineList trace;
  // The last record is above the target: trying it is nothing, its block is long.
  EXPECT_EQ(search.FindCombination(50000, DataLines({1, 2, 100000}), &trace, &control), SearchOutcome::kNotFound);
  EXPECT_TRUE(search.ResultSeqs().Empty());
  EXPECT_GT(trace.Count(), 2 * 50002);
  EXPECT_EQ(trace.Get(2 * 50002), "Run No.3");
}

TEST(SearchMethodTest, LargeTargetLeavesLaterSmallSearchesOnTheDenseScan) {
  CombinationSearch fresh;
  EXPECT_EQ(fresh.FindCombination(211, DataLines(OneToTwenty()), nullptr), SearchOutcome::kNotFound);
  CombinationSearch search;
  EXPECT_EQ(search.FindCombination(3000000, DataLines({1}), nullptr), SearchOutcome::kNotFound);
  EXPECT_EQ(search.Table().DenseCount(), UnitSeqs::kDenseLimit);
  EXPECT_EQ(search.FindCombination(211, DataLines(OneToTwenty()), nullptr), SearchOutcome::kNotFound);
  // The dense scan counts its steps differently from the sparse one.
  EXPECT_EQ(search.Stats().loopSteps, fresh.Stats().loopSteps);
}

// A search keeps hot loops (memory growing with the fillable entries);
// where the guard refuses them, on a tiny table, or with few records over
// a large reach, it skips quiet loops. Both give the same outputs.
TEST(SearchMethodTest, ChosenByTheMemoryEstimate) {
  struct Case {
    const char* name;
    std::vector<int> values;
    int target;
    std::uint64_t memory;  // 0: the machine's figure
    bool hotLoops;
  };
  const std::vector<Case> cases = {
      {"DefaultData", {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}, 10, 0, false},  // a tiny table
      {"OneToTwenty", OneToTwenty(), 211, 0, true},
      {"HugeTargetFewRecords", {1, 2, 3, 4, 5, 6, 7, 8}, 2147483647, 0, true},  // 36 entries can be filled
      {"FewLargeRecords", {140892, 596854, 888599, 841236, 800876, 66173, 267460, 123647}, 1298516, 0,
       false},  // at most 256 sums over 1.3 million entries
      {"HugeReach", std::vector<int>(9, 1000000), 3000000, 0, true},
      {"GuardAllows", std::vector<int>(10, 1000), 10001, 8 << 20, true},
      {"GuardRefuses", std::vector<int>(10, 100000), 1000001, 8 << 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CombinationSearch search;
    search.SetMemoryLimit(c.memory);
    (void)search.FindCombination(c.target, DataLines(c.values), nullptr);
    const SearchStats& stats = search.Stats();
    EXPECT_EQ(stats.hotLoops, c.hotLoops) << stats.hotBytes << " bytes";
  }
}

TEST(SearchMemoryTest, LargeTargetWithFewRecordsKeepsTheTableSmall) {
  CombinationSearch search;
  EXPECT_EQ(search.FindCombination(2147483647, DataLines({1}), nullptr), SearchOutcome::kNotFound);
  EXPECT_LT(search.Table().BytesInUse(), 64u << 20);
}

// Skipping quiet loops is only cheap with few records, so with more a
// search whose bookkeeping the guard refuses is refused, and says how much
// it would need; the object serves the next search as a fresh one would.
TEST(SearchMemoryTest, BookkeepingBeyondTheBudgetIsRefusedNamingTheMemory) {
  CombinationSearch search;
  search.SetMemoryLimit(8 << 20);
  const std::vector<int> values(20, 100000);
  try {
    (void)search.FindCombination(2000001, DataLines(values), nullptr);
    FAIL() << "no CapacityError";
  } catch (const CapacityError& error) {
    EXPECT_NE(std::string(error.what()).find("Target 2000001 with 20 records below it needs about "), std::string::npos)
        << error.what();
    EXPECT_NE(std::string(error.what()).find(" MB of memory for its search"), std::string::npos) << error.what();
  }
  EXPECT_TRUE(search.ResultSeqs().Empty());
  search.SetMemoryLimit(0);
  EXPECT_EQ(search.FindCombination(10, DataLines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1}), nullptr), SearchOutcome::kFound);
  EXPECT_EQ(search.ResultSeqs(), SeqList({3, 1, 2, 5}));
}

TEST(SearchMemoryTest, RetainedTraceBeyondTheBudgetIsRefusedNamingTheTarget) {
  CombinationSearch search;
  search.SetMemoryLimit(16 << 20);  // room for the table, not for a block of a million lines
  VectorLineList trace;
  try {
    (void)search.FindCombination(1000000, DataLines({1, 2}), &trace);
    FAIL() << "no CapacityError";
  } catch (const CapacityError& error) {
    EXPECT_NE(std::string(error.what()).find("Target 1000000 needs about"), std::string::npos) << error.what();
  }
  EXPECT_EQ(trace.Count(), 0);
  EXPECT_TRUE(search.ResultSeqs().Empty());
}

}  // namespace
}  // namespace targetsum
