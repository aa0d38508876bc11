// A search that fails at any allocation leaves its object as good as new,
// the bookkeeping takes no more memory than the guard weighed, and a
// Cancel is answered while the lines are read.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "base/MemoryBudget.h"
#include "base/Text.h"
#include "search/CombinationSearch.h"
#include "search/TraceModel.h"

#include "tests/CountingAllocator.h"

using counting_allocator::allocationsMade;
using counting_allocator::FailsAtAllocation;
using counting_allocator::liveBytes;
using counting_allocator::peakBytes;

namespace targetsum {
namespace {

VectorLineList Lines(const std::vector<int>& values) {
  VectorLineList lines;
  for (int value : values) lines.Add(Decimal(value));
  return lines;
}

std::vector<std::int64_t> FilledEntries(const UnitSeqs& table) {
  std::vector<std::int64_t> filled;
  for (std::int64_t k = table.NextNonEmpty(0); k != UnitSeqs::kNone; k = table.NextNonEmpty(k + 1)) filled.push_back(k);
  return filled;
}

// A search that runs out of memory while the table grows to thousands of
// pages, at each allocation in turn; then the searches a fresh object
// makes must give the same. (A page index left half grown hides the
// entries of far pages from the next search's clearing: their stale
// lists complete the target with a record the data does not have.)
TEST(AllocationFailureTest, GrowingTheTableLeavesItAsGoodAsNew) {
  const VectorLineList small = Lines({1, 2});
  const VectorLineList far = Lines({1, 2000000});
  const VectorLineList next = Lines({2, 5, 2000000});
  for (long failAt = 1; failAt < 200; ++failAt) {
    SCOPED_TRACE("allocation " + std::to_string(failAt));
    CombinationSearch search;
    search.SetMemoryLimit(std::uint64_t{8} << 30);
    ASSERT_EQ(search.FindCombination(100, small, nullptr), SearchOutcome::kNotFound);
    if (!FailsAtAllocation(failAt, [&] { (void)search.FindCombination(3000000, far, nullptr); }))
      break;  // every allocation point was tried
    ASSERT_EQ(search.FindCombination(3000000, far, nullptr), SearchOutcome::kNotFound);
    const SearchOutcome outcome = search.FindCombination(2000002, next, nullptr);
    CombinationSearch fresh;
    ASSERT_EQ(fresh.FindCombination(3000000, far, nullptr), SearchOutcome::kNotFound);
    EXPECT_EQ(outcome, fresh.FindCombination(2000002, next, nullptr));
    const auto seqs = [](const CombinationSearch& s) {
      return std::vector<Seq>(s.ResultSeqs().Items().begin(), s.ResultSeqs().Items().end());
    };
    EXPECT_EQ(seqs(search), seqs(fresh));
    EXPECT_EQ(FilledEntries(search.Table()), FilledEntries(fresh.Table()));
  }
}

// Each way of the hot-loop method (helpers, the disjoint index, record
// bitmaps where signatures are not exact) run out of memory at many
// points of a search; the searches after it must give what a fresh
// object's give.
TEST(AllocationFailureTest, HotLoopsLeaveTheObjectAsGoodAsNew) {
  struct Way {
    const char* name;
    CombinationSearch::Tuning tuning;
  };
  const std::vector<Way> ways = {
      {"Default", {.hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"HelpersAndIndex", {.hotLoopsFromReach = 0, .quietUpToRecords = 0, .helpers = 2, .parallelFromWords = 2,
                           .shareFromNanoseconds = 0, .disjointIndex = HotLoops::IndexUse::kAlways}},
      {"InexactSignatures", {.exactRecords = 8, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"NarrowWords", {.hotLoopsFromReach = 0, .quietUpToRecords = 0, .wideWords = false}},
  };
  std::vector<int> values;
  for (int i = 1; i <= 24; ++i) values.push_back(2 * (i * 37 % 200) + 2);
  const VectorLineList data = Lines(values);
  const VectorLineList defaults = Lines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1});
  const auto observe = [](CombinationSearch& search, int target, const VectorLineList& lines) {
    VectorLineList trace;
    const SearchOutcome outcome = search.FindCombination(target, lines, &trace);
    std::vector<std::string> seen = trace.lines();
    seen.push_back(std::to_string(static_cast<int>(outcome)));
    for (Seq seq : search.ResultSeqs().Items()) seen.push_back(std::to_string(seq));
    return seen;
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    CombinationSearch fresh;
    fresh.SetTuning(way.tuning);
    const auto expected = observe(fresh, 2001, data);
    const auto expected10 = observe(fresh, 10, defaults);
    for (long failAt = 1;; failAt += failAt < 64 ? 1 : failAt / 16) {
      CombinationSearch search;
      search.SetMemoryLimit(std::uint64_t{8} << 30);
      search.SetTuning(way.tuning);
      if (!FailsAtAllocation(failAt, [&] { (void)search.FindCombination(2001, data, nullptr); })) break;
      SCOPED_TRACE("allocation " + std::to_string(failAt));
      ASSERT_EQ(observe(search, 2001, data), expected);
      ASSERT_EQ(observe(search, 10, defaults), expected10);
    }
  }
}

// A search whose bookkeeping is large frees it on a thread of its own on
// the way out; running out of memory there, as at any point before, must
// end in std::bad_alloc (or in the search's outcome), not in a crash.
TEST(AllocationFailureTest, LargeBookkeepingFailsCleanlyToTheLastAllocation) {
  std::vector<int> values;
  for (int i = 1; i <= 12; ++i) values.push_back(2 * (i * 7919 % 10000) + 2);
  const VectorLineList data = Lines(values);
  const CombinationSearch::Tuning tuning{.quietUpToRecords = 0};
  long allocations = 0;
  {
    CombinationSearch search;
    search.SetMemoryLimit(std::uint64_t{8} << 30);
    search.SetTuning(tuning);
    allocationsMade = 0;
    EXPECT_EQ(search.FindCombination(200001, data, nullptr), SearchOutcome::kNotFound);
    allocations = allocationsMade;
    ASSERT_TRUE(search.Stats().hotLoops);
  }
  std::vector<long> failures;
  for (long failAt = 1; failAt < allocations - 40; failAt += failAt < 64 ? 1 : failAt / 8) failures.push_back(failAt);
  for (long failAt = std::max(1L, allocations - 40); failAt <= allocations; ++failAt) failures.push_back(failAt);
  for (const long failAt : failures) {
    SCOPED_TRACE("allocation " + std::to_string(failAt) + " of " + std::to_string(allocations));
    CombinationSearch search;
    search.SetMemoryLimit(std::uint64_t{8} << 30);
    search.SetTuning(tuning);
    (void)FailsAtAllocation(failAt, [&] {
      EXPECT_EQ(search.FindCombination(200001, data, nullptr), SearchOutcome::kNotFound);
    });
    EXPECT_EQ(search.FindCombination(10, Lines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1}), nullptr), SearchOutcome::kFound);
  }
}

