// The complete search at the sizes its goals name: 200 amounts with cents,
// 40 amounts up to 10^9, and listing 1,000 combinations of 60 amounts.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <numeric>
#include <random>

#include "complete/Amounts.h"
#include "complete/Assignment.h"
#include "complete/CompleteSearch.h"
#include "complete/Nearest.h"

namespace {

using namespace targetsum;

// `count` amounts of `step` units, between `low` and `high` units.
std::vector<std::int64_t> Amounts(int count, std::int64_t low, std::int64_t high, std::int64_t step, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<std::int64_t> values(static_cast<std::size_t>(count));
  const auto steps = static_cast<std::uint64_t>((high - low) / step + 1);
  for (std::int64_t& v : values) v = low + static_cast<std::int64_t>(random() % steps) * step;
  return values;
}

// The sum of every `stride`-th amount: a target that a subset reaches.
std::int64_t SumOfEvery(const std::vector<std::int64_t>& values, std::size_t stride) {
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < values.size(); i += stride) sum += values[i];
  return sum;
}

void Run(benchmark::State& state, const SubsetProblem& problem, const CompleteOptions& options,
         CompleteOutcome expected) {
  CompleteResult result;
  for (auto _ : state) {
    result = FindCombinations(problem, options);
    benchmark::DoNotOptimize(result.combinations.data());
  }
  if (result.outcome != expected) state.SkipWithError("unexpected outcome");
  state.SetLabel(std::string(MethodName(result.method)) + ", " + (options.all ? "listing" : RuleName(result.rule)));
  state.counters["listed"] = static_cast<double>(result.combinations.size());
  state.counters["records"] =
      result.combinations.empty() ? 0 : static_cast<double>(result.combinations.front().size());
  state.counters["count"] = static_cast<double>(result.count);
}

// 0.01 .. 10,000.00 in cents.
const std::vector<std::int64_t>& Cents200() {
  static const std::vector<std::int64_t> values = Amounts(200, 1, 1000000, 1, 200);
  return values;
}

void BM_Cents200_FewTarget(benchmark::State& state) {
  // Five of the amounts: about 25,000.00.
  const std::vector<std::int64_t>& values = Cents200();
  const std::int64_t target = values[3] + values[50] + values[97] + values[140] + values[199];
  Run(state, {values, target, 0}, {}, CompleteOutcome::kFound);
}

void BM_Cents200_HalfTarget(benchmark::State& state) {
  // Every other amount: about half the total, some 500,000.00.
  const std::vector<std::int64_t>& values = Cents200();
  Run(state, {values, SumOfEvery(values, 2), 0}, {}, CompleteOutcome::kFound);
}

void BM_Cents200_HalfTargetTolerance(benchmark::State& state) {
  const std::vector<std::int64_t>& values = Cents200();
  Run(state, {values, SumOfEvery(values, 2) + 37, 50}, {}, CompleteOutcome::kFound);
}

void BM_Cents200_Unreachable(benchmark::State& state) {
  // Prices in steps of 0.05 never make a total ending in 3 cents; the
  // target lies inside the range, so nothing but the table can prove it.
  const std::vector<std::int64_t> values = Amounts(200, 5, 1000000, 5, 201);
  Run(state, {values, SumOfEvery(values, 2) + 3, 0}, {}, CompleteOutcome::kNone);
}

void BM_Huge40_MeetInTheMiddle(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(40, 1, 1000000000, 1, 40);
  Run(state, {values, SumOfEvery(values, 3), 0}, {}, CompleteOutcome::kFound);
}

void BM_Huge40_Unreachable(benchmark::State& state) {
  // Even amounts, odd target.
  const std::vector<std::int64_t> values = Amounts(40, 2, 1000000000, 2, 41);
  Run(state, {values, SumOfEvery(values, 3) + 1, 0}, {}, CompleteOutcome::kNone);
}

void BM_Huge40_List1000(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(40, 1, 1000000000, 1, 42);
  CompleteOptions options;
  options.all = true;
  options.limit = 1000;
  // A wide tolerance, so that there are thousands to list.
  Run(state, {values, SumOfEvery(values, 2), 1000000}, options, CompleteOutcome::kFound);
}

