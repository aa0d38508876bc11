/*
 * Tries the records in order and keeps, at index k of the table, one combination of record numbers
 * whose values add up to k + 1. Each record below the target starts a recursion that first looks
 * for a stored complement, then stores its own combination, then extends it with the disjoint
 * parts already in the table. The table is kept from record to record, so later ones build on what
 * earlier ones left.
 */
#include "reference/ReferenceSearch.h"

#include <cstdio>
#include <string>

#include "base/IntegerConversion.h"
#include "reference/SeqListModel.h"

namespace targetsum::reference {

void ReferenceSearch::EnsureUnitSeqs(std::int32_t target) {
  const std::int64_t high = static_cast<std::int64_t>(unitSeqs_.size()) - 1;
  // Sums 1 to target - 1 need indexes 0 to target - 2; a larger table from an earlier search is
  // kept.
  if (high >= target - 2) return;
  unitSeqs_.resize(static_cast<std::size_t>(target - 1));
  for (std::int64_t i = high + 1; i <= target - 2; ++i)
    unitSeqs_[static_cast<std::size_t>(i)] = std::make_unique<SeqList>();
}

bool ReferenceSearch::FindCombination(std::int32_t target, const LineList& data, LineSink* trace) {
  data_ = &data;
  trace_ = trace;
  calls_ = 0;
  stopped_ = false;
  bool result = false;
  resultSeqs_.Clear();
  EnsureUnitSeqs(target);
  for (std::int32_t k = 0; k <= target - 2; ++k) unitSeqs_[static_cast<std::size_t>(k)]->Clear();
  // Quiet marks outlive a search, so a new version keeps old ones from matching the emptied table.
  ++version_;
  quietVersion_.resize(unitSeqs_.size(), 0);
  const int count = data.Count();
  for (int j = 0; j < count; ++j) {
    const std::int32_t value = *ConvertInteger(data.Get(j));
    if (value == target) {
      resultSeqs_.Add(j + 1);
      result = true;
      break;
    }
    if (value < target) {
      SeqList single;
      single.Add(j + 1);
      result = ExtendCombination(target, value, single);
      if (stopped_) return false;
      if (result) break;
    }
    TraceRun(target, j);
  }
  return result;
}

bool ReferenceSearch::ExtendCombination(std::int32_t target, std::int32_t sum, const SeqList& current) {
  ++calls_;
  if (callLimit_ != 0 && calls_ > callLimit_) stopped_ = true;
  if (stopped_) return false;
  bool result = false;
  const std::int32_t missing = target - sum;
  // With target 10 and sum 4, the missing 6 is looked up at index 5.
  SeqList& complement = *unitSeqs_[static_cast<std::size_t>(missing - 1)];
  if (complement.Count() != 0 && IsDisjoint(complement, current)) {
    JoinLists(resultSeqs_, complement, current);
    return true;
  }
  SeqList& own = *unitSeqs_[static_cast<std::size_t>(sum - 1)];
  // A combination of equal length does not replace the stored one, so the earliest of the shortest
  // stays.
  if (own.Count() == 0 || own.Count() > current.Count()) {
    CopyList(own, current);
    ++version_;
  }
  std::uint64_t& quiet = quietVersion_[static_cast<std::size_t>(sum - 1)];
  if (skipping_ && quiet == version_) return false;
  const std::uint64_t startVersion = version_;
  SeqList scratch;
  // The bound keeps sum + i below the target: for target 10 and sum 4, i ends at 5.
  for (std::int32_t i = 1; i <= target - sum - 1; ++i) {
    const SeqList& part = *unitSeqs_[static_cast<std::size_t>(i - 1)];
    if (part.Count() == 0) continue;
    // This may differ from current, when the entry already held a combination no longer than it.
    const SeqList& stored = *unitSeqs_[static_cast<std::size_t>(sum - 1)];
    if (!IsDisjoint(part, stored)) continue;
    JoinLists(scratch, stored, part);
    result = ExtendCombination(target, sum + i, scratch);
    if (result || stopped_) break;
  }
  // A store in a deeper call also changes the version, so only a full loop without any store
  // counts as quiet.
  if (skipping_ && !result && !stopped_ && version_ == startVersion) quiet = version_;
  return result;
}

void ReferenceSearch::TraceRun(std::int32_t target, int j) {
  if (trace_ == nullptr) return;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Run No.%d", j + 1);
  trace_->Add(buffer);
  trace_->Add("Record: Seq " + std::to_string(j + 1) + ", Num " + data_->Get(j));
  for (std::int32_t k = 0; k <= target - 2; ++k) {
    char field1[32];
    char field2[32];
    std::snprintf(field1, sizeof field1, "UnitSeqs[%d]", k);
    std::snprintf(field2, sizeof field2, "(Comb for %d): ", k + 1);
    const SeqList& entry = *unitSeqs_[static_cast<std::size_t>(k)];
    std::string field3;
    for (int i = 0; i < entry.Count(); ++i) {
      const Seq p = entry.Item(i);
      field3 += std::to_string(p) + "(" + data_->Get(p - 1) + ") ";
    }
    if (entry.Count() == 0) field3 = "Empty";
    // The 64 extra characters hold both padded fields, the spaces and the terminator; the resize
    // below cuts off the rest.
    std::string line(64 + field3.size(), '\0');
    const int written = std::snprintf(line.data(), line.size(), "%-12s %-15s %s", field1, field2, field3.c_str());
    line.resize(static_cast<std::size_t>(written));
    trace_->Add(line);
  }
  trace_->Add("************************************");
}

}  // namespace targetsum::reference
