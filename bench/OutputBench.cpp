// A million trace lines: writing them into the window's store, and
// painting and scrolling the view over them.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "search/CombinationSearch.h"
#include "search/TraceModel.h"
#include "base/Text.h"
#include "window/LineView.h"

namespace {

using namespace targetsum;

// Ten small records and forty above the target: fifty blocks of 20002 lines.
VectorLineList MillionLineData() {
  VectorLineList data;
  for (int value = 1; value <= 10; ++value) data.Add(Decimal(value));
  // The small values add up to 55 and each 30000 exceeds the target of 20000, so no set of these
  // records can reach it. Fifty blocks of 20002 lines make 1000100 lines.
  for (int i = 0; i < 40; ++i) data.Add("30000");
  return data;
}

// The null sink leaves only the search itself to be timed, the baseline for BM_SearchIntoLineStore
// on the same data and target.
void BM_SearchWithoutTrace(benchmark::State& state) {
  const VectorLineList data = MillionLineData();
  CombinationSearch search;
  for (auto _ : state) benchmark::DoNotOptimize(search.FindCombination(20000, data, nullptr));
}
BENCHMARK(BM_SearchWithoutTrace)->Unit(benchmark::kMillisecond);

void BM_SearchIntoLineStore(benchmark::State& state) {
  const VectorLineList data = MillionLineData();
  CombinationSearch search;
  LineStore store;
  std::uint64_t textBytes = 0;
  for (auto _ : state) {
    // Emptied before every search, so the counters read after the loop describe the lines of one
    // run and not a pile that grows with the iterations.
    store.Clear();
    benchmark::DoNotOptimize(search.FindCombination(20000, data, &store));
  }
  // Runs outside the timed loop. The extra byte stands for a line end, so text_MB is the size of
  // the trace as plain text, to be set against what the store occupies.
  for (int i = 0; i < store.Count(); ++i) textBytes += store.View(i).size() + 1;
  state.counters["lines"] = store.Count();
  state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
  state.counters["store_MB"] = static_cast<double>(store.BytesInUse()) / 1e6;
}
BENCHMARK(BM_SearchIntoLineStore)->Unit(benchmark::kMillisecond);

// Painting one screenful at a scroll position, as scrolling does.
void BM_PaintAtScrollPositions(benchmark::State& state) {
  const VectorLineList data = MillionLineData();
  CombinationSearch search;
  LineView view;
  view.resize(437, 345);
  (void)search.FindCombination(20000, data, &view.Lines());
  // The search wrote straight into the view's own store, so the view is refreshed before its
  // scroll bar's maximum is read below.
  view.Refresh();
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  int position = 0;
  const int maximum = view.verticalScrollBar()->maximum();
  for (auto _ : state) {
    // The remainder keeps the position within 0..maximum. With a maximum of 999999, the hundredth
    // step lands on 997300 and the next wraps to 7273, so later passes stop at other lines.
    position = (position + 9973) % (maximum + 1);
    view.verticalScrollBar()->setValue(position);
    // Paints at once into the image; a repaint merely requested by the scroll would wait for an
    // event loop, which does not run here.
    view.viewport()->render(&image);
  }
  state.counters["lines"] = view.Lines().Count();
}
BENCHMARK(BM_PaintAtScrollPositions)->Unit(benchmark::kMicrosecond);

// The trace kept as a model: its memory on drawn amounts (30 records up to
// `range(0)`, target the sum of half of them, as a user types cents).
void BM_TraceModelOfDrawnAmounts(benchmark::State& state) {
  std::mt19937 random(17);
  VectorLineList data;
  std::vector<std::int64_t> values;
  // The fixed seed repeats the same amounts from run to run, but the distribution's algorithm is
  // left to the standard library, so another library may draw others.
  for (int i = 0; i < 30; ++i) values.push_back(std::uniform_int_distribution<std::int64_t>(1, state.range(0))(random));
  for (std::int64_t value : values) data.Add(Decimal(value));
  std::int64_t target = 0;
  // Adds the records at indexes 0, 2, up to 28, so a solution is known to exist. With amounts up
  // to 10000 the sum is at most 150000, which fits the 32-bit target.
  for (int i = 0; i < 15; ++i) target += values[static_cast<std::size_t>(i) * 2];
  CombinationSearch search;
  TraceModel model;
  for (auto _ : state) benchmark::DoNotOptimize(search.FindCombination(static_cast<std::int32_t>(target), data, model));
  state.counters["target"] = static_cast<double>(target);
  state.counters["lines"] = static_cast<double>(model.LineCount());
  state.counters["model_MB"] = static_cast<double>(model.BytesInUse()) / 1e6;
  // An estimate at a flat 45 bytes a line, without producing any text: a million lines would count
  // as 45 MB.
  state.counters["text_MB_if_held"] = static_cast<double>(model.LineCount()) * 45 / 1e6;
}
BENCHMARK(BM_TraceModelOfDrawnAmounts)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The default records with the largest target: 21 billion lines, painted
// one screen at a time anywhere in them.
void BM_PaintLargestTraceAnywhere(benchmark::State& state) {
  VectorLineList data;
  for (int value : {1, 2, 4, 1, 3, 5, 3, 2, 2, 1}) data.Add(Decimal(value));
  CombinationSearch search;
  auto model = std::make_shared<TraceModel>();
  (void)search.FindCombination(2147483647, data, *model);
  LineView view;
  view.resize(437, 345);
  view.ShowTrace(model);
  QImage image(view.viewport()->size(), QImage::Format_RGB32);
  int position = 0;
  // Scroll positions are ints, too few to give each of the billions of lines its own, so one
  // position has to stand for several lines.
  const int maximum = view.verticalScrollBar()->maximum();
  for (auto _ : state) {
    position = static_cast<int>((static_cast<std::int64_t>(position) + 104729) % (maximum + 1));
    view.verticalScrollBar()->setValue(position);
    view.viewport()->render(&image);
  }
  state.counters["lines"] = static_cast<double>(view.LineCount());
  state.counters["model_KB"] = static_cast<double>(model->BytesInUse()) / 1e3;
}
BENCHMARK(BM_PaintLargestTraceAnywhere)->Unit(benchmark::kMicrosecond);

// Streaming a trace of 15 million lines from its model, as Save as does.
void BM_StreamFifteenMillionLines(benchmark::State& state) {
  VectorLineList data;
  for (int value = 1; value <= 30; ++value) data.Add(Decimal(value));
  CombinationSearch search;
  TraceModel model;
  (void)search.FindCombination(500000, data, model);
  class CountingSink final : public LineSink {
   public:
    // Adds up lengths and keeps no text, so the time measured is that of producing the lines.
    void Add(std::string_view text) override { bytes += text.size() + 1; }
    void Clear() override {}
    std::uint64_t bytes = 0;
  };
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    CountingSink sink;
    benchmark::DoNotOptimize(model.WriteTo(sink));
    bytes = sink.bytes;
  }
  state.counters["lines"] = static_cast<double>(model.LineCount());
  // `bytes` holds one pass only; this counter kind multiplies it by the iterations before dividing
  // by the time. Two passes of 600 MB in 2 seconds give 600 MB/s.
  state.counters["MB_per_s"] =
      benchmark::Counter(static_cast<double>(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StreamFifteenMillionLines)->Unit(benchmark::kMillisecond)->Iterations(2);

// The longest time between two questions to the control is how long a
// Cancel can wait: the 1..30 search with target 100000, trace written.
class GapMeter final : public SearchControl {
 public:
  bool KeepGoing(int, int) override {
    const auto now = std::chrono::steady_clock::now();
    // The first poll has no predecessor and only sets the starting time. Polls at 0, 5 and 12 ms
    // give gaps of 5 and 7, so 7 ms is kept, stored in seconds.
    if (polls_++ > 0) longest_ = std::max(longest_, std::chrono::duration<double>(now - last_).count());
    last_ = now;
    return true;
  }
  double longest_ = 0;
  std::uint64_t polls_ = 0;

 private:
  std::chrono::steady_clock::time_point last_;
};

void BM_LongestWaitForCancel(benchmark::State& state) {
  VectorLineList data;
  for (int value = 1; value <= 30; ++value) data.Add(Decimal(value));
  CombinationSearch search;
  GapMeter meter;
  const bool withTrace = state.range(0) != 0;
  for (auto _ : state) {
    LineStore trace;
    benchmark::DoNotOptimize(search.FindCombination(100000, data, withTrace ? &trace : nullptr, &meter));
  }
  state.counters["longest_gap_ms"] = meter.longest_ * 1000;
  state.counters["polls"] = static_cast<double>(meter.polls_);
}
// The single iteration matters: one meter serves the whole loop, so with more, the pause between
// two searches would count as a gap too.
BENCHMARK(BM_LongestWaitForCancel)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Must precede the QApplication, which picks its platform plugin when constructed; it also
  // replaces any value already set in the environment.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Has to exist before a benchmark creates a LineView, and removes Qt's own options from the
  // arguments before the benchmark library parses the rest.
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
