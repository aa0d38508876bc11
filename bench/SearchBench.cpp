// The search on a ladder of cases: the product search (keeping hot loops,
// the loops that may still do something), the same search skipping quiet
// loops only (the method before hot loops, and the fallback for searches
// with few records), the straightforward reference model, and the
// quiet-loop skipping done with plain lists. The ladder over values is
// value_ladder's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <numeric>
#include <random>

#include "bench/DrawnCases.h"
#include "search/CombinationSearch.h"
#include "base/Text.h"
#include "reference/ReferenceSearch.h"

namespace {

using namespace targetsum;

struct Case {
  const char* name;
  std::vector<int> values;
  int target;
};

std::vector<int> Range(int last) {
  std::vector<int> values(static_cast<std::size_t>(last));
  std::iota(values.begin(), values.end(), 1);
  return values;
}

std::vector<int> Seeded(int count, int high, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<int> values(static_cast<std::size_t>(count));
  for (int& value : values) value = 1 + static_cast<int>(random() % static_cast<unsigned>(high));
  return values;
}

int SumPlusOne(const std::vector<int>& values) { return std::accumulate(values.begin(), values.end(), 0) + 1; }

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = [] {
    const std::vector<int> twenty = Seeded(20, 100, 2026);
    return std::vector<Case>{
        {"default/10", {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}, 10},
        {"1..7/29", Range(7), 29},
        {"1..8/36", Range(8), 36},
        {"1..8/37", Range(8), 37},
        {"1..10/56", Range(10), 56},
        {"1..20/211", Range(20), 211},
        {"random20/sum+1", twenty, SumPlusOne(twenty)},
        {"thirty/100000", Range(30), 100000},
    };
  }();
  return cases;
}

VectorLineList Lines(const std::vector<int>& values) {
  VectorLineList lines;
  for (int value : values) lines.Add(Decimal(value));
  return lines;
}

void Fast(benchmark::State& state, const Case& c, bool hotLoops) {
  const VectorLineList data = Lines(c.values);
  CombinationSearch search;
  if (!hotLoops) search.SetTuning({.hotLoops = false});
  for (auto _ : state) benchmark::DoNotOptimize(search.FindCombination(c.target, data, nullptr));
  const SearchStats& stats = search.Stats();
  state.counters["steps"] = static_cast<double>(stats.calls);
  state.counters["skipped"] = static_cast<double>(stats.skipped);
  state.counters["target"] = c.target;
  if (stats.hotLoops) {
    state.counters["stores"] = static_cast<double>(stats.stores);
    state.counters["MB"] = static_cast<double>(stats.hotBytes) / 1e6;
  }
}

// The longest time between two questions to the search's control: how long
// a Cancel can wait.
class GapClock final : public SearchControl {
 public:
  bool KeepGoing(int, int) override {
    const auto now = std::chrono::steady_clock::now();
    if (asked_) longest_ = std::max(longest_, now - last_);
    last_ = now;
    asked_ = true;
    return true;
  }
  [[nodiscard]] double LongestMs() const { return std::chrono::duration<double, std::milli>(longest_).count(); }

 private:
  bool asked_ = false;
  std::chrono::steady_clock::time_point last_;
  std::chrono::steady_clock::duration longest_{};
};

void LongestWaitForCancel(benchmark::State& state, const Case& c) {
  const VectorLineList data = Lines(c.values);
  CombinationSearch search;
  double longest = 0;
  for (auto _ : state) {
    GapClock clock;
    benchmark::DoNotOptimize(search.FindCombination(c.target, data, nullptr, &clock));
    longest = std::max(longest, clock.LongestMs());
  }
  state.counters["longest_gap_ms"] = longest;
}

const std::vector<Case>& DrawnLadder() {
  static const std::vector<Case> cases = [] {
    std::vector<Case> ladder;
    for (const bench_data::DrawnCase& drawn : bench_data::DrawnCases())
      ladder.push_back(Case{drawn.name, drawn.values, drawn.target});
    return ladder;
  }();
  return cases;
}

// The quiet-loop method ends within a minute only up to 26 drawn records
// and on the unreachable case.
bool QuietLoopsFeasible(const std::string& name) {
  for (const char* slow : {"drawn30/", "drawn40/", "drawn50/", "drawn64/", "drawn100/"})
    if (name.rfind(slow, 0) == 0) return false;
  return true;
}

void Reference(benchmark::State& state, const Case& c, bool skipping) {
  const VectorLineList data = Lines(c.values);
  reference::ReferenceSearch search;
  search.SetSkipping(skipping);
  for (auto _ : state) benchmark::DoNotOptimize(search.FindCombination(c.target, data, nullptr));
  state.counters["steps"] = static_cast<double>(search.Calls());
  state.counters["target"] = c.target;
}