// The hot-loop bookkeeping's estimate is what the memory guard weighs:
// what the bookkeeping allocates beyond a search without it must be
// within it. Many records at or above the target (a column of large
// amounts with a few small ones) enter no table entry, yet the
// bookkeeping keeps two bitmap headers and three counters for each line.
TEST(MemoryGuardEstimateTest, HotLoopsAllocateNoMoreThanTheirEstimate) {
  struct Case {
    const char* name;
    std::vector<int> values;
    int target;
  };
  std::vector<int> manyLarge;
  for (int i = 1; i <= 20; ++i) manyLarge.push_back(2 * i);
  manyLarge.resize(manyLarge.size() + 200000, 200);
  const std::vector<Case> cases = {{"ManyLinesAboveTheTarget", manyLarge, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VectorLineList data = Lines(c.values);
    long long extra[2] = {0, 0};
    std::uint64_t hotBytes = 0;
    for (int hot = 0; hot < 2; ++hot) {
      CombinationSearch search;
      search.SetChecking(false);  // a check per record reads every line's bookkeeping
      CombinationSearch::Tuning tuning;
      tuning.hotLoops = hot != 0;
      search.SetTuning(tuning);
      const long long before = liveBytes.load();
      peakBytes.store(before);
      (void)search.FindCombination(c.target, data, nullptr);
      extra[hot] = peakBytes.load() - before;
      ASSERT_EQ(search.Stats().hotLoops, hot != 0);
      hotBytes = search.Stats().hotBytes;
    }
    EXPECT_LE(extra[1] - extra[0], static_cast<long long>(hotBytes) + (1 << 20))
        << "estimated " << hotBytes << " bytes";
  }
}

// A search the guard lets run stays within the memory it was allowed: the
// table, the bookkeeping and the heaps of pending iterations share one
// limit. (The heaps, which grow as the search goes, were counted nowhere:
// on 60 amounts up to 1,000 they grew to 1.3 MB beside a 0.7 MB estimate,
// and a search allowed 2 MB took 4.) Every allowance either runs within
// it or is refused with a message that names the memory.
TEST(MemoryGuardEstimateTest, ASearchStaysWithinTheMemoryItWasAllowed) {
  std::mt19937 random(7);
  std::vector<int> values;
  for (int i = 0; i < 60; ++i) values.push_back(1 + static_cast<int>(random() % 1000));
  const VectorLineList data = Lines(values);
  int refused = 0;
  int ran = 0;
  for (std::uint64_t limit = 1 << 20; limit <= (8 << 20); limit += 1 << 18) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    CombinationSearch search;
    search.SetMemoryLimit(limit);
    const long long before = liveBytes.load();
    peakBytes.store(before);
    try {
      EXPECT_EQ(search.FindCombination(12000, data, nullptr), SearchOutcome::kFound);
      ++ran;
      ASSERT_TRUE(search.Stats().hotLoops);
      EXPECT_LE(peakBytes.load() - before, static_cast<long long>(AllowanceFor(limit)) + (512 << 10));
    } catch (const CapacityError& error) {
      ++refused;
      EXPECT_NE(std::string(error.what()).find(" of memory for its "), std::string::npos) << error.what();
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(ran, 0);
}

// A Cancel is answered while millions of lines are still being read: the
// search asked its control only from the first record's search on, so
// 20 million lines took seconds to answer. The lines here count how many
// were read before the control's first "stop".
TEST(SearchCancelTest, IsAnsweredWhileTheLinesAreRead) {
  class CountedLines final : public LineList {
   public:
    explicit CountedLines(int count) : count_(count) {}
    [[nodiscard]] int Count() const override { return count_; }
    [[nodiscard]] std::string Get(int) const override {
      ++reads;
      return "200";
    }
    void Put(int, std::string_view) override {}
    void Delete(int) override {}
    void Add(std::string_view) override {}
    void Clear() override {}
    void Assign(std::vector<std::string>) override {}
    [[nodiscard]] std::vector<std::string> Lines() const override { return {}; }
    mutable int reads = 0;

   private:
    int count_;
  };
  struct StopAtOnce final : SearchControl {
    int asked = 0;
    bool KeepGoing(int, int) override {
      ++asked;
      return false;
    }
  };
  CountedLines lines(1000000);
  StopAtOnce control;
  CombinationSearch search;
  EXPECT_EQ(search.FindCombination(101, lines, nullptr, &control), SearchOutcome::kCancelled);
  EXPECT_EQ(control.asked, 1);
  EXPECT_LE(lines.reads, 1 << 16);
  // And the object is as good as new.
  EXPECT_EQ(search.FindCombination(10, Lines({1, 2, 4, 1, 3, 5, 3, 2, 2, 1}), nullptr), SearchOutcome::kFound);
}

// The model is begun anew by every search, also one cancelled at its
// first question (now asked before the model was begun).
TEST(SearchCancelTest, ACancelledSearchBeginsItsTraceModelAnew) {
  struct StopAtOnce final : SearchControl {
    bool KeepGoing(int, int) override { return false; }
  };
  VectorLineList lines;
  for (int v : {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}) lines.Add(Decimal(v));
  CombinationSearch search;
  TraceModel model;
  ASSERT_EQ(search.FindCombination(10, lines, model), SearchOutcome::kFound);
  ASSERT_GT(model.BlockCount(), 0);
  StopAtOnce stop;
  EXPECT_EQ(search.FindCombination(12, lines, model, &stop), SearchOutcome::kCancelled);
  EXPECT_EQ(model.Target(), 12) << "the previous search's trace is still in the model";
}

}  // namespace
}  // namespace targetsum
