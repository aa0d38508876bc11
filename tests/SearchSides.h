// The product search and the reference model behind one face, so that a
// test can run the same cases on both.
#pragma once

#include <string>
#include <vector>

#include "search/CombinationSearch.h"
#include "base/Text.h"
#include "reference/ReferenceSearch.h"

namespace targetsum::testing_support {

inline VectorLineList DataLines(const std::vector<int>& values) {
  VectorLineList lines;
  for (int value : values) lines.Add(Decimal(value));
  return lines;
}

// The product search with its invariant checked after every record.
struct FastSide {
  CombinationSearch search;
  // Hot loops even on the tiniest tables, so that they are compared on every case.
  FastSide() : FastSide(CombinationSearch::Tuning{.hotLoopsFromReach = 0, .quietUpToRecords = 0}) {}
  explicit FastSide(const CombinationSearch::Tuning& tuning) {
    search.SetChecking(true);
    search.SetTuning(tuning);
  }
  bool Find(std::int32_t target, const LineList& data, LineSink* trace) {
    return search.FindCombination(target, data, trace) == SearchOutcome::kFound;
  }
  [[nodiscard]] SeqList Result() const { return search.ResultSeqs(); }
  [[nodiscard]] std::int64_t Length() const { return search.Table().Length(); }
  [[nodiscard]] SeqList Entry(std::int64_t k) const { return search.Table().List(k); }
};

struct ReferenceSide {
  reference::ReferenceSearch search;
  bool Find(std::int32_t target, const LineList& data, LineSink* trace) {
    return search.FindCombination(target, data, trace);
  }
  [[nodiscard]] SeqList Result() const { return search.ResultSeqs(); }
  [[nodiscard]] std::int64_t Length() const { return static_cast<std::int64_t>(search.UnitSeqs().size()); }
  [[nodiscard]] SeqList Entry(std::int64_t k) const { return *search.UnitSeqs()[static_cast<std::size_t>(k)]; }
};

/// Lets the search go on for `polls` - 1 questions, then cancels it.
class StopAfter final : public SearchControl {
 public:
  explicit StopAfter(int polls) : polls_(polls) {}
  bool KeepGoing(int, int) override { return --polls_ > 0; }

 private:
  int polls_;
};

/// The Seqs of the trace blocks in `trace`, from their "Run No." lines.
inline std::vector<int> TracedSeqs(const VectorLineList& trace) {
  std::vector<int> seqs;
  for (const std::string& line : trace.lines())
    if (line.rfind("Run No.", 0) == 0) seqs.push_back(std::stoi(line.substr(7)));
  return seqs;
}

}  // namespace targetsum::testing_support
