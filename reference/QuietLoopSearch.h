// The search as it was before loops were marked: every loop that ran to its
// end at the current table version without changing anything is skipped.
// Kept as a second model, fast enough for medium inputs where the literal
// procedure takes too long.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/LineList.h"
#include "search/SeqList.h"
#include "search/UnitSeqs.h"

namespace targetsum::reference {

/// Owns ResultSeqs and a combination table and runs the quiet-loop search.
class QuietLoopSearch {
 public:
  /// Runs the search over `data` (checked records), writing trace blocks to
  /// `trace` if given.
  [[nodiscard]] bool FindCombination(std::int32_t target, const LineList& data, LineSink* trace);

  [[nodiscard]] const SeqList& ResultSeqs() const { return resultSeqs_; }
  [[nodiscard]] const UnitSeqs& Table() const { return table_; }
  [[nodiscard]] std::uint64_t Calls() const { return calls_; }
  /// Gives up after this many calls (0: never); FindCombination then
  /// returns false with Stopped() true.
  void SetCallLimit(std::uint64_t limit) { callLimit_ = limit; }
  [[nodiscard]] bool Stopped() const { return stopped_; }

 private:
  struct Current {
    Seq single = 0;
    std::int64_t first = 0;
    std::int64_t second = 0;
    std::uint32_t count = 0;
  };
  struct Frame {
    std::int32_t sum;
    std::int64_t nextPart;
    std::uint64_t startVersion;
  };

  bool ExtendCombination(std::int32_t target, std::int32_t sum, const Current& current);
  bool Enter(std::int32_t target, std::int32_t sum, const Current& current);
  [[nodiscard]] bool Disjoint(std::int64_t entry, const Current& current);
  [[nodiscard]] bool DisjointEntries(std::int64_t a, std::int64_t b);
  void Stamp(std::int64_t entry);
  void TraceRun(std::int32_t target, int j, LineSink& trace);

  SeqList resultSeqs_;
  UnitSeqs table_;
  std::vector<std::string> nums_;
  std::vector<std::uint32_t> stampOf_;
  std::uint32_t stamp_ = 0;
  std::vector<Frame> stack_;
  std::uint64_t calls_ = 0;
  std::uint64_t callLimit_ = 0;
  bool stopped_ = false;
};

}  // namespace targetsum::reference
