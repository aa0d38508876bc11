// The search on the ladder over values (bench/DrawnCases.h), one method at a
// time, the least of a few runs; a run is cancelled past a time limit.
//
//   value_ladder [--method=default|quiet] [--runs=N] [--limit=SECONDS] [--drawn]
//                [--helpers=N] [--parallel-from=WORDS] [--share-from=NS]
//                [--index=cost|always|never] [--portable]
//                [--own-steps] [CASE...]
//
// --drawn: the drawn ladder of amounts up to 1,000 instead (DrawnCases).
// --helpers: threads that share a store's passes (default: the machine's,
// at most 3); --parallel-from: the words from which a pass may be shared;
// --share-from: the nanoseconds a pass would take alone from which it is
// shared (0: every pass of those words);
// --index: how stores find the entries missing their list (by cost, the
// disjoint index always, or never); --portable: the portable words even
// where the processor has 512-bit vectors (as on processors without them);
// --own-steps: also the time of the procedure's own steps, the search's
// calls replayed without the bookkeeping (the floor under it).
//
// Prints per case the method that ran, the least elapsed time and the CPU
// time of that run (of all threads), the calls, the stores and the elapsed
// time per store; with one case per process, the peak resident memory of
// the process too.
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/Text.h"
#include "bench/DrawnCases.h"
#include "reference/OwnSteps.h"
#include "search/CombinationSearch.h"

namespace {

using namespace targetsum;

class Deadline final : public SearchControl {
 public:
  explicit Deadline(double seconds)
      : end_(std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                    std::chrono::duration<double>(seconds))) {}
  bool KeepGoing(int, int) override { return std::chrono::steady_clock::now() < end_; }

 private:
  std::chrono::steady_clock::time_point end_;
};

// The process's CPU time, of all its threads.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

const char* MethodOf(const SearchStats& stats) {
  return stats.hotLoops ? "hot loops" : "quiet loops";
}

// The floor under the bookkeeping: the same calls, in the same order,
// replayed without it (one more search logs them, outside the timed runs).
void PrintOwnSteps(const bench_data::DrawnCase& drawn, const LineList& data, const CombinationSearch::Tuning& tuning,
                   double limit, int runs, double searchSeconds, const SearchStats& searched) {
  std::vector<CombinationSearch::LoggedCall> calls;
  calls.reserve(searched.calls);
  {
    CombinationSearch search;
    search.SetTuning(tuning);
    search.LogCalls(&calls);
    Deadline deadline(limit);
    (void)search.FindCombination(drawn.target, data, nullptr, &deadline);
  }
  double least = 1e300;
  OwnStepsReplay replay;
  for (int run = 0; run < runs; ++run) {
    UnitSeqs table;
    const auto started = std::chrono::steady_clock::now();
    replay = ReplayOwnSteps(drawn.target, drawn.values.size(), calls, table);
    least = std::min(least, std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
  }
  std::printf("  own steps: %llu calls, %llu stores replayed in %.3f s, %.1f %% of the search's %.3f s%s\n",
              static_cast<unsigned long long>(replay.calls), static_cast<unsigned long long>(replay.stores), least,
              100.0 * least / searchSeconds, searchSeconds,
              replay.misfit || replay.stores != searched.stores || calls.size() != searched.calls
                  ? " (NOT the search's calls: the replay does not fit)"
                  : "");
}

}  // namespace

