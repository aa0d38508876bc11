// The complete search keeps the bounds it promises: the memory its guard
// counted, and one step limit for all the searches of one call.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <random>

#include "complete/Assignment.h"
#include "complete/CompleteSearch.h"

#include "tests/CountingAllocator.h"

using counting_allocator::liveBytes;
using counting_allocator::peakBytes;

namespace targetsum {
namespace {

// The peak of live heap bytes above what was live before, while `run` runs.
template <typename Run>
std::int64_t PeakDuring(Run&& run) {
  const long long before = liveBytes.load();
  peakBytes.store(before);
  run();
  return peakBytes.load() - before;
}

// Counts the control's calls; never stops.
struct CountingControl final : CompleteControl {
  std::uint64_t calls = 0;
  bool KeepGoing(std::uint64_t, std::uint64_t) override {
    ++calls;
    return true;
  }
};

// Even amounts and odd targets: no combination exists, but no bound proves
// it, so a walk runs to its step limit. 60 records of up to 2,000,000,000
// leave no table and no meet in the middle.
std::vector<std::int64_t> EvenAmounts() {
  std::mt19937_64 random(5);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 60; ++i)
    values.push_back(2 * std::uniform_int_distribution<std::int64_t>(500000000, 1000000000)(random));
  return values;
}

// The sets of up to five records that an assignment lists up front take
// what SmallSets::Bytes counts for them: singles, pairs and triples of 24
// bytes. Their vectors grew by doubling (2.4 times the count here, 3 times
// for 371 records, where 350 to 550 MB of address space gave bad_alloc);
// and one upper pair gathered every triple below it, the cap of 5,000
// unchecked (152,096 sets of five here, a gigabyte for 400 records).
TEST(CompleteBounds, AssignmentListsTakeTheMemoryTheGuardCounted) {
  struct Case {
    const char* name;
    bool falling;  // amounts n, n - 1, ..., 1: the lowest pair sum is the last two records
    std::size_t minRecords;
    std::int64_t target;
    std::int64_t tolerance;
  };
  const Case cases[] = {
      {"rising amounts, one target", false, 0, 250, 0},
      {"falling amounts, every set of five within the tolerance", true, 5, 1000, 1000000},
  };
  constexpr std::uint64_t n = 100;
  const auto counted = static_cast<std::int64_t>((n + n * (n - 1) / 2 + n * (n - 1) * (n - 2) / 6) * 24);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::int64_t> values;
    for (std::int64_t v = 1; v <= static_cast<std::int64_t>(n); ++v) values.push_back(c.falling ? 101 - v : v);
    CompleteOptions options;
    options.minRecords = c.minRecords;
    options.maxRecords = 5;
    AssignmentResult assignment;
    const std::int64_t peak =
        PeakDuring([&] { assignment = FindAssignment(values, {c.target}, c.tolerance, options); });
    EXPECT_EQ(assignment.matched, 1u);
    // The parts, and room for the 5,000 sets listed and the searches.
    EXPECT_LE(peak, counted + counted / 10 + (2 << 20)) << "counted " << counted;
  }
}

// --steps bounds an assignment's work over all of its searches: targets
// that no set of up to five records reaches each asked a search of their
// own with the whole limit, so ten took ten times as long as one.
TEST(CompleteBounds, AssignmentTargetsShareOneStepLimit) {
  const std::vector<std::int64_t> values = EvenAmounts();
  CompleteOptions options;
  options.stepLimit = 1000000;  // some 244 asks of the control at one per 4,096 steps
  auto asks = [&](std::size_t targets) {
    std::vector<std::int64_t> odd;
    for (std::size_t t = 0; t < targets; ++t) odd.push_back(15000000001 + 2 * static_cast<std::int64_t>(t));
    CountingControl control;
    const AssignmentResult assignment = FindAssignment(values, odd, 0, options, 5000, &control);
    EXPECT_NE(assignment.outcome, CompleteOutcome::kFound) << "nothing proves that none matches";
    return control.calls;
  };
  const std::uint64_t one = asks(1);
  const std::uint64_t ten = asks(10);
  // Nine more targets add their own few asks, not nine more walks.
  EXPECT_LE(ten, one + 9 * 20) << "one target: " << one << " asks";
}