void BM_Small60_List1000(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(60, 1, 100, 1, 60);
  CompleteOptions options;
  options.all = true;
  options.limit = 1000;
  Run(state, {values, 500, 0}, options, CompleteOutcome::kFound);
}

void BM_Small60_List1000Cents(benchmark::State& state) {
  // 60 amounts 0.01 .. 99.99 and 1,000 combinations within 0.05 of 250.00.
  const std::vector<std::int64_t> values = Amounts(60, 1, 9999, 1, 61);
  CompleteOptions options;
  options.all = true;
  options.limit = 1000;
  Run(state, {values, 25000, 5}, options, CompleteOutcome::kFound);
}

// ---- record bounds, nearest totals and many targets ----

// 10,000 amounts 0.01 .. 10,000.00; a triple near the end reaches the target.
void BM_Cents10000_Max3_Found(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(10000, 1, 1000000, 1, 10000);
  CompleteOptions options;
  options.maxRecords = 3;
  Run(state, {values, values[9000] + values[9500] + values[9999], 0}, options, CompleteOutcome::kFound);
}

void BM_Cents1000_Max4_Found(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(1000, 1, 1000000, 1, 1000);
  CompleteOptions options;
  options.maxRecords = 4;
  Run(state, {values, values[100] + values[400] + values[800] + values[999], 0}, options, CompleteOutcome::kFound);
}

// Steps of 0.05 never end in 3 cents: no set of up to four exists.
void BM_Cents1000_Max4_None(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(1000, 5, 1000000, 5, 1001);
  CompleteOptions options;
  options.maxRecords = 4;
  Run(state, {values, 2000003, 0}, options, CompleteOutcome::kNone);
}

void BM_Cents10000_Max4_None(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(10000, 5, 1000000, 5, 10001);
  CompleteOptions options;
  options.maxRecords = 4;
  Run(state, {values, 2000003, 0}, options, CompleteOutcome::kNone);
}

// Listings of up to four records among 10,000: the first 100 and the
// count to its cap, in the listing order and fewest first; and one that
// nothing reaches, where the listing is empty and the count a proof.
CompleteOptions ListUpTo(std::size_t most, ListingOrder order) {
  CompleteOptions options;
  options.all = true;
  options.maxRecords = most;
  options.order = order;
  return options;
}

void BM_Cents10000_Max4_List(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(10000, 1, 1000000, 1, 10000);
  Run(state, {values, values[10] + values[4000] + values[8000] + values[9999], 0},
      ListUpTo(4, ListingOrder::kLastRecord), CompleteOutcome::kFound);
}

void BM_Cents10000_Max4_ListFewestFirst(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(10000, 1, 1000000, 1, 10000);
  Run(state, {values, values[10] + values[4000] + values[8000] + values[9999], 0},
      ListUpTo(4, ListingOrder::kFewest), CompleteOutcome::kFound);
}

void BM_Cents10000_Max3_ListFewTolerance(benchmark::State& state) {
  // Within 1.00: a window of 201 cents, counted through the Fenwick tree.
  const std::vector<std::int64_t> values = Amounts(10000, 1, 1000000, 1, 10000);
  Run(state, {values, values[10] + values[4000] + values[9999], 100}, ListUpTo(3, ListingOrder::kFewest),
      CompleteOutcome::kFound);
}

void BM_Cents10000_Max4_ListNone(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(10000, 5, 1000000, 5, 10001);
  Run(state, {values, 2000003, 0}, ListUpTo(4, ListingOrder::kLastRecord), CompleteOutcome::kNone);
}

// 200 amounts in steps of 0.05 and a target ending in 3 cents: the five nearest.
void BM_Cents200_Nearest5(benchmark::State& state) {
  const std::vector<std::int64_t> values = Amounts(200, 5, 1000000, 5, 201);
  const SubsetProblem problem{values, SumOfEvery(values, 7) + 3, 0};
  NearestResult nearest;
  for (auto _ : state) {
    nearest = FindNearest(problem, {}, 5);
    benchmark::DoNotOptimize(nearest.totals.data());
  }
  if (nearest.totals.size() != 5) state.SkipWithError("not five totals");
  state.counters["totals"] = static_cast<double>(nearest.totals.size());
}

