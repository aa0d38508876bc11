// The input checks cost time linear in the number of lines.
#include <benchmark/benchmark.h>

#include "action/InputChecks.h"

namespace {

using namespace targetsum;

class Field final : public TextField {
 public:
  [[nodiscard]] std::string Text() const override { return "10"; }
  void SetText(std::string_view) override {}
};

// Drops each message, so that showing one adds next to nothing to the measured time.
class Messages final : public MessageSink {
 public:
  void ShowMessage(std::string_view) override {}
};

// Half the lines blank, the others padded numbers: every line is tidied.
void BM_CheckInput(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  std::vector<std::string> input;
  input.reserve(lines);
  // The first lines are "   ", " 2 ", "   " and " 4 "; the numbers stay within 1 to 1000.
  for (std::size_t i = 0; i < lines; ++i) input.push_back(i % 2 == 0 ? "   " : " " + std::to_string(i % 1000 + 1) + " ");
  Field target;
  Messages messages;
  for (auto _ : state) {
    // The check tidies the list it is given, so each pass needs a fresh copy of the input, made
    // while the timer is stopped.
    state.PauseTiming();
    VectorLineList data(input);
    state.ResumeTiming();
    benchmark::DoNotOptimize(CheckInput(data, target, messages));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * lines));
  // kIsRate divides the lines by the elapsed time, and kInvert turns that into time per line.
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(state.iterations() * lines), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckInput)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