// Counts the trace's bytes, copying each line once, as a store would.
class CopyingSink final : public LineSink {
 public:
  void Add(std::string_view text) override {
    if (text.size() > buffer_.size()) buffer_.resize(text.size());
    std::memcpy(buffer_.data(), text.data(), text.size());
    bytes_ += text.size();
    benchmark::ClobberMemory();
  }
  void Clear() override { bytes_ = 0; }
  [[nodiscard]] bool RetainsText() const override { return false; }
  [[nodiscard]] std::uint64_t bytes() const { return bytes_; }

 private:
  std::string buffer_;
  std::uint64_t bytes_ = 0;
};

// Ten small records and forty above the target: fifty blocks of 20002 lines.
std::vector<int> TraceValues() {
  std::vector<int> values = Range(10);
  values.insert(values.end(), 40, 30000);
  return values;
}

void BM_TraceFormatting(benchmark::State& state) {
  const VectorLineList data = Lines(TraceValues());
  CombinationSearch search;
  CopyingSink sink;
  for (auto _ : state) {
    sink.Clear();
    benchmark::DoNotOptimize(search.FindCombination(20000, data, &sink));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sink.bytes()));
  state.counters["lines"] = static_cast<double>(search.Stats().traceLines);
}
BENCHMARK(BM_TraceFormatting)->Unit(benchmark::kMillisecond);

// Passing on the same lines, already formatted: the floor for the above.
void BM_TraceCopyOnly(benchmark::State& state) {
  const VectorLineList data = Lines(TraceValues());
  CombinationSearch search;
  VectorLineList trace;
  (void)search.FindCombination(20000, data, &trace);
  CopyingSink sink;
  for (auto _ : state) {
    sink.Clear();
    for (const std::string& line : trace.lines()) sink.Add(line);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sink.bytes()));
}
BENCHMARK(BM_TraceCopyOnly)->Unit(benchmark::kMillisecond);

// The reference model runs only where it ends within a few seconds.
bool ReferenceFeasible(const Case& c) {
  const std::string name = c.name;
  return name == "default/10" || name == "1..7/29" || name == "1..8/36" || name == "1..8/37";
}

const bool registered = [] {
  for (const Case& c : Cases()) {
    benchmark::RegisterBenchmark((std::string("Fast/") + c.name).c_str(), Fast, c, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("QuietLoops/") + c.name).c_str(), Fast, c, false)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark((std::string("PlainSkipping/") + c.name).c_str(), Reference, c, true)
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(c.target > 10000 ? 1 : 3);
    if (ReferenceFeasible(c))
      benchmark::RegisterBenchmark((std::string("Reference/") + c.name).c_str(), Reference, c, false)
          ->Unit(benchmark::kMicrosecond)
          ->Iterations(std::string(c.name) == "1..8/37" ? 1 : 5);
  }
  for (const Case& c : DrawnLadder()) {
    benchmark::RegisterBenchmark((std::string("Fast/") + c.name).c_str(), Fast, c, true)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(std::string(c.name) == "drawn100/half" ? 1 : 3);
    if (QuietLoopsFeasible(c.name))
      benchmark::RegisterBenchmark((std::string("QuietLoops/") + c.name).c_str(), Fast, c, false)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
  }
  for (const char* name : {"drawn30/half", "drawn64/half", "drawn20/sum+1"})
    for (const Case& c : DrawnLadder())
      if (c.name == std::string(name))
        benchmark::RegisterBenchmark((std::string("LongestWaitForCancel/") + c.name).c_str(), LongestWaitForCancel, c)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
  return true;
}();

}  // namespace

// A small search on an object that once searched a target past the dense
// limit, against the same search on a fresh object: the leading entries
// stay dense, so the two should take about the same time.
void AfterLargeTarget(benchmark::State& state, bool afterLarge) {
  const VectorLineList small = Lines(Range(20));
  CombinationSearch search;
  search.SetTuning({.hotLoops = false});  // the quiet-loop path, which reads the dense signatures most
  if (afterLarge) (void)search.FindCombination(3000000, Lines({1, 2}), nullptr);
  for (auto _ : state) benchmark::DoNotOptimize(search.FindCombination(211, small, nullptr));
  state.counters["tableLength"] = static_cast<double>(search.Table().Length());
}
BENCHMARK_CAPTURE(AfterLargeTarget, fresh, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(AfterLargeTarget, after_3000000, true)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