int main(int argc, char** argv) {
  std::string method = "default";
  int runs = 3;
  double limit = 300;
  std::vector<std::string> wanted;
  bool drawnLadder = false;
  int helpers = -1;
  int parallelFrom = -1;
  int shareFrom = -1;
  std::string index = "cost";
  bool portable = false;
  bool ownSteps = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--drawn")
      drawnLadder = true;
    else if (argument == "--portable")
      portable = true;
    else if (argument == "--own-steps")
      ownSteps = true;
    else if (argument.rfind("--method=", 0) == 0)
      method = argument.substr(9);
    else if (argument.rfind("--runs=", 0) == 0)
      runs = std::stoi(argument.substr(7));
    else if (argument.rfind("--helpers=", 0) == 0)
      helpers = std::stoi(argument.substr(10));
    else if (argument.rfind("--parallel-from=", 0) == 0)
      parallelFrom = std::stoi(argument.substr(16));
    else if (argument.rfind("--share-from=", 0) == 0)
      shareFrom = std::stoi(argument.substr(13));
    else if (argument.rfind("--index=", 0) == 0)
      index = argument.substr(8);
    else if (argument.rfind("--limit=", 0) == 0)
      limit = std::stod(argument.substr(8));
    else
      wanted.push_back(argument);
  }
  CombinationSearch::Tuning tuning;
  if (method == "quiet") tuning.hotLoops = false;
  if (helpers >= 0) tuning.helpers = static_cast<unsigned>(helpers);
  if (parallelFrom >= 0) tuning.parallelFromWords = static_cast<std::size_t>(parallelFrom);
  if (shareFrom >= 0) tuning.shareFromNanoseconds = static_cast<std::uint32_t>(shareFrom);
  if (index == "always") tuning.disjointIndex = HotLoops::IndexUse::kAlways;
  if (index == "never") tuning.disjointIndex = HotLoops::IndexUse::kNever;
  if (portable) tuning.wideWords = false;
  const auto& cases = drawnLadder ? bench_data::DrawnCases() : bench_data::ValueLadder();
  // A mistyped name would otherwise run nothing and look like a pass.
  for (const std::string& name : wanted) {
    if (std::none_of(cases.begin(), cases.end(), [&](const bench_data::DrawnCase& c) { return c.name == name; })) {
      std::fprintf(stderr, "value_ladder: no case %s in this ladder; the cases are:", name.c_str());
      for (const bench_data::DrawnCase& c : cases) std::fprintf(stderr, " %s", c.name);
      std::fprintf(stderr, "\n");
      return 2;
    }
  }
  for (const bench_data::DrawnCase& drawn : cases) {
    if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), drawn.name) == wanted.end()) continue;
    VectorLineList data;
    for (int value : drawn.values) data.Add(Decimal(value));
    double least = 1e300;
    double leastCpu = 0;
    SearchStats stats;
    SearchOutcome outcome = SearchOutcome::kNotFound;
    for (int run = 0; run < runs; ++run) {
      CombinationSearch search;
      search.SetTuning(tuning);
      Deadline deadline(limit);
      const double before = CpuSeconds();
      const auto started = std::chrono::steady_clock::now();
      outcome = search.FindCombination(drawn.target, data, nullptr, &deadline);
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      const double cpu = CpuSeconds() - before;
      stats = search.Stats();
      if (elapsed < least) {
        least = elapsed;
        leastCpu = cpu;
      }
      if (outcome == SearchOutcome::kCancelled) break;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%-14s target %9d  %-11s %s %9.3f s (cpu %7.3f s)  calls %12llu  stores %9llu  %8.3f us/store  peak %6.1f MB",
                drawn.name, drawn.target, MethodOf(stats),
                outcome == SearchOutcome::kCancelled ? "cut at" : (outcome == SearchOutcome::kFound ? "found " : "none  "),
                least, leastCpu, static_cast<unsigned long long>(stats.calls), static_cast<unsigned long long>(stats.stores),
                stats.stores == 0 ? 0.0 : least * 1e6 / static_cast<double>(stats.stores),
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    // A cut run ends this long after the limit: the time a Cancel takes.
    if (outcome == SearchOutcome::kCancelled) std::printf("  cancel took %.3f s", stats.seconds - limit);
    std::printf("\n");
    if (stats.hotLoops)
      std::printf("  hot loops: queued %llu, tested %llu, heated %llu, spread tests %llu, cooled %llu, loop steps %llu, "
                  "stores by index %llu, vain calls %llu (%llu visiting no part)\n",
                  static_cast<unsigned long long>(stats.hot.pushed), static_cast<unsigned long long>(stats.hot.tested),
                  static_cast<unsigned long long>(stats.hot.heated),
                  static_cast<unsigned long long>(stats.hot.spreadTests),
                  static_cast<unsigned long long>(stats.hot.cooled), static_cast<unsigned long long>(stats.loopSteps),
                  static_cast<unsigned long long>(stats.hot.indexed), static_cast<unsigned long long>(stats.vainCalls),
                  static_cast<unsigned long long>(stats.emptyRuns));
    if (ownSteps && stats.hotLoops) PrintOwnSteps(drawn, data, tuning, limit, runs, least, stats);
    std::fflush(stdout);
  }
  return 0;
}