// A statement: `targets` payments over 200 open amounts, each payment the
// sum of 1 to 5 distinct amounts no other payment uses, and `unreachable`
// more payments that nothing reaches: the amounts step by 0.05, and those
// payments end in 3 cents.
struct Statement {
  std::vector<std::int64_t> open;
  std::vector<std::int64_t> payments;
};

Statement DrawStatement(int targets, int unreachable, unsigned seed) {
  Statement statement;
  statement.open = Amounts(200, 5, 500000, 5, seed);
  std::mt19937_64 random(seed);
  std::vector<std::size_t> order(statement.open.size());
  std::iota(order.begin(), order.end(), 0);
  std::shuffle(order.begin(), order.end(), random);
  std::size_t next = 0;
  for (int t = 0; t < targets; ++t) {
    const std::size_t count = 1 + random() % 5;
    std::int64_t sum = 0;
    for (std::size_t k = 0; k < count && next < order.size(); ++k) sum += statement.open[order[next++]];
    statement.payments.push_back(sum);
  }
  for (int t = 0; t < unreachable; ++t) statement.payments.push_back(100003 + 100000 * t);
  return statement;
}

// With TARGETSUM_STATEMENT_DIR set, the statement is also written there as
// open.txt and payments.txt, for bench/statement_mip.py to compare with.
void WriteStatement(const Statement& statement, const char* name) {
  const char* dir = std::getenv("TARGETSUM_STATEMENT_DIR");
  if (dir == nullptr) return;
  std::ofstream open(std::string(dir) + "/" + name + "-open.txt");
  for (std::int64_t v : statement.open) open << FormatAmount(v, 2) << '\n';
  std::ofstream payments(std::string(dir) + "/" + name + "-payments.txt");
  for (std::int64_t v : statement.payments) payments << FormatAmount(v, 2) << '\n';
}

void RunStatement(benchmark::State& state, int targets, int unreachable, std::size_t maxRecords = 5) {
  const Statement statement = DrawStatement(targets, unreachable, 30);
  WriteStatement(statement, unreachable == 0 ? "statement30" : "statement30-unreachable");
  CompleteOptions options;
  options.maxRecords = maxRecords;
  options.stepLimit = 20000000;
  AssignmentResult assignment;
  for (auto _ : state) {
    assignment = FindAssignment(statement.open, statement.payments, 0, options);
    benchmark::DoNotOptimize(assignment.combinations.data());
  }
  state.SetLabel(assignment.outcome == CompleteOutcome::kFound ? "proven best" : assignment.note);
  state.counters["matched"] = static_cast<double>(assignment.matched);
  state.counters["records"] = static_cast<double>(assignment.records);
  state.counters["nodes"] = static_cast<double>(assignment.steps);
}

void BM_Statement30(benchmark::State& state) { RunStatement(state, 30, 0); }
void BM_Statement30Plus5Unreachable(benchmark::State& state) { RunStatement(state, 30, 5); }
// Without a bound on the records: sets of up to five listed, the larger
// ones bounded by a stand-in in a second search.
void BM_Statement30_AnyRecords(benchmark::State& state) { RunStatement(state, 30, 0, SIZE_MAX); }
void BM_Statement30Plus5Unreachable_AnyRecords(benchmark::State& state) { RunStatement(state, 30, 5, SIZE_MAX); }

BENCHMARK(BM_Cents10000_Max3_Found)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents1000_Max4_Found)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents1000_Max4_None)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents10000_Max4_None)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cents10000_Max4_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents10000_Max4_ListFewestFirst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents10000_Max3_ListFewTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents10000_Max4_ListNone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Cents200_Nearest5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Statement30)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Statement30Plus5Unreachable)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Statement30_AnyRecords)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_Statement30Plus5Unreachable_AnyRecords)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK(BM_Cents200_FewTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents200_HalfTarget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents200_HalfTargetTolerance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cents200_Unreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Huge40_MeetInTheMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Huge40_Unreachable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Huge40_List1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small60_List1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Small60_List1000Cents)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