// A listing with record bounds, or fewest first, that no table takes:
// the plain listing walked the whole limit, gave up, and then the bounded
// walk took the whole limit again, reporting only its own steps.
TEST(CompleteBounds, BoundedListingKeepsTheStepLimit) {
  SubsetProblem problem{EvenAmounts(), 15000000001, 0};
  struct Case {
    const char* name;
    std::size_t maxRecords;
    ListingOrder order;
  };
  const Case cases[] = {
      {"at most 59 records", 59, ListingOrder::kLastRecord},
      {"fewest records first", SIZE_MAX, ListingOrder::kFewest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompleteOptions options;
    options.all = true;
    options.stepLimit = 1000000;
    options.maxRecords = c.maxRecords;
    options.order = c.order;
    CountingControl control;
    const CompleteResult result = FindCombinations(problem, options, &control);
    EXPECT_EQ(result.outcome, CompleteOutcome::kGaveUp);
    EXPECT_LE(control.calls, options.stepLimit / 4096 + 2);
    EXPECT_GE(result.steps + 4096, control.calls * 4096) << "the steps reported are the steps done";
  }
}

// A fewest-first listing whose count the plain search already gave
// (more than the cap exist) lists its first set and is done: it must not
// walk on counting, nor give up for it, where the plain order answers.
TEST(CompleteBounds, AFewestFirstListingWhoseCountIsKnownStopsOnceFull) {
  SubsetProblem problem{std::vector<std::int64_t>(30, 1), 5, 0};
  for (ListingOrder order : {ListingOrder::kLastRecord, ListingOrder::kFewest}) {
    SCOPED_TRACE(order == ListingOrder::kFewest ? "fewest" : "seq");
    CompleteOptions options;
    options.all = true;
    options.limit = 1;
    options.stepLimit = 1000;
    options.order = order;
    const CompleteResult result = FindCombinations(problem, options);
    EXPECT_EQ(result.outcome, CompleteOutcome::kFound);
    EXPECT_EQ(result.note, "");
    EXPECT_TRUE(result.countCapped);
    EXPECT_EQ(result.combinations, (std::vector<std::vector<int>>{{0, 1, 2, 3, 4}}));
  }
}

// A bounded listing whose plain listing is exact but longer than the
// limit lists again with every combination: that second walk took the
// whole step limit again and its steps replaced the first's.
TEST(CompleteBounds, ABoundedListingListedAgainKeepsTheStepLimitAndItsSteps) {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 60; ++i) values.push_back(1000000000 + i);
  SubsetProblem problem{values, 2000000059, 0};  // 30 pairs (i, 59 - i), no larger set
  CompleteOptions plainOptions;
  plainOptions.all = true;
  CountingControl plainControl;
  const CompleteResult plain = FindCombinations(problem, plainOptions, &plainControl);
  ASSERT_EQ(plain.method, SearchMethod::kBranchAndBound);
  ASSERT_EQ(plain.count, 30u);
  CompleteOptions options;
  options.all = true;
  options.limit = 10;
  options.maxRecords = 59;
  options.stepLimit = plain.steps * 3 / 2;  // one walk fits, two do not
  CountingControl control;
  const CompleteResult result = FindCombinations(problem, options, &control);
  if (result.note.empty()) {
    EXPECT_EQ(result.count, 30u);
  }
  EXPECT_LE(control.calls, options.stepLimit / 4096 + 2) << "walked past the limit";
  EXPECT_GE(result.steps + 4096, control.calls * 4096) << "the steps reported are the steps done";
}

// An assignment whose second target no set reaches: its walk used the
// shared limit up, and the assignment search then had no step left to
// assign even the first target, whose combination was found.
TEST(CompleteBounds, ATargetsWalkDoesNotStarveTheAssignment) {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 60; ++i) values.push_back((2000000 + 2 * i) * std::int64_t{1000000} + 2);
  const std::vector<std::int64_t> targets = {12000030000012, 60000030000001};
  CompleteOptions options;
  options.stepLimit = 100000;
  const AssignmentResult assignment = FindAssignment(values, targets, 0, options);
  EXPECT_EQ(assignment.matched, 1u);
  EXPECT_EQ(assignment.combinations[0], (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

}  // namespace
}  // namespace targetsum
