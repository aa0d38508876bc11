// The complete search against a brute-force enumeration of every subset,
// and the amounts it reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <map>
#include <random>

#include <pthread.h>

#include "complete/Amounts.h"
#include "complete/CompleteSearch.h"
#include "complete/Assignment.h"
#include "complete/Nearest.h"
#include "complete/Report.h"
#include "complete/SearchParts.h"
#include "base/MemoryBudget.h"

namespace targetsum {
namespace {

// Every combination of a small problem, in the listing order: masks in
// ascending order are exactly that order.
std::vector<std::uint32_t> BruteForce(const SubsetProblem& problem) {
  std::vector<std::uint32_t> found;
  const auto n = static_cast<unsigned>(problem.values.size());
  for (std::uint32_t mask = 1; mask < (1u << n); ++mask) {
    std::int64_t sum = 0;
    for (unsigned i = 0; i < n; ++i)
      if (mask >> i & 1) sum += problem.values[i];
    if (sum >= problem.target - problem.tolerance && sum <= problem.target + problem.tolerance) found.push_back(mask);
  }
  return found;
}

std::vector<int> Indices(std::uint32_t mask) {
  std::vector<int> indices;
  for (int i = 0; mask != 0; ++i, mask >>= 1)
    if (mask & 1) indices.push_back(i);
  return indices;
}

std::uint32_t FewestPick(const std::vector<std::uint32_t>& masks) {
  std::uint32_t best = masks.front();
  for (std::uint32_t mask : masks)
    if (std::popcount(mask) < std::popcount(best)) best = mask;  // ascending, so ties keep the smallest
  return best;
}

std::string Describe(const SubsetProblem& problem) {
  std::string text = "target " + std::to_string(problem.target) + " tolerance " + std::to_string(problem.tolerance) + " values";
  for (std::int64_t v : problem.values) text += " " + std::to_string(v);
  return text;
}

SubsetProblem RandomProblem(std::mt19937& random, int round, bool hugeTotals) {
  SubsetProblem problem;
  const int n = 1 + static_cast<int>(random() % 16);
  const int shape = round % 5;
  for (int i = 0; i < n; ++i) {
    std::int64_t v = 0;
    switch (shape) {
      case 0: v = 1 + static_cast<std::int64_t>(random() % 4); break;            // many duplicates
      case 1: v = static_cast<std::int64_t>(random() % 21) - 10; break;          // negatives and zeros
      case 2: v = static_cast<std::int64_t>(random() % 100000) - 20000; break;   // cents, credit notes
      case 3: v = static_cast<std::int64_t>(random() % (hugeTotals ? 1000000007 : 5000)); break;  // huge totals
      default: v = 1 + static_cast<std::int64_t>(random() % 60); break;
    }
    problem.values.push_back(v);
  }
  // Mostly a sum some subset reaches, sometimes anything, sometimes zero.
  std::int64_t target = 0;
  for (std::int64_t v : problem.values)
    if (random() % 3 == 0) target += v;
  if (random() % 4 == 0) target += static_cast<std::int64_t>(random() % 7) - 3;
  if (random() % 10 == 0) target = 0;
  problem.target = target;
  problem.tolerance = random() % 3 == 0 ? static_cast<std::int64_t>(random() % (shape == 3 ? 1000 : 4)) : 0;
  return problem;
}

struct MethodCase {
  const char* name;
  std::optional<SearchMethod> method;
  std::uint64_t fewestCells;
  bool hugeTotals;  // values up to 10^9 too, which a table cannot take
};

class CompleteDifferentialTest : public testing::TestWithParam<MethodCase> {};

TEST_P(CompleteDifferentialTest, AgreesWithEverySubset) {
  const MethodCase& c = GetParam();
  std::mt19937 random(2026);
  for (int round = 0; round < 400; ++round) {
    const SubsetProblem drawn = RandomProblem(random, round, c.hugeTotals);
    // Through the texts a user types: the units written with 0 to 3 decimals.
    const int scale = round % 4;
    std::vector<std::string> lines;
    for (std::int64_t v : drawn.values) lines.push_back(FormatAmount(v, scale));
    const Result<AmountSet> reading =
        ReadAmounts(lines, FormatAmount(drawn.target, scale), drawn.tolerance == 0 ? "" : FormatAmount(drawn.tolerance, scale));
    ASSERT_TRUE(reading) << reading.error().message;
    const SubsetProblem problem{reading->values, reading->target, reading->tolerance};
    SCOPED_TRACE(Describe(problem) + " scale " + std::to_string(scale));
    ASSERT_EQ(problem.values, drawn.values);
    ASSERT_EQ(problem.target, drawn.target);
    ASSERT_EQ(problem.tolerance, drawn.tolerance);
    const std::vector<std::uint32_t> masks = BruteForce(problem);

    CompleteOptions one;
    one.method = c.method;
    one.fewestCells = c.fewestCells;
    const CompleteResult pick = FindCombinations(problem, one);
    if (c.method) {
      EXPECT_EQ(pick.method, *c.method);
    }
    ASSERT_EQ(pick.outcome, masks.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound);
    if (!masks.empty()) {
      ASSERT_EQ(pick.combinations.size(), 1u);
      const std::uint32_t expected = pick.rule == PickRule::kFewest ? FewestPick(masks) : masks.front();
      EXPECT_EQ(pick.combinations.front(), Indices(expected)) << RuleName(pick.rule);
      EXPECT_EQ(pick.count, 1u);
    }

    CompleteOptions all = one;
    all.all = true;
    all.limit = 1 + random() % 40;
    all.countCap = random() % 2 == 0 ? 100000 : 1 + random() % 60;
    const CompleteResult listing = FindCombinations(problem, all);
    const std::size_t total = masks.size();
    const std::size_t listed = std::min<std::size_t>({total, all.limit, static_cast<std::size_t>(all.countCap)});
    ASSERT_EQ(listing.combinations.size(), listed);
    for (std::size_t i = 0; i < listed; ++i) EXPECT_EQ(listing.combinations[i], Indices(masks[i])) << "combination " << i;
    EXPECT_EQ(listing.countCapped, total > all.countCap);
    EXPECT_EQ(listing.count, std::min<std::uint64_t>(total, all.countCap));
    EXPECT_EQ(listing.more, total > listed);
    EXPECT_EQ(listing.outcome, total == 0 ? CompleteOutcome::kNone : CompleteOutcome::kFound);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CompleteDifferentialTest,
    testing::Values(MethodCase{"Chosen", std::nullopt, std::uint64_t{1} << 31, true},
                    MethodCase{"SumTableFewest", SearchMethod::kSumTable, std::uint64_t{1} << 40, false},
                    MethodCase{"SumTableEarliest", SearchMethod::kSumTable, 0, false},
                    MethodCase{"MeetInTheMiddle", SearchMethod::kMeetInTheMiddle, 0, true},
                    MethodCase{"BranchAndBound", SearchMethod::kBranchAndBound, 0, true}),
    [](const testing::TestParamInfo<MethodCase>& info) { return std::string(info.param.name); });

// Record bounds and the fewest-first listing against every subset: the
// bounds keep the sets of their sizes only (bounds that exclude everything
// included), the pick is the fewest-records one, and the fewest-first
// listing is the listing ordered by size, stably, with an exact count.
TEST(CompleteDifferentialTest, RecordBoundsAndFewestFirstAgreeWithEverySubset) {
  std::mt19937 random(1903);
  for (int round = 0; round < 1500; ++round) {
    const SubsetProblem problem = RandomProblem(random, round, round % 7 == 0);
    SCOPED_TRACE(Describe(problem) + " round " + std::to_string(round));
    const std::size_t n = problem.values.size();
    CompleteOptions options;
    options.minRecords = random() % 3 == 0 ? 0 : random() % (n + 2);
    options.maxRecords = random() % 4 == 0 ? SIZE_MAX : random() % (n + 2);
    options.order = random() % 2 == 0 ? ListingOrder::kFewest : ListingOrder::kLastRecord;
    SCOPED_TRACE("records " + std::to_string(options.minRecords) + " to " + std::to_string(options.maxRecords) +
                 (options.order == ListingOrder::kFewest ? " fewest first" : ""));
    std::vector<std::uint32_t> masks;
    for (std::uint32_t mask : BruteForce(problem)) {
      const auto size = static_cast<std::size_t>(std::popcount(mask));
      if (size >= options.minRecords && size <= options.maxRecords) masks.push_back(mask);
    }
    const CompleteResult pick = FindCombinations(problem, options);
    ASSERT_EQ(pick.outcome, masks.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound);
    if (!masks.empty()) {
      ASSERT_EQ(pick.combinations.size(), 1u);
      EXPECT_EQ(pick.rule, PickRule::kFewest);
      EXPECT_EQ(pick.combinations.front(), Indices(FewestPick(masks)));
    }

    options.all = true;
    options.limit = 1 + random() % 30;
    options.countCap = random() % 2 == 0 ? 100000 : 1 + random() % 60;
    if (options.order == ListingOrder::kFewest)
      std::stable_sort(masks.begin(), masks.end(),
                       [](std::uint32_t x, std::uint32_t y) { return std::popcount(x) < std::popcount(y); });
    const CompleteResult listing = FindCombinations(problem, options);
    const std::size_t total = masks.size();
    const std::size_t listed = std::min<std::size_t>({total, options.limit, static_cast<std::size_t>(options.countCap)});
    ASSERT_EQ(listing.combinations.size(), listed);
    for (std::size_t i = 0; i < listed; ++i) EXPECT_EQ(listing.combinations[i], Indices(masks[i])) << "combination " << i;
    EXPECT_EQ(listing.count, std::min<std::uint64_t>(total, options.countCap));
    EXPECT_EQ(listing.countCapped, total > options.countCap);
    EXPECT_EQ(listing.more, total > listed);
  }
}

// Every set of `least` to `most` (at most four) records with a sum within
// the tolerance, in the listing order: by the highest record, then the
// next, a set before its extensions downwards.
std::vector<std::vector<int>> SmallSets(const SubsetProblem& problem, std::size_t least, std::size_t most) {
  std::vector<std::vector<int>> sets;
  const int n = static_cast<int>(problem.values.size());
  std::vector<int> set;
  auto visit = [&](auto&& self, int from, std::int64_t sum) -> void {
    if (set.size() >= least && sum >= problem.target - problem.tolerance && sum <= problem.target + problem.tolerance)
      sets.push_back(set);
    if (set.size() == most) return;
    for (int i = from; i < n; ++i) {
      set.push_back(i);
      self(self, i + 1, sum + problem.values[static_cast<std::size_t>(i)]);
      set.pop_back();
    }
  };
  visit(visit, 0, 0);
  std::sort(sets.begin(), sets.end(), [](const std::vector<int>& x, const std::vector<int>& y) {
    return std::lexicographical_compare(x.rbegin(), x.rend(), y.rbegin(), y.rend());
  });
  return sets;
}

// Bounds of at most four records on more records than a brute force over
// all subsets could take: the pick, both listing orders, the count and
// `more` against every set of those sizes. Amounts close together (cents,
// credit notes, duplicates) go through the tables of pair sums, narrow and
// wide tolerances alike; amounts far apart through the sorted pairs.
TEST(CompleteDifferentialTest, SmallRecordBoundsOnManyRecordsAgreeWithEverySmallSet) {
  struct Shape {
    const char* name;
    std::int64_t low, high;  // amounts drawn from [low, high]
    std::int64_t tolerance;
    bool tables;             // the amounts lie close enough for the tables
  };
  const Shape shapes[] = {
      {"Cents", 1, 9999, 0, true},          {"CentsWithinFive", 1, 9999, 5, true},
      {"CentsWideTolerance", 1, 9999, 150, true}, {"CreditNotes", -5000, 5000, 2, true},
      {"Duplicates", 1, 12, 0, true},       {"FarApart", 1, 1000000000, 0, false},
  };
  const std::size_t bounds[][2] = {{1, 4}, {4, 4}, {3, 4}, {2, 3}, {1, 2}, {2, 4}};
  std::mt19937 random(440);
  for (const Shape& shape : shapes) {
    for (int round = 0; round < 8; ++round) {
      const int n = 45 + static_cast<int>(random() % 30);
      SubsetProblem problem;
      problem.tolerance = shape.tolerance;
      for (int i = 0; i < n; ++i)
        problem.values.push_back(shape.low + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(shape.high - shape.low + 1)));
      // Mostly the sum of a few late records, sometimes one no small set reaches.
      const int k = 1 + static_cast<int>(random() % 4);
      for (int i = 0; i < k; ++i) problem.target += problem.values[static_cast<std::size_t>(n - 1 - 3 * i)];
      if (round % 3 == 2) problem.target = problem.target * 3 + 1;
      for (const auto& bound : bounds) {
        SCOPED_TRACE(std::string(shape.name) + " round " + std::to_string(round) + " records " +
                     std::to_string(bound[0]) + " to " + std::to_string(bound[1]) + " " + Describe(problem));
        const std::vector<std::vector<int>> sets = SmallSets(problem, bound[0], bound[1]);
        CompleteOptions options;
        options.minRecords = bound[0];
        options.maxRecords = bound[1];
        options.fewestCells = 0;  // no plain table answers first
        const CompleteResult pick = FindCombinations(problem, options);
        ASSERT_EQ(pick.outcome, sets.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound);
        EXPECT_EQ(pick.method, SearchMethod::kSortedSums);
        if (!sets.empty()) {
          std::vector<int> fewest = sets.front();
          for (const std::vector<int>& set : sets)
            if (set.size() < fewest.size()) fewest = set;
          EXPECT_EQ(pick.combinations, std::vector<std::vector<int>>{fewest});
        }
        for (const ListingOrder order : {ListingOrder::kLastRecord, ListingOrder::kFewest}) {
          options.all = true;
          options.order = order;
          options.limit = 1 + random() % 40;
          options.countCap = random() % 2 == 0 ? 100000 : 1 + random() % 80;
          std::vector<std::vector<int>> expected = sets;
          if (order == ListingOrder::kFewest)
            std::stable_sort(expected.begin(), expected.end(),
                             [](const std::vector<int>& x, const std::vector<int>& y) { return x.size() < y.size(); });
          const CompleteResult listing = FindCombinations(problem, options);
          const std::size_t listed = std::min<std::size_t>({expected.size(), options.limit, options.countCap});
          expected.resize(listed);
          EXPECT_EQ(listing.combinations, expected) << (order == ListingOrder::kFewest ? "fewest first" : "seq");
          EXPECT_EQ(listing.count, std::min<std::uint64_t>(sets.size(), options.countCap));
          EXPECT_EQ(listing.countCapped, sets.size() > options.countCap);
          EXPECT_EQ(listing.more, sets.size() > listed);
          if (shape.tables) {
            EXPECT_EQ(listing.method, SearchMethod::kSortedSums);
          }
        }
      }
    }
  }
}

// Up to four records among many: the first set of the least size, found
// through sorted values and pair sums, matches a plain scan of the sizes.
TEST(CompleteSearchTest, SmallRecordBoundsOnManyAmounts) {
  std::mt19937 random(4);
  std::vector<std::int64_t> values;
  for (int i = 0; i < 120; ++i) values.push_back(static_cast<std::int64_t>(random() % 2000000) - 500000);
  for (std::size_t most = 1; most <= 4; ++most) {
    SCOPED_TRACE(most);
    // The last `most` records: a sum that only sets of that size may reach first.
    std::int64_t target = 0;
    for (std::size_t i = 0; i < most; ++i) target += values[values.size() - 1 - i];
    CompleteOptions options;
    options.minRecords = most;
    options.maxRecords = most;
    const CompleteResult fast = FindCombinations({values, target, 3}, options);
    ASSERT_EQ(fast.outcome, CompleteOutcome::kFound);
    ASSERT_EQ(fast.combinations.front().size(), most);
    // The walk of exactly `most` records in the listing order gives the same first set.
    options.all = true;
    options.limit = 1;
    const CompleteResult walk = FindCombinations({values, target, 3}, options);
    ASSERT_EQ(walk.combinations.size(), 1u);
    EXPECT_EQ(fast.combinations.front(), walk.combinations.front());
  }
}

// Tolerances as wide as the limit allows: every set of up to four of five
// records is within, whether the tables take the window (up to 2^40 sums
// wide) or the walk does.
TEST(CompleteSearchTest, SmallRecordBoundsTakeTheWidestTolerances) {
  const std::pair<std::int64_t, SearchMethod> rows[] = {{std::int64_t{1} << 38, SearchMethod::kSortedSums},
                                                        {std::int64_t{1} << 41, SearchMethod::kBranchAndBound},
                                                        {kMagnitudeLimit - 5, SearchMethod::kBranchAndBound}};
  for (const auto& [tolerance, method] : rows) {
    SCOPED_TRACE(tolerance);
    CompleteOptions options;
    options.maxRecords = 4;
    options.all = true;
    const CompleteResult listing = FindCombinations({{1, 0, 2, 0, 2}, 0, tolerance}, options);
    EXPECT_EQ(listing.method, method) << MethodName(listing.method);
    EXPECT_EQ(listing.count, 30u);
    EXPECT_EQ(listing.combinations.front(), std::vector<int>{0});
    EXPECT_EQ(listing.combinations.back(), (std::vector<int>{1, 2, 3, 4}));
    options.all = false;
    options.minRecords = 4;
    EXPECT_EQ(FindCombinations({{1, 0, 2, 0, 2}, 0, tolerance}, options).combinations,
              (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
  }
  // Values 2^62 apart: the pairs' sums span twice that, past a signed number.
  CompleteOptions four;
  four.minRecords = 4;
  four.maxRecords = 4;
  const std::int64_t half = std::int64_t{1} << 61;
  const CompleteResult apart = FindCombinations({{half, -half, 0, 0}, 0, 0}, four);
  EXPECT_EQ(apart.method, SearchMethod::kSortedSums) << MethodName(apart.method);
  EXPECT_EQ(apart.combinations, (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
}

// The nearest totals against every subset: the totals outside the window
// that some set within the record bounds reaches, nearest to the window
// first and below before above, each with its fewest-records set.
TEST(CompleteDifferentialTest, NearestTotalsAgreeWithEverySubset) {
  std::mt19937 random(3);
  for (int round = 0; round < 600; ++round) {
    SubsetProblem problem = RandomProblem(random, round, false);
    if (random() % 3 == 0) problem.target += static_cast<std::int64_t>(random() % 50) - 25;  // often none within
    const std::size_t n = problem.values.size();
    CompleteOptions options;
    options.minRecords = random() % 3 == 0 ? random() % (n + 1) : 0;
    options.maxRecords = random() % 3 == 0 ? random() % (n + 2) : SIZE_MAX;
    const std::size_t count = 1 + random() % 5;
    SCOPED_TRACE(Describe(problem) + " records " + std::to_string(options.minRecords) + " to " +
                 std::to_string(options.maxRecords) + " nearest " + std::to_string(count));
    const std::int64_t lo = problem.target - problem.tolerance;
    const std::int64_t hi = problem.target + problem.tolerance;
    std::map<std::int64_t, std::vector<std::uint32_t>> byTotal;  // outside the window, within the bounds
    for (std::uint32_t mask = 1; mask < (1u << n); ++mask) {
      const auto size = static_cast<std::size_t>(std::popcount(mask));
      if (size < options.minRecords || size > options.maxRecords) continue;
      std::int64_t sum = 0;
      for (std::size_t i = 0; i < n; ++i)
        if (mask >> i & 1) sum += problem.values[i];
      if (sum < lo || sum > hi) byTotal[sum].push_back(mask);
    }
    std::vector<std::int64_t> totals;
    for (const auto& [total, masks] : byTotal) totals.push_back(total);
    auto distance = [&](std::int64_t s) { return s < lo ? lo - s : s - hi; };
    std::stable_sort(totals.begin(), totals.end(),
                     [&](std::int64_t x, std::int64_t y) { return distance(x) < distance(y); });
    if (totals.size() > count) totals.resize(count);

    const NearestResult nearest = FindNearest(problem, options, count);
    ASSERT_EQ(nearest.outcome, totals.empty() ? CompleteOutcome::kNone : CompleteOutcome::kFound);
    ASSERT_EQ(nearest.totals.size(), totals.size());
    for (std::size_t i = 0; i < totals.size(); ++i) {
      EXPECT_EQ(nearest.totals[i].total, totals[i]);
      EXPECT_EQ(nearest.totals[i].difference, totals[i] - problem.target);
      EXPECT_EQ(nearest.totals[i].combination, Indices(FewestPick(byTotal[totals[i]])));
    }
  }
}

// Counts the searches FindNearest runs to confirm a total: it asks before
// each one with a total of ~0.
class CountSearches final : public CompleteControl {
 public:
  bool KeepGoing(std::uint64_t, std::uint64_t total) override {
    if (total == ~std::uint64_t{0}) ++searches;
    return true;
  }
  int searches = 0;
};

TEST(CompleteSearchTest, NearestWithinRecordBoundsSearchesOnlyTotalsTheyReach) {
  // 1 to 20, at most two records, 1,000 far above: every total up to 210
  // is reached, but within two records only up to 39 = 20 + 19. A search
  // for each total between them, in vain, made such a question take
  // hours on a few dozen amounts in cents; the candidates are now only
  // the totals the bounds reach, each confirmed by one search.
  // With 4,000,000 beside them, in 1 MB, the table of every sum fits and
  // one per count of records does not, so every total some subset reaches
  // is a candidate; those past what the bounds can reach at all (at most
  // two records: 4,000,020; all 21: 4,000,210) are not searched in vain.
  struct BoundCase {
    bool farAmount;
    std::size_t least, most;
    std::int64_t target, nearest;
  };
  for (const BoundCase& c : {BoundCase{false, 0, 2, 1000, 39}, BoundCase{false, 20, SIZE_MAX, 1, 210},
                             BoundCase{false, 3, 3, 2, 6}, BoundCase{true, 0, 2, 10000000, 4000020},
                             BoundCase{true, 21, SIZE_MAX, 1, 4000210}, BoundCase{true, 2, 2, -5, 3}}) {
    SCOPED_TRACE(c.target);
    std::vector<std::int64_t> values;
    for (int v = 1; v <= 20; ++v) values.push_back(v);
    CompleteOptions options;
    if (c.farAmount) {
      values.push_back(4000000);
      options.memoryLimit = 1 << 20;
    }
    options.minRecords = c.least;
    options.maxRecords = c.most;
    CountSearches control;
    const NearestResult found = FindNearest({values, c.target, 0}, options, 1, &control);
    ASSERT_EQ(found.outcome, CompleteOutcome::kFound);
    EXPECT_EQ(found.totals.front().total, c.nearest);
    EXPECT_EQ(control.searches, 1);
  }
}

TEST(CompleteSearchTest, NearestTotalsShareTheStepLimit) {
  // 1 to 20 and 4,000,000 in 1 MB as above, target 1,000 at most two
  // records: each total from 210 down to 40 is reached, but not by two
  // records, and is searched in vain before 39 answers. A search each is
  // a step: the limit stops them.
  std::vector<std::int64_t> values;
  for (int v = 1; v <= 20; ++v) values.push_back(v);
  values.push_back(4000000);
  struct LimitCase {
    std::uint64_t stepLimit;
    CompleteOutcome outcome;
  };
  for (const LimitCase& c : {LimitCase{50, CompleteOutcome::kGaveUp}, LimitCase{1000, CompleteOutcome::kFound}}) {
    SCOPED_TRACE(c.stepLimit);
    CompleteOptions options;
    options.maxRecords = 2;
    options.memoryLimit = 1 << 20;
    options.stepLimit = c.stepLimit;
    CountSearches control;
    const NearestResult found = FindNearest({values, 1000, 0}, options, 1, &control);
    ASSERT_EQ(found.outcome, c.outcome);
    EXPECT_LE(static_cast<std::uint64_t>(control.searches), c.stepLimit + 1);
    if (c.outcome == CompleteOutcome::kFound) EXPECT_EQ(found.totals.front().total, 39);
    else EXPECT_EQ(found.note, "Gave up after 50 steps of the searches for the nearest totals");
  }
}

// Many targets against every assignment of the records (each to one target
// or to none): the most targets matched, then the fewest records, and the
// assignment shown is a valid one of that worth.
TEST(CompleteDifferentialTest, AssignmentsAgreeWithEveryAssignment) {
  std::mt19937 random(19);
  for (int round = 0; round < 250; ++round) {
    const int n = 1 + static_cast<int>(random() % 8);
    const int t = 1 + static_cast<int>(random() % 3);
    std::vector<std::int64_t> values;
    for (int i = 0; i < n; ++i) values.push_back(static_cast<std::int64_t>(random() % 13) - (round % 3 == 0 ? 4 : 0));
    std::vector<std::int64_t> targets;
    for (int k = 0; k < t; ++k) {
      std::int64_t target = 0;
      for (std::int64_t v : values)
        if (random() % 3 == 0) target += v;
      targets.push_back(target + (random() % 5 == 0 ? 1 : 0));
    }
    const std::int64_t tolerance = random() % 4 == 0 ? 1 : 0;
    CompleteOptions options;
    options.maxRecords = random() % 3 == 0 ? 1 + random() % 3 : SIZE_MAX;
    options.minRecords = random() % 4 == 0 ? 2 : 0;
    std::string trace = "tolerance " + std::to_string(tolerance) + " records " + std::to_string(options.minRecords) +
                        " to " + std::to_string(options.maxRecords) + " values";
    for (std::int64_t v : values) trace += " " + std::to_string(v);
    trace += " targets";
    for (std::int64_t v : targets) trace += " " + std::to_string(v);
    SCOPED_TRACE(trace);

    // Every assignment: record i goes to target owner[i] - 1, or none when 0.
    std::size_t bestMatched = 0;
    std::size_t bestRecords = 0;
    std::vector<int> owner(static_cast<std::size_t>(n), 0);
    while (true) {
      std::vector<std::int64_t> sums(static_cast<std::size_t>(t), 0);
      std::vector<std::size_t> sizes(static_cast<std::size_t>(t), 0);
      for (int i = 0; i < n; ++i)
        if (owner[i] > 0) {
          sums[owner[i] - 1] += values[i];
          ++sizes[owner[i] - 1];
        }
      bool valid = true;
      std::size_t matched = 0;
      std::size_t records = 0;
      for (int k = 0; k < t && valid; ++k) {
        if (sizes[k] == 0) continue;
        valid = sizes[k] >= options.minRecords && sizes[k] <= options.maxRecords &&
                sums[k] >= targets[k] - tolerance && sums[k] <= targets[k] + tolerance;
        ++matched;
        records += sizes[k];
      }
      if (valid && (matched > bestMatched || (matched == bestMatched && records < bestRecords))) {
        bestMatched = matched;
        bestRecords = records;
      }
      int i = 0;
      while (i < n && ++owner[i] > t) owner[i++] = 0;
      if (i == n) break;
    }

    const AssignmentResult found = FindAssignment(values, targets, tolerance, options);
    ASSERT_EQ(found.outcome, CompleteOutcome::kFound) << found.note;
    EXPECT_EQ(found.matched, bestMatched);
    EXPECT_EQ(found.records, bestRecords);
    std::vector<int> uses(static_cast<std::size_t>(n), 0);
    std::size_t matched = 0;
    for (int k = 0; k < t; ++k) {
      const std::vector<int>& combination = found.combinations[static_cast<std::size_t>(k)];
      if (combination.empty()) continue;
      ++matched;
      std::int64_t sum = 0;
      for (int i : combination) {
        sum += values[static_cast<std::size_t>(i)];
        ++uses[static_cast<std::size_t>(i)];
      }
      EXPECT_LE(std::abs(sum - targets[static_cast<std::size_t>(k)]), tolerance);
    }
    EXPECT_EQ(matched, found.matched);
    for (int i = 0; i < n; ++i) EXPECT_LE(uses[static_cast<std::size_t>(i)], 1) << "record " << i;
    EXPECT_EQ(found.leftOver.size() + found.records, static_cast<std::size_t>(n));
  }
}

TEST(CompleteSearchTest, AssignmentShareNoRecordAndGiveUpWithTheBestFound) {
  // Two payments of 5 compete for the 5: one takes it, the other 3 + 2.
  const AssignmentResult shared = FindAssignment({5, 3, 2}, {5, 5}, 0, {});
  EXPECT_EQ(shared.outcome, CompleteOutcome::kFound);
  EXPECT_EQ(shared.matched, 2u);
  EXPECT_EQ(shared.records, 3u);
  EXPECT_EQ(shared.combinations, (std::vector<std::vector<int>>{{0}, {1, 2}}));
  EXPECT_TRUE(shared.leftOver.empty());
  // Lists cut at one combination: proven when no unlisted one could do
  // better, and said not to be when one could.
  const AssignmentResult cutButBest = FindAssignment({1, 1, 1, 1}, {2}, 0, {}, 1);
  EXPECT_EQ(cutButBest.outcome, CompleteOutcome::kFound) << cutButBest.note;
  EXPECT_EQ(cutButBest.records, 2u);
  const AssignmentResult cutShort = FindAssignment({1, 1, 1, 1}, {2, 2}, 0, {}, 1);
  EXPECT_EQ(cutShort.outcome, CompleteOutcome::kGaveUp);
  EXPECT_EQ(cutShort.matched, 1u);
  EXPECT_EQ(cutShort.note.rfind("Not proven best: a target has more than 1 combinations", 0), 0u) << cutShort.note;
  // One step is not enough to prove anything: the best found, said so.
  CompleteOptions one;
  one.stepLimit = 1;
  const AssignmentResult early = FindAssignment({5, 3, 2, 7}, {5, 5, 7}, 0, one);
  EXPECT_EQ(early.outcome, CompleteOutcome::kGaveUp);
  EXPECT_EQ(early.note.rfind("Gave up after 1 step of the assignment search", 0), 0u) << early.note;
}

// A step limit is a bound on the work, and giving up shows the best found:
// however the limit falls (inside the first search, the second one that
// stands in for unlisted combinations, or the searches run again once
// larger combinations are listed), a larger limit never gives a worse
// assignment, each one shares no record and meets its targets, and enough
// steps prove the best.
TEST(CompleteSearchTest, AssignmentsGiveUpWithTheBestFoundWhereverTheStepsRunOut) {
  struct Case {
    std::vector<std::int64_t> values;
    std::vector<std::int64_t> targets;
    std::size_t candidates;
  };
  const Case cases[] = {
      {{1, 1, 1, 1, 1, 1, 1, 20, 17}, {20, 23}, 5000},         // 23 as 17 and six ones, listed later
      {{1, 1, 1, 1, 1, 1, 1, 20, 17}, {6, 20, 99, 23}, 5000},  // a fewest of six, and one unmatched
      {{5, 3, 2, 7, 4, 1, 6}, {5, 5, 7, 10, 3}, 2},            // cut lists: the second search
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(::testing::Message() << row.targets.size() << " targets, " << row.candidates << " candidates");
    const AssignmentResult proven = FindAssignment(row.values, row.targets, 0, {}, row.candidates);
    ASSERT_NE(proven.outcome, CompleteOutcome::kCancelled);
    std::size_t lastMatched = 0;
    std::size_t lastRecords = 0;
    for (std::uint64_t limit = 1;; ++limit) {
      SCOPED_TRACE(limit);
      CompleteOptions options;
      options.stepLimit = limit;
      const AssignmentResult found = FindAssignment(row.values, row.targets, 0, options, row.candidates);
      ASSERT_TRUE(found.outcome == CompleteOutcome::kGaveUp || found.outcome == proven.outcome) << found.note;
      std::vector<int> uses(row.values.size(), 0);
      std::size_t matched = 0;
      std::size_t records = 0;
      for (std::size_t t = 0; t < row.targets.size(); ++t) {
        std::int64_t sum = 0;
        for (int i : found.combinations[t]) {
          sum += row.values[static_cast<std::size_t>(i)];
          EXPECT_EQ(++uses[static_cast<std::size_t>(i)], 1) << "record " << i;
        }
        if (found.combinations[t].empty()) continue;
        EXPECT_EQ(sum, row.targets[t]);
        ++matched;
        records += found.combinations[t].size();
      }
      EXPECT_EQ(found.matched, matched);
      EXPECT_EQ(found.records, records);
      EXPECT_TRUE(matched > lastMatched || (matched == lastMatched && records <= lastRecords) || limit == 1)
          << matched << " targets with " << records << " records after " << lastMatched << " with " << lastRecords;
      lastMatched = matched;
      lastRecords = records;
      if (found.note.rfind("Gave up after", 0) != 0) {
        EXPECT_EQ(found.combinations, proven.combinations);
        break;
      }
    }
  }
}

// The walk counts and asks its control by the work done, not by its nodes:
// with 500 targets of one record each it takes some 1,000 nodes, each
// looking at every target still open, some 250,000 looks in all. A Cancel
// at the walk's first question stops it there, within 16,384 steps of
// work, and a limit of 16,384 steps gives up with the best found so far.
TEST(CompleteSearchTest, CancelAndStepLimitStopAnAssignmentWalkAfterLittleWork) {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 500; ++i) values.push_back(1000 + i);
  CompleteOptions options;
  options.maxRecords = 1;
  options.stepLimit = 1000000000000;  // the walk's questions come with this total
  class StopInTheWalk final : public CompleteControl {
   public:
    bool KeepGoing(std::uint64_t done, std::uint64_t total) override {
      if (total != 1000000000000) return true;
      EXPECT_EQ(questions, 0) << "asked again after it said stop";
      ++questions;
      doneWhenStopped = done;
      return false;
    }
    int questions = 0;
    std::uint64_t doneWhenStopped = 0;
  } control;
  const AssignmentResult cancelled = FindAssignment(values, values, 0, options, 5000, &control);
  EXPECT_EQ(cancelled.outcome, CompleteOutcome::kCancelled);
  EXPECT_EQ(control.questions, 1);
  EXPECT_LE(control.doneWhenStopped, 16384u);
  // Without a control every target takes its record, proven.
  const AssignmentResult proven = FindAssignment(values, values, 0, options);
  EXPECT_EQ(proven.outcome, CompleteOutcome::kFound) << proven.note;
  EXPECT_EQ(proven.matched, 500u);
  options.stepLimit = 16384;
  const AssignmentResult early = FindAssignment(values, values, 0, options);
  EXPECT_EQ(early.outcome, CompleteOutcome::kGaveUp);
  EXPECT_EQ(early.note.rfind("Gave up after 16384 steps of the assignment search", 0), 0u) << early.note;
  EXPECT_GT(early.matched, 0u);
  EXPECT_LT(early.matched, 500u);
  for (std::size_t t = 0; t < values.size(); ++t) {
    if (!early.combinations[t].empty()) {
      EXPECT_EQ(early.combinations[t], std::vector<int>{static_cast<int>(t)});
    }
  }
}

// Many targets: a walk as deep as there are targets needs no stack for
// each (here on a thread with half a megabyte of it, which a frame per
// target overflowed), a node stops once the best found reaches its bound
// (300 equal amounts took 18 million steps when every node tried every
// combination), and the lists are charged to the memory they take.
TEST(CompleteSearchTest, AssignmentsOfManyTargetsKeepToStackStepsAndMemory) {
  struct Deep {
    std::vector<std::int64_t> values;
    AssignmentResult result;
  } deep;
  for (int i = 1; i <= 8000; ++i) deep.values.push_back(i);
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 << 10), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* context) -> void* {
                  auto& job = *static_cast<Deep*>(context);
                  CompleteOptions one;
                  one.maxRecords = 1;
                  job.result = FindAssignment(job.values, job.values, 0, one);
                  return nullptr;
                },
                &deep),
            0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(deep.result.outcome, CompleteOutcome::kFound) << deep.result.note;
  EXPECT_EQ(deep.result.matched, 8000u);
  EXPECT_EQ(deep.result.combinations[7999], std::vector<int>{7999});

  const std::vector<std::int64_t> equal(300, 5000);
  CompleteOptions options;
  options.maxRecords = 1;
  options.stepLimit = 1000000;
  const AssignmentResult proven = FindAssignment(equal, equal, 0, options);
  EXPECT_EQ(proven.outcome, CompleteOutcome::kFound) << proven.note;
  EXPECT_EQ(proven.matched, 300u);
  EXPECT_EQ(proven.records, 300u);

  // 400 targets of 1 each list all 400 records: some 16 MB with the
  // searches' copies, more than 8 MB free allows.
  const std::vector<std::int64_t> ones(400, 1);
  options = {};
  options.maxRecords = 1;
  options.memoryLimit = 8 << 20;
  try {
    (void)FindAssignment(ones, ones, 0, options);
    ADD_FAILURE() << "no refusal";
  } catch (const CapacityError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Assigning the targets needs more memory than is free (", 0), 0u)
        << error.what();
  }
  // Once an assignment is found, larger combinations that might do better
  // but do not fit leave it shown, not proven best.
  options.maxRecords = SIZE_MAX;
  const AssignmentResult found = FindAssignment(std::vector<std::int64_t>(40, 1), std::vector<std::int64_t>(20, 6), 0,
                                                options);
  EXPECT_EQ(found.outcome, CompleteOutcome::kGaveUp);
  EXPECT_GE(found.matched, 1u);
  EXPECT_EQ(found.note, "Not proven best: the combinations of more than 5 records that could do better do not fit "
                        "in the free memory");
}

// Without a bound on the records, combinations of more than five are not
// listed up front: a target whose fewest has six records takes that one,
// and the best is still proven; a bound of five leaves it unmatched.
TEST(CompleteSearchTest, AssignmentsBeyondFiveRecordsAreProven) {
  const std::vector<std::int64_t> values = {1, 1, 1, 1, 1, 1, 1, 20, 17};
  const AssignmentResult free = FindAssignment(values, {6, 20, 99}, 0, {});
  EXPECT_EQ(free.outcome, CompleteOutcome::kFound) << free.note;
  EXPECT_EQ(free.matched, 2u);
  EXPECT_EQ(free.records, 7u);
  EXPECT_EQ(free.combinations, (std::vector<std::vector<int>>{{0, 1, 2, 3, 4, 5}, {7}, {}}));
  CompleteOptions five;
  five.maxRecords = 5;
  const AssignmentResult bounded = FindAssignment(values, {6, 20, 99}, 0, five);
  EXPECT_EQ(bounded.outcome, CompleteOutcome::kFound) << bounded.note;
  EXPECT_EQ(bounded.matched, 1u);
  // 23 is 20 and three ones, or 17 and six: a seven-record combination
  // that is only listed once the first proof fails, and 8 records in all.
  const AssignmentResult competing = FindAssignment(values, {20, 23}, 0, {});
  EXPECT_EQ(competing.outcome, CompleteOutcome::kFound) << competing.note;
  EXPECT_EQ(competing.matched, 2u);
  EXPECT_EQ(competing.records, 8u);
}

// Among 500 records sets of five are not listed up front (there would be
// 20 million triples to sort): 31 is only 1 + 2 + 4 + 8 + 16, found as that
// target's fewest, and proven with the others.
TEST(CompleteSearchTest, AssignmentsOnManyRecordsTakeSetsOfFiveAsTheFewest) {
  std::vector<std::int64_t> values;
  for (int i = 0; i < 495; ++i) values.push_back(1000000 + 7 * i);
  for (const std::int64_t power : {1, 2, 4, 8, 16}) values.push_back(power);
  const std::vector<std::int64_t> targets = {31, 1000007, 2000021};
  const AssignmentResult free = FindAssignment(values, targets, 0, {});
  EXPECT_EQ(free.outcome, CompleteOutcome::kFound) << free.note;
  EXPECT_EQ(free.matched, 3u);
  EXPECT_EQ(free.records, 8u);
  EXPECT_EQ(free.combinations.front(), (std::vector<int>{495, 496, 497, 498, 499}));
  CompleteOptions five;
  five.maxRecords = 5;
  EXPECT_EQ(FindAssignment(values, targets, 0, five).records, 8u);
  CompleteOptions four;
  four.maxRecords = 4;
  const AssignmentResult bounded = FindAssignment(values, targets, 0, four);
  EXPECT_EQ(bounded.outcome, CompleteOutcome::kFound) << bounded.note;
  EXPECT_EQ(bounded.matched, 2u);
}

TEST(CompleteSearchTest, FindsWhatTheFixedSearchMisses) {
  for (const std::optional<SearchMethod> method :
       {std::optional<SearchMethod>(), std::optional(SearchMethod::kMeetInTheMiddle),
        std::optional(SearchMethod::kBranchAndBound)}) {
    CompleteOptions options;
    options.method = method;
    EXPECT_EQ(FindCombinations({{1, 1, 1}, 3, 0}, options).combinations, (std::vector<std::vector<int>>{{0, 1, 2}}));
    EXPECT_EQ(FindCombinations({{3, 3, 4}, 10, 0}, options).combinations, (std::vector<std::vector<int>>{{0, 1, 2}}));
  }
}

TEST(CompleteSearchTest, ZeroTargetNeedsARecordAndAWideToleranceFindsNear) {
  // The empty set sums to 0 but is no combination.
  EXPECT_EQ(FindCombinations({{5, 7}, 0, 0}, {}).outcome, CompleteOutcome::kNone);
  EXPECT_EQ(FindCombinations({{5, -5, 7}, 0, 0}, {}).combinations, (std::vector<std::vector<int>>{{0, 1}}));
  EXPECT_EQ(FindCombinations({{0, 9}, 0, 0}, {}).combinations, (std::vector<std::vector<int>>{{0}}));
  // 1250 + 999 is 2249, within 1 of 2250; 2250 alone is one record fewer than 1000 + 1250.
  EXPECT_EQ(FindCombinations({{1250, 999, 1000, 2250}, 2250, 1}, {}).combinations, (std::vector<std::vector<int>>{{3}}));
  // A tolerance as wide as the range asks the walk about windows of sums.
  CompleteOptions all;
  all.all = true;
  const CompleteResult wide = FindCombinations({{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 20, 200}, all);
  EXPECT_EQ(wide.count, 1023u);
  EXPECT_EQ(wide.combinations.size(), 100u);
  EXPECT_TRUE(wide.more);
}

// One row per size of problem: the method and rule the size calls for, and
// the fewest records the answer may have.
struct MethodBySizeCase {
  const char* name;
  SubsetProblem (*problem)();
  SearchMethod method;
  PickRule rule;
  std::size_t mostRecords;  // of the answer found
};

std::vector<std::int64_t> Drawn(int count, std::int64_t most, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::int64_t> values;
  for (int i = 0; i < count; ++i) values.push_back(1 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(most)));
  return values;
}

class ChoosesTheMethodBySize : public testing::TestWithParam<MethodBySizeCase> {};

TEST_P(ChoosesTheMethodBySize, AndTheRule) {
  const MethodBySizeCase& c = GetParam();
  const CompleteResult result = FindCombinations(c.problem(), {});
  EXPECT_EQ(result.method, c.method) << MethodName(result.method);
  EXPECT_EQ(result.rule, c.rule) << RuleName(result.rule);
  ASSERT_EQ(result.outcome, CompleteOutcome::kFound);
  EXPECT_LE(result.combinations.front().size(), c.mostRecords);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ChoosesTheMethodBySize,
    testing::Values(
        // 40 amounts up to 10^9: no table, meet in the middle.
        MethodBySizeCase{"FortyHugeAmounts",
                         [] {
                           SubsetProblem p{Drawn(40, 1000000000, 40), 0, 0};
                           p.target = p.values[3] + p.values[17] + p.values[31];
                           return p;
                         },
                         SearchMethod::kMeetInTheMiddle, PickRule::kFewest, 3},
        // 200 cent amounts and a small target: the table with the fewest rule.
        MethodBySizeCase{"CentsSmallTarget",
                         [] {
                           SubsetProblem p{Drawn(200, 1000000, 41), 0, 0};
                           p.target = p.values[5] + p.values[150];
                           return p;
                         },
                         SearchMethod::kSumTable, PickRule::kFewest, 2},
        // A target near half the total has too many cells for the fewest rule.
        MethodBySizeCase{"CentsHalfTheTotal",
                         [] {
                           SubsetProblem p{Drawn(200, 1000000, 41), 0, 0};
                           for (std::int64_t v : p.values) p.target += v;
                           p.target /= 2;
                           return p;
                         },
                         SearchMethod::kSumTable, PickRule::kEarliest, 200},
        // More records than 16-bit entries can name: 70,000 x 5 cells, still the fewest.
        MethodBySizeCase{"SeventyThousandRecords",
                         [] {
                           SubsetProblem p{std::vector<std::int64_t>(70000, 7), 4, 0};
                           p.values[5] = 1;
                           p.values[69990] = 3;
                           return p;
                         },
                         SearchMethod::kSumTable, PickRule::kFewest, 2},
        // 60 amounts up to 10^15: neither fits; the walk.
        MethodBySizeCase{"SixtyVastAmounts",
                         [] {
                           SubsetProblem p{Drawn(60, 1000000000000000, 42), 0, 0};
                           p.target = p.values[0] + p.values[59];
                           return p;
                         },
                         SearchMethod::kBranchAndBound, PickRule::kEarliest, 60}),
    [](const testing::TestParamInfo<MethodBySizeCase>& info) { return std::string(info.param.name); });

TEST(CompleteSearchTest, SeventyThousandRecordsPickTheTwoThatReach) {
  SubsetProblem many{std::vector<std::int64_t>(70000, 7), 4, 0};
  many.values[5] = 1;
  many.values[69990] = 3;
  EXPECT_EQ(FindCombinations(many, {}).combinations, (std::vector<std::vector<int>>{{5, 69990}}));
}

// The fewest-records rule follows records x range alone, however many
// records there are, and memory that forces the other rule is named.
TEST(CompleteSearchTest, TheFewestRuleFollowsTheInputAlone) {
  // 16,000 ones and a 17: 288,000 cells, so the fewest, the last record alone.
  SubsetProblem ones;
  ones.values.assign(16000, 1);
  ones.values.push_back(17);
  ones.target = 17;
  const CompleteResult last = FindCombinations(ones, {});
  EXPECT_EQ(last.rule, PickRule::kFewest);
  EXPECT_EQ(last.combinations, (std::vector<std::vector<int>>{{16000}}));
  EXPECT_EQ(last.ruleNote, "");

  // More records than 16-bit counts hold, and a pick of 17,000 of them: the
  // fewest set whose last record comes earliest is the first 17,000.
  SubsetProblem wide;
  wide.values.assign(20000, 1);
  wide.target = 17000;
  const CompleteResult many = FindCombinations(wide, {});
  EXPECT_EQ(many.rule, PickRule::kFewest);
  ASSERT_EQ(many.combinations.size(), 1u);
  EXPECT_EQ(many.combinations.front().size(), 17000u);
  EXPECT_EQ(many.combinations.front().back(), 16999);

  // Memory too small for the fewest table: the earliest rule, and why.
  std::mt19937 random(12);
  SubsetProblem eights;
  for (int i = 0; i < 16000; ++i) eights.values.push_back(1 + static_cast<std::int64_t>(random() % 8));
  eights.target = 60000;
  CompleteOptions tight;
  tight.memoryLimit = 20 << 20;
  const CompleteResult forced = FindCombinations(eights, tight);
  EXPECT_EQ(forced.rule, PickRule::kEarliest);
  EXPECT_EQ(forced.outcome, CompleteOutcome::kFound);
  EXPECT_EQ(forced.ruleNote.rfind("the fewest records would need ", 0), 0u) << forced.ruleNote;
  const CompleteResult free = FindCombinations(eights, {});
  EXPECT_EQ(free.rule, PickRule::kFewest);
  EXPECT_EQ(free.ruleNote, "");
  ASSERT_EQ(free.outcome, CompleteOutcome::kFound);
  EXPECT_LT(free.combinations.front().size(), forced.combinations.front().size());
}

TEST(CompleteSearchTest, GivesUpPlainlyAndRefusesWhatDoesNotFit) {
  // Even values cannot reach an odd target, but bounds alone do not see it.
  SubsetProblem even;
  for (int i = 0; i < 60; ++i) even.values.push_back(2 * (1000000000000 + i));
  even.target = 30 * 1000000000000 * 2 + 1;
  CompleteOptions options;
  options.stepLimit = 100000;
  const CompleteResult gaveUp = FindCombinations(even, options);
  EXPECT_EQ(gaveUp.outcome, CompleteOutcome::kGaveUp);
  EXPECT_EQ(gaveUp.method, SearchMethod::kBranchAndBound);
  EXPECT_NE(gaveUp.note.find("Gave up after 100000 steps"), std::string::npos) << gaveUp.note;
  EXPECT_NE(gaveUp.note.find("would be too large"), std::string::npos) << gaveUp.note;
  // With record bounds the walk counts the records, and the note names them.
  SubsetProblem evenSix = even;
  evenSix.target = 6 * 1000000000000 * 2 + 1;
  CompleteOptions bounded = options;
  bounded.minRecords = 5;
  bounded.maxRecords = 7;
  const CompleteResult boundedGaveUp = FindCombinations(evenSix, bounded);
  EXPECT_EQ(boundedGaveUp.outcome, CompleteOutcome::kGaveUp);
  EXPECT_EQ(boundedGaveUp.note, "Gave up after 100000 steps of a search through the sets of 5 to 7 records");

  // A table that fits the time but not the memory is not built.
  SubsetProblem cents;
  for (int i = 0; i < 100; ++i) cents.values.push_back(2 * (10000 + i));
  cents.target = 1000001;
  options.memoryLimit = 1 << 16;
  const CompleteResult small = FindCombinations(cents, options);
  EXPECT_EQ(small.method, SearchMethod::kBranchAndBound);
  EXPECT_EQ(small.outcome, CompleteOutcome::kGaveUp);
  EXPECT_NE(small.note.find("an exact table would need"), std::string::npos) << small.note;
  options.method = SearchMethod::kSumTable;
  try {
    (void)FindCombinations(cents, options);
    ADD_FAILURE() << "no refusal";
  } catch (const CapacityError& error) {
    EXPECT_NE(std::string(error.what()).find("sum table would need more memory"), std::string::npos) << error.what();
  }

  // A listing stops at the memory it may take, the list's own growth and
  // each block's header counted: the 184,756 sets of ten of twenty ones
  // take some 10 MB and their list 6 MB more while it grows, past 16 MB
  // (counted without them, they fitted).
  CompleteOptions every;
  every.all = true;
  every.limit = 999999999;
  every.countCap = every.limit;
  every.memoryLimit = 16 << 20;
  try {
    (void)FindCombinations({std::vector<std::int64_t>(20, 1), 10, 0}, every);
    ADD_FAILURE() << "no refusal";
  } catch (const CapacityError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Listing the combinations needs more memory than is free (", 0), 0u)
        << error.what();
  }

  options = {};
  options.method = SearchMethod::kMeetInTheMiddle;
  EXPECT_THROW((void)FindCombinations(cents, options), std::invalid_argument);
  EXPECT_THROW((void)FindCombinations({{1}, 1, -1}, {}), std::invalid_argument);
  EXPECT_THROW((void)FindCombinations({{std::int64_t{1} << 61, std::int64_t{1} << 61, 1}, 1, 0}, {}),
               std::invalid_argument);
}

// Where the plain count is capped, the fewest-first listing takes that
// count and lists size by size only until its list is full: three fives
// among a hundred ones make 5 alone three times, and the ones 75 million
// times as sets of five, which a walk counting to the cap would give up on.
TEST(CompleteSearchTest, AFewestFirstListingTakesACappedCountFromThePlainSearch) {
  SubsetProblem problem{std::vector<std::int64_t>(100, 1), 5, 0};
  problem.values.insert(problem.values.begin() + 50, {5, 5, 5});
  CompleteOptions options;
  options.all = true;
  options.order = ListingOrder::kFewest;
  options.limit = 3;
  options.countCap = 1000;
  options.stepLimit = 500;
  const CompleteResult listing = FindCombinations(problem, options);
  EXPECT_EQ(listing.outcome, CompleteOutcome::kFound) << listing.note;
  EXPECT_EQ(listing.note, "");
  EXPECT_EQ(listing.combinations, (std::vector<std::vector<int>>{{50}, {51}, {52}}));
  EXPECT_EQ(listing.count, 1000u);
  EXPECT_TRUE(listing.countCapped);
  EXPECT_TRUE(listing.more);
  // A list the first sizes do not fill walks on only until it is full:
  // the sets of five ones come first among the larger sets.
  options.limit = 5;
  const CompleteResult five = FindCombinations(problem, options);
  EXPECT_EQ(five.outcome, CompleteOutcome::kFound);
  EXPECT_EQ(five.note, "");
  EXPECT_EQ(five.combinations,
            (std::vector<std::vector<int>>{{50}, {51}, {52}, {0, 1, 2, 3, 4}, {0, 1, 2, 3, 5}}));
  EXPECT_EQ(five.count, 1000u);
  EXPECT_TRUE(five.countCapped);
  // Where it still runs out of steps, the count it says is the plain one.
  options.stepLimit = 3;
  const CompleteResult gaveUp = FindCombinations(problem, options);
  EXPECT_EQ(gaveUp.note.rfind("Gave up after 3 steps", 0), 0u) << gaveUp.note;
  EXPECT_EQ(gaveUp.count, 1000u);
  options.stepLimit = 500;
  // With record bounds the plain count is not the listing's: it counts.
  options.limit = 3;
  options.maxRecords = 4;
  const CompleteResult bounded = FindCombinations(problem, options);
  EXPECT_EQ(bounded.count, 3u);
  EXPECT_FALSE(bounded.countCapped);
  EXPECT_FALSE(bounded.more);
}

class StopAfter final : public CompleteControl {
 public:
  explicit StopAfter(int calls) : calls_(calls) {}
  bool KeepGoing(std::uint64_t done, std::uint64_t total) override {
    EXPECT_LE(done, total);
    return --calls_ > 0;
  }

 private:
  int calls_;
};

TEST(CompleteSearchTest, CancelStopsEveryMethodAndKeepsWhatWasListed) {
  SubsetProblem many;
  for (int i = 0; i < 40; ++i) many.values.push_back(1 + i % 7);
  many.target = 60;
  for (const SearchMethod method :
       {SearchMethod::kSumTable, SearchMethod::kMeetInTheMiddle, SearchMethod::kBranchAndBound}) {
    SCOPED_TRACE(MethodName(method));
    CompleteOptions options;
    options.all = true;
    options.limit = 1000000;
    options.countCap = ~std::uint64_t{0};
    options.method = method;
    StopAfter control(3);
    const CompleteResult result = FindCombinations(many, options, &control);
    EXPECT_EQ(result.outcome, CompleteOutcome::kCancelled);
    EXPECT_GE(result.count, result.combinations.size());
    // The same search without a control runs to the end: nothing was kept.
    options.limit = 10;
    options.countCap = 1000;
    const CompleteResult again = FindCombinations(many, options);
    EXPECT_EQ(again.outcome, CompleteOutcome::kFound);
    EXPECT_TRUE(again.countCapped);
  }
}

TEST(CompleteSearchTest, CancelStopsAnAssignmentWhileItGathersCombinations) {
  // Building the sums of the records' pairs and triples, and listing each
  // target's small combinations from them, come first and can take the
  // longest (thousands of targets over hundreds of records): a cancel
  // there must stop them, not wait for the steps after them.
  std::vector<std::int64_t> values;
  for (int i = 0; i < 60; ++i) values.push_back(100 + (i * 37) % 250);
  const std::vector<std::int64_t> targets(10, 700);
  // Stops at the `nth` question with `total` and at least `done`: while
  // the sums of the records' pairs and triples are built (60 rows), while
  // they are sorted (all 60 rows built: the questions past the one before
  // the sorts), or at the third target.
  class StopAt final : public CompleteControl {
   public:
    StopAt(std::uint64_t total, std::uint64_t done, int nth = 1) : total_(total), done_(done), nth_(nth) {}
    bool KeepGoing(std::uint64_t done, std::uint64_t total) override {
      EXPECT_FALSE(stopped) << "asked again after it said stop";
      if (total == 10) listing = true;  // asked with the targets' count
      if (total == total_ && done >= done_ && --nth_ == 0) stopped = true;
      return !stopped;
    }
    bool stopped = false;
    bool listing = false;  // the targets' combinations were being listed

   private:
    std::uint64_t total_, done_;
    int nth_;
  };
  for (StopAt control : {StopAt(60, 30), StopAt(60, 60, 2), StopAt(60, 60, 4), StopAt(10, 3)}) {
    const AssignmentResult cancelled = FindAssignment(values, targets, 0, {}, 100, &control);
    EXPECT_TRUE(control.stopped);
    EXPECT_EQ(cancelled.outcome, CompleteOutcome::kCancelled);
  }
  StopAt sorting(60, 60, 4);
  (void)FindAssignment(values, targets, 0, {}, 100, &sorting);
  EXPECT_FALSE(sorting.listing) << "the sort of 34,220 triples was not asked in";
  // Without a control the same assignment ends.
  EXPECT_NE(FindAssignment(values, targets, 0, {}, 100).outcome, CompleteOutcome::kCancelled);
}

// Four records among many through sorted pair sums: building and sorting
// the n(n-1)/2 sums (200 million for 20,000 records, tens of seconds) ask
// the control every few thousand pairs and comparisons. The first question,
// and the second once all pairs are built, come after little more work (a
// row of pairs past 4,096 steps each, and a sort counts no steps), whether
// the sums are counted per value (a tolerance wider than the tables of
// pair sums take) or sorted (amounts too far apart for them).
TEST(CompleteSearchTest, CancelStopsFourRecordsWhileThePairSumsAreBuiltAndSorted) {
  constexpr std::uint64_t n = 1500;
  constexpr std::uint64_t pairs = n * (n - 1) / 2;
  struct Row {
    const char* name;
    std::int64_t spread;     // even amounts 2 to 2 * spread
    std::int64_t tolerance;
    std::uint64_t from;      // stop at the `nth` question with at least this done
    int nth;
  };
  const Row rows[] = {{"counted, building", 1000, std::int64_t{1} << 41, 0, 1},
                      {"counted, placing", 1000, std::int64_t{1} << 41, pairs, 2},
                      {"sorted, building", std::int64_t{1} << 39, 0, 0, 1},
                      {"sorted, sorting", std::int64_t{1} << 39, 0, pairs, 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::mt19937_64 random(11);
    SubsetProblem problem;
    for (std::uint64_t i = 0; i < n; ++i)
      problem.values.push_back(2 + 2 * static_cast<std::int64_t>(random() % row.spread));
    problem.target = 1000001;  // odd: no set reaches it, unless the tolerance takes them all
    problem.tolerance = row.tolerance;
    CompleteOptions options;
    options.minRecords = 4;
    options.maxRecords = 4;
    options.fewestCells = 1;  // no sum table answers first
    class StopFrom final : public CompleteControl {
     public:
      StopFrom(std::uint64_t from, int nth) : from_(from), nth_(nth) {}
      bool KeepGoing(std::uint64_t done, std::uint64_t) override {
        EXPECT_EQ(stoppedAt, ~std::uint64_t{0}) << "asked again after it said stop";
        if (done < from_ || --nth_ > 0) return true;
        stoppedAt = done;
        return false;
      }
      std::uint64_t stoppedAt = ~std::uint64_t{0};

     private:
      std::uint64_t from_;
      int nth_;
    } control(row.from, row.nth);
    const CompleteResult cancelled = FindCombinations(problem, options, &control);
    EXPECT_EQ(cancelled.outcome, CompleteOutcome::kCancelled);
    EXPECT_EQ(cancelled.method, SearchMethod::kSortedSums);
    EXPECT_GE(control.stoppedAt, row.from);
    EXPECT_LE(control.stoppedAt, row.from + static_cast<std::uint64_t>(row.nth) * (4096 + n));
    // Not stopped, the same search ends: every set of four is within the
    // widest tolerance, and none reaches the odd target.
    const CompleteResult ended = FindCombinations(problem, options);
    EXPECT_EQ(ended.outcome, row.tolerance > 0 ? CompleteOutcome::kFound : CompleteOutcome::kNone);
    if (row.tolerance > 0) {
      EXPECT_EQ(ended.combinations, (std::vector<std::vector<int>>{{0, 1, 2, 3}}));
    }
  }
}

struct AmountCase {
  const char* text;
  std::optional<Amount> amount;
};

// The shifted or of the sum table and the nearest totals against one bit at
// a time: shifts below, at and past a word, bands that start and end inside
// words or on their edges, in place (as the tables use it) and between
// two arrays, with every new bit reported once.
TEST(CompleteSearchTest, ShiftedOrMatchesOneBitAtATime) {
  std::mt19937_64 random(7);
  const std::int64_t shifts[] = {1, 5, 63, 64, 65, 127, 128, 130, 300, 447, 448, 1000};
  for (const std::size_t words : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}}) {
    const std::uint64_t bits = words * 64;
    for (const std::int64_t magnitude : shifts) {
      for (const std::int64_t shift : {magnitude, -magnitude}) {
        for (int trial = 0; trial < 12; ++trial) {
          SCOPED_TRACE(::testing::Message() << words << " words, shift " << shift << ", trial " << trial);
          std::vector<std::uint64_t> from(words), into(words);
          for (std::uint64_t& w : from) w = random() & random();
          for (std::uint64_t& w : into) w = random() & random();
          std::uint64_t first = random() % bits;
          std::uint64_t last = random() % bits;
          if (trial == 0) first = 0, last = bits - 1;
          if (trial == 1) first = 64 * (first / 64), last = std::min(bits - 1, 64 * (last / 64) + 63);
          if (first > last) std::swap(first, last);
          const bool inPlace = trial % 2 == 0;
          if (inPlace) from = into;
          auto bit = [](const std::vector<std::uint64_t>& v, std::int64_t i) { return v[i / 64] >> (i % 64) & 1; };
          std::vector<std::uint64_t> expected = into;
          std::vector<std::uint64_t> newBits;
          for (std::uint64_t i = first; i <= last; ++i) {
            const std::int64_t source = static_cast<std::int64_t>(i) - shift;
            if (source < 0 || source >= static_cast<std::int64_t>(bits) || !bit(from, source) ||
                bit(into, static_cast<std::int64_t>(i)))
              continue;
            expected[i / 64] |= std::uint64_t{1} << (i % 64);
            newBits.push_back(i);
          }
          std::vector<std::uint64_t> plain = into;
          std::vector<std::uint64_t> reported;
          complete_parts::OrShifted(into.data(), inPlace ? into.data() : from.data(), words, first, last, shift,
                                    [&](std::uint64_t i) { reported.push_back(i); });
          std::sort(reported.begin(), reported.end());
          EXPECT_EQ(into, expected);
          EXPECT_EQ(reported, newBits);
          // Without a callback it ors whole words: the same bits.
          complete_parts::OrShifted(plain.data(), inPlace ? plain.data() : from.data(), words, first, last, shift);
          EXPECT_EQ(plain, expected);
        }
      }
    }
  }
}

TEST(AmountTest, ReadsIntegerFormsAndDecimals) {
  const AmountCase cases[] = {
      {"12.50", Amount{1250, 2}}, {".5", Amount{5, 1}},         {"-3.2", Amount{-32, 1}},
      {"7.", Amount{7, 0}},       {"+0.007", Amount{7, 3}},     {"-.000001", Amount{-1, 6}},
      {"12", Amount{12, 0}},      {"$1F", Amount{31, 0}},       {"0x1f", Amount{31, 0}},
      {"-x10", Amount{-16, 0}},   {"$FFFFFFFF", Amount{4294967295, 0}}, {"2147483647.99", Amount{214748364799, 2}},
      {"1.1234567", Amount{0, 7}}, {".", std::nullopt},          {"-", std::nullopt},
      {"", std::nullopt},         {"1.2.3", std::nullopt},      {"12,50", std::nullopt},
      {"1e5", std::nullopt},      {"$1.5", std::nullopt},       {"2147483648.0", Amount{21474836480, 1}},
      {"-4000000000", Amount{-4000000000, 0}}, {"999999999999.999999", Amount{999999999999999999, 6}},
      {"1000000000000", std::nullopt}, {"$100000000", Amount{4294967296, 0}},
      // Hexadecimal is the unsigned value it spells, within the limit; never wrapped.
      {"$80000000", Amount{2147483648, 0}}, {"-$80000000", Amount{-2147483648, 0}},
      {"0xE8D4A50FFF", Amount{999999999999, 0}}, {"$E8D4A51000", std::nullopt}, {"$", std::nullopt},
      {"0x", std::nullopt}, {"x1g", std::nullopt}, {"1 .5", std::nullopt}, {"--1", std::nullopt},
      {" 1", std::nullopt},       {"1.5x", std::nullopt},
  };
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<Amount> amount = ParseAmount(c.text);
    ASSERT_EQ(amount.has_value(), c.amount.has_value());
    if (amount) {
      EXPECT_EQ(amount->units, c.amount->units);
      EXPECT_EQ(amount->fractionDigits, c.amount->fractionDigits);
    }
  }
}

TEST(AmountTest, FormatsWithTheScale) {
  EXPECT_EQ(FormatAmount(1250, 2), "12.50");
  EXPECT_EQ(FormatAmount(-320, 2), "-3.20");
  EXPECT_EQ(FormatAmount(-5, 2), "-0.05");
  EXPECT_EQ(FormatAmount(0, 3), "0.000");
  EXPECT_EQ(FormatAmount(7, 0), "7");
  EXPECT_EQ(FormatAmount(-2147483648000000, 6), "-2147483648.000000");
}

TEST(AmountTest, ScalesEverythingByTheMostFractionDigits) {
  const Result<AmountSet> reading = ReadAmounts({" 12.5 ", "", "-3", "$A", "\t0.125\r"}, " 9.5", "0.01");
  ASSERT_TRUE(reading) << reading.error().message;
  const AmountSet& set = *reading;
  EXPECT_EQ(set.scale, 3);
  EXPECT_EQ(set.values, (std::vector<std::int64_t>{12500, -3000, 10000, 125}));
  EXPECT_EQ(set.seqs, (std::vector<int>{1, 3, 4, 5}));
  EXPECT_EQ(set.texts, (std::vector<std::string>{"12.5", "-3", "$A", "0.125"}));
  EXPECT_EQ(set.target, 9500);
  EXPECT_EQ(set.tolerance, 10);
  const Result<AmountSet> zero = ReadAmounts({"1"}, "0");
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->target, 0);
  EXPECT_EQ(zero->tolerance, 0);
}

struct ReadingCase {
  const char* name;
  std::vector<std::string> lines;
  const char* target;
  const char* tolerance;
  const char* error;
  int line;
};

TEST(AmountTest, NamesTheFirstBadLine) {
  const ReadingCase cases[] = {
      {"NotAnAmount", {"1", "", " abc ", "x"}, "3", "", "Line 3: abc is not a valid amount", 3},
      {"TooManyDigits", {"1.5", "2.1234567"}, "3", "", "Line 2: 2.1234567 has more than 6 decimal places", 2},
      {"NoData", {"", "  "}, "3", "", "No data found", 0},
      {"NoTarget", {"1"}, " ", "", "No target found", 0},
      {"BadTarget", {"1"}, "1,5", "", "Target 1,5 is not a valid amount", 0},
      {"TargetDigits", {"1"}, "0.0000001", "", "Target 0.0000001 has more than 6 decimal places", 0},
      {"BadTolerance", {"1"}, "1", "a", "Tolerance a is not a valid amount", 0},
      {"NegativeTolerance", {"1"}, "1", "-0.5", "Tolerance -0.5 is negative", 0},
      {"TargetPastTheLimit", {"600000000000", "600000000000"}, "1200000000000", "",
       "Target 1200000000000 is too large: the limit is 999,999,999,999 before the decimal point", 0},
      {"LinePastTheLimit", {"1", "$FFFFFFFFFFFF"}, "1", "",
       "Line 2: $FFFFFFFFFFFF is too large: the limit is 999,999,999,999 before the decimal point", 2},
      {"TooLargeAtSixPlaces",
       {"999999999999", "999999999999", "999999999999", "999999999999", "999999999999", "0.000001"}, "1", "",
       "The amounts are too large to add up exactly: at 6 decimal places (set by Line 6: 0.000001) the amounts, "
       "target and tolerance may add up to at most 4611686018427.387904 in magnitude, and the largest amount is "
       "Line 1: 999999999999",
       0},
  };
  for (const ReadingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<AmountSet> reading = ReadAmounts(c.lines, c.target, c.tolerance);
    ASSERT_FALSE(reading);
    EXPECT_EQ(reading.error().message, c.error);
    EXPECT_EQ(reading.error().line, c.line);
  }
  // Sums of the largest amounts would pass 62 bits.
  const Result<AmountSet> large = ReadAmounts(std::vector<std::string>(2200, "2147483647.000001"), "1");
  ASSERT_FALSE(large);
  EXPECT_EQ(large.error().message.rfind("The amounts are too large to add up exactly: at 6 decimal places", 0), 0u)
      << large.error().message;
}

TEST(AmountTest, ManyTargetsAreAddedUpEachWithTheRecordsNotTogether) {
  // Five targets of about 10^18 units at six places: together far past 62
  // bits, each one with the records well within them.
  const std::string big = "999999999999.999999";
  const Result<TargetSet> five = ReadTargets({big, "1"}, std::vector<std::string>(5, big));
  ASSERT_TRUE(five) << five.error().message;
  EXPECT_EQ(five->targets.size(), 5u);
  EXPECT_EQ(five->targets.front(), 999'999'999'999'999'999);
  // Records that with the largest target pass them are refused, saying so.
  const Result<TargetSet> past = ReadTargets({big, big, big, big}, {"1", big});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message.rfind("The amounts are too large to add up exactly: at 6 decimal places the "
                                       "records, the largest target",
                                       0),
            0u)
      << past.error().message;
}

// The targets' problems name the targets; the records' read as ReadAmounts
// words them, and the tolerance is checked with the records.
TEST(AmountTest, NamesTheFirstBadTargetLine) {
  struct TargetsCase {
    const char* name;
    std::vector<std::string> records;
    std::vector<std::string> targets;
    const char* tolerance;
    const char* error;
    int line;
  };
  const TargetsCase cases[] = {
      {"NotAnAmount", {"1"}, {"2", "", " abc "}, "", "Targets line 3: abc is not a valid amount", 3},
      {"SecondLine", {"1"}, {"2", "x"}, "", "Targets line 2: x is not a valid amount", 2},
      {"TooManyDigits", {"1"}, {"2.1234567"}, "", "Targets line 1: 2.1234567 has more than 6 decimal places", 1},
      {"PastTheLimit", {"1"}, {"1", "$FFFFFFFFFFFF"}, "",
       "Targets line 2: $FFFFFFFFFFFF is too large: the limit is 999,999,999,999 before the decimal point", 2},
      {"NoTargets", {"1"}, {"", "  "}, "", "No targets found", 0},
      {"BadRecord", {"1", "y"}, {"x"}, "", "Line 2: y is not a valid amount", 2},
      {"NoRecords", {" "}, {"1"}, "", "No data found", 0},
      {"BadTolerance", {"1"}, {"1"}, "-1", "Tolerance -1 is negative", 0},
  };
  for (const TargetsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Result<TargetSet> reading = ReadTargets(c.records, c.targets, c.tolerance);
    ASSERT_FALSE(reading);
    EXPECT_EQ(reading.error().message, c.error);
    EXPECT_EQ(reading.error().line, c.line);
  }
}

// The lines of an assignment as the terminal prints them and the window
// copies them: each target as written, with its records or "unmatched",
// and the records left over on one line or (the window's rows) one each.
TEST(ReportTest, AssignmentLinesNameTheTargetAsWrittenAndTheRecordsLeft) {
  const Result<TargetSet> reading = ReadTargets({"12.50", "-3.20", "3", "7.05"}, {"9.3", "", "100"});
  ASSERT_TRUE(reading) << reading.error().message;
  AssignmentResult assignment;
  assignment.combinations = {{0, 1}, {}};
  assignment.leftOver = {2, 3};
  EXPECT_EQ(AssignmentLine(*reading, assignment, 0), "Target 1 (9.3): 1(12.50) + 2(-3.20) = 9.30");
  EXPECT_EQ(AssignmentLine(*reading, assignment, 1), "Target 3 (100): unmatched");
  const struct {
    std::vector<int> leftOver;
    const char* line;
  } leftOvers[] = {
      {{2, 3}, "Left over: 3(3) 4(7.05)"},
      {{3}, "Left over: 4(7.05)"},
      {{}, "Left over: none"},
  };
  for (const auto& row : leftOvers) EXPECT_EQ(LeftOverLine(reading->records, row.leftOver), row.line);
}

// The window's status line under a listing, one sentence for each fact.
TEST(ReportTest, StatusLinesSayHowTheListingEnded) {
  const Result<AmountSet> reading = ReadAmounts({"12.50", "-3.20"}, "9.30", "");
  ASSERT_TRUE(reading) << reading.error().message;
  CompleteResult listing;
  listing.outcome = CompleteOutcome::kFound;
  listing.combinations = {{0, 1}};
  listing.count = 1608;
  listing.note = "Gave up after 100 steps of a search through the subsets";
  EXPECT_EQ(StatusLine(*reading, listing),
            "At least 1608 combinations. Gave up after 100 steps of a search through the subsets.");
  listing.note.clear();
  listing.more = true;
  EXPECT_EQ(StatusLine(*reading, listing), "1608 combinations, the first 1 listed.");
  // A count finished before the listing gave up stands.
  listing.countKnown = true;
  listing.note = "Gave up after 100 steps of a search through the sets of 1 to 2 records";
  EXPECT_EQ(StatusLine(*reading, listing),
            "1608 combinations, the first 1 listed. Gave up after 100 steps of a search through the sets of 1 to 2 "
            "records.");
  listing.outcome = CompleteOutcome::kGaveUp;
  listing.combinations.clear();
  EXPECT_EQ(StatusLine(*reading, listing),
            "1608 combinations, none listed. Gave up after 100 steps of a search through the sets of 1 to 2 records.");
  listing.outcome = CompleteOutcome::kNone;
  EXPECT_EQ(StatusLine(*reading, listing), "No combination of the records reaches 9.30.");
}

// The terminal's last line after the nearest totals claims no more than
// the search proved: one that stopped early says how many of those asked
// for it listed, and that none other was found rather than none exists.
TEST(ReportTest, NearestSummaryLinesSayWhetherTheSearchStopped) {
  const Result<AmountSet> reading = ReadAmounts({"1", "2"}, "10", "");
  ASSERT_TRUE(reading) << reading.error().message;
  const std::string gaveUp = "Gave up after 2 steps of the searches for the nearest totals";
  const NearTotal three{3, -7, PickRule::kFewest, {0, 1}};
  const NearTotal two{2, -8, PickRule::kFewest, {1}};
  const struct {
    NearestResult nearest;
    const char* line;
  } rows[] = {
      {{CompleteOutcome::kFound, {three, two}, ""}, "No combination reaches 10; the 2 nearest totals listed"},
      {{CompleteOutcome::kNone, {}, ""}, "No combination reaches 10, nor any other total"},
      {{CompleteOutcome::kGaveUp, {three, two}, gaveUp},
       "No combination reaches 10; the 2 nearest totals listed, of the 3 asked for, before the search stopped "
       "(Gave up after 2 steps of the searches for the nearest totals)"},
      {{CompleteOutcome::kGaveUp, {}, gaveUp},
       "No combination reaches 10, and no other total was found before the search stopped (Gave up after 2 "
       "steps of the searches for the nearest totals)"},
      {{CompleteOutcome::kCancelled, {three}, ""},
       "No combination reaches 10; the nearest total listed, of the 3 asked for, before the search stopped (it "
       "was cancelled)"},
  };
  for (const auto& row : rows) EXPECT_EQ(NearestSummaryLine(*reading, row.nearest, 3), row.line);
}

TEST(AmountTest, ReadAmountsFeedTheSearchWithCentsAndCreditNotes) {
  const Result<AmountSet> reading = ReadAmounts({"12.50", "-3.20", "7.05", "4.1", "0.05"}, "9.30", "");
  ASSERT_TRUE(reading);
  const AmountSet& set = *reading;
  CompleteOptions all;
  all.all = true;
  const CompleteResult result = FindCombinations({set.values, set.target, set.tolerance}, all);
  // 12.50 - 3.20 = 9.30; 7.05 + 4.1 - 3.20 + ... listed in order of the last record.
  ASSERT_EQ(result.outcome, CompleteOutcome::kFound);
  EXPECT_EQ(result.combinations.front(), (std::vector<int>{0, 1}));
  for (const std::vector<int>& combination : result.combinations) {
    std::int64_t sum = 0;
    for (int i : combination) sum += set.values[static_cast<std::size_t>(i)];
    EXPECT_EQ(FormatAmount(sum, set.scale), "9.30");
  }
}

}  // namespace
}  // namespace targetsum
