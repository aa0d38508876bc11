// The combination search written the straightforward way, step for step.
// It is slow on purpose: the product search is checked against it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "base/LineList.h"
#include "search/SeqList.h"

namespace targetsum::reference {

/// Owns ResultSeqs and UnitSeqs and runs the literal procedure.
class ReferenceSearch {
 public:
  ReferenceSearch() = default;
  ReferenceSearch(const ReferenceSearch&) = delete;
  ReferenceSearch& operator=(const ReferenceSearch&) = delete;

  /// Runs the search over `data`, writing trace blocks to `trace` if given.
  [[nodiscard]] bool FindCombination(std::int32_t target, const LineList& data, LineSink* trace);

  /// Grows UnitSeqs to at least target - 1 entries, each its own list.
  void EnsureUnitSeqs(std::int32_t target);

  [[nodiscard]] const SeqList& ResultSeqs() const { return resultSeqs_; }
  [[nodiscard]] const std::vector<std::unique_ptr<SeqList>>& UnitSeqs() const { return unitSeqs_; }
  /// ExtendCombination calls made by the last search.
  [[nodiscard]] std::uint64_t Calls() const { return calls_; }
  /// Stops a search after this many calls (0: never); FindCombination then
  /// returns false with Stopped() true.
  void SetCallLimit(std::uint64_t limit) { callLimit_ = limit; }
  [[nodiscard]] bool Stopped() const { return stopped_; }
  /// Skips a call's loop when it ran to its end at the same table version
  /// and changed nothing: the product's shortcut, done with plain lists.
  void SetSkipping(bool skipping) { skipping_ = skipping; }

 private:
  bool ExtendCombination(std::int32_t target, std::int32_t sum, const SeqList& current);
  void TraceRun(std::int32_t target, int j);

  SeqList resultSeqs_;
  std::vector<std::unique_ptr<SeqList>> unitSeqs_;
  const LineList* data_ = nullptr;
  LineSink* trace_ = nullptr;
  std::uint64_t calls_ = 0;
  std::uint64_t callLimit_ = 0;
  bool stopped_ = false;
  bool skipping_ = false;
  std::uint64_t version_ = 1;
  std::vector<std::uint64_t> quietVersion_;
};

}  // namespace targetsum::reference
