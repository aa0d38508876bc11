/*
 * Looks for records whose amounts add up to a target, using a table whose entry k holds a record
 * list for the sum k + 1. FindCombination feeds the records in one by one. Enter tests whether a
 * sum completes the target, keeps the shorter list for it and pushes a frame; ExtendCombination
 * works the frames off, joining each sum with stored parts. The table's version tells when a loop
 * would only repeat itself and can be skipped.
 */
#include "reference/QuietLoopSearch.h"

#include <algorithm>

#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum::reference {

bool QuietLoopSearch::FindCombination(std::int32_t target, const LineList& data, LineSink* trace) {
  nums_ = data.Lines();
  stampOf_.assign(nums_.size() + 1, 0);
  stamp_ = 0;
  stack_.clear();
  calls_ = 0;
  stopped_ = false;
  resultSeqs_.Clear();
  table_.EnsureUnitSeqs(target);
  table_.ClearThrough(static_cast<std::int64_t>(target) - 2);
  for (int j = 0; j < static_cast<int>(nums_.size()); ++j) {
    // Every line must convert, and to at least 1, since a sum's entry is sum - 1.
    const std::int32_t value = *ConvertInteger(nums_[static_cast<std::size_t>(j)]);
    if (value == target) {
      resultSeqs_.Add(j + 1);
      return true;
    }
    if (value < target && ExtendCombination(target, value, Current{j + 1, 0, 0, 1})) return true;
    if (stopped_) return false;
    if (trace != nullptr) TraceRun(target, j, *trace);
  }
  return false;
}

void QuietLoopSearch::Stamp(std::int64_t entry) {
  for (Seq seq : table_.Seqs(entry)) stampOf_[static_cast<std::size_t>(seq)] = stamp_;
}

bool QuietLoopSearch::Disjoint(std::int64_t entry, const Current& current) {
  // A fresh stamp matches no slot left by an older test, so the slots need no clearing between
  // tests.
  ++stamp_;
  if (current.single != 0) {
    stampOf_[static_cast<std::size_t>(current.single)] = stamp_;
  } else {
    Stamp(current.first);
    Stamp(current.second);
  }
  for (Seq seq : table_.Seqs(entry))
    if (stampOf_[static_cast<std::size_t>(seq)] == stamp_) return false;
  return true;
}

bool QuietLoopSearch::DisjointEntries(std::int64_t a, std::int64_t b) {
  // Each record has bit (Seq - 1) mod 64: no shared bit, no shared record.
  if ((table_.Signature(a) & table_.Signature(b)) == 0) return true;
  if (nums_.size() <= 64) return false;  // then every bit is one record's own
  // Seq 1 and Seq 65 share a bit, so past 64 records the lists themselves must decide.
  ++stamp_;
  Stamp(b);
  for (Seq seq : table_.Seqs(a))
    if (stampOf_[static_cast<std::size_t>(seq)] == stamp_) return false;
  return true;
}

bool QuietLoopSearch::Enter(std::int32_t target, std::int32_t sum, const Current& current) {
  // The call that passes the limit still runs to its end; the loop in ExtendCombination then
  // stops. A limit of 0 means none.
  if (++calls_ > callLimit_ && callLimit_ != 0) stopped_ = true;
  const std::int64_t complement = static_cast<std::int64_t>(target) - sum - 1;
  if (!table_.Empty(complement) && Disjoint(complement, current)) {
    resultSeqs_ = table_.List(complement);
    if (current.single != 0) {
      resultSeqs_.Add(current.single);
    } else {
      for (Seq seq : table_.Seqs(current.first)) resultSeqs_.Add(seq);
      for (Seq seq : table_.Seqs(current.second)) resultSeqs_.Add(seq);
    }
    return true;
  }
  const std::int64_t own = sum - 1;
  // On equal counts the older list stays. A join's sum exceeds both its parts' sums, so the store
  // never overwrites an entry it reads.
  if (table_.Empty(own) || table_.Count(own) > current.count) {
    if (current.single != 0)
      table_.StoreSingle(own, current.single, std::uint64_t{1} << ((current.single - 1) % 64));
    else
      table_.StoreJoin(own, current.first, current.second);
  }
  // The loop reads only the table: if it ran to its end at this very
  // version and changed nothing, running it again does the same nothing.
  if (table_.QuietVersion(own) == table_.Version()) return false;
  // The version is taken after the store above, so only changes made during the loop, deeper
  // frames included, keep it from being marked quiet.
  stack_.push_back(Frame{sum, 0, table_.Version()});
  return false;
}

bool QuietLoopSearch::ExtendCombination(std::int32_t target, std::int32_t sum, const Current& current) {
  if (Enter(target, sum, current)) return true;
  while (!stack_.empty() && !stopped_) {
    Frame& frame = stack_.back();
    const std::int64_t own = frame.sum - 1;
    // The joined sum must stay below the target: with target 10 and sum 4 the last part is entry
    // 4, for 5, making 9.
    const std::int64_t lastPart = static_cast<std::int64_t>(target) - frame.sum - 2;
    std::int64_t part = table_.NextNonEmpty(frame.nextPart);
    while (part != UnitSeqs::kNone && part <= lastPart && !DisjointEntries(part, own))
      part = table_.NextNonEmpty(part + 1);
    if (part == UnitSeqs::kNone || part > lastPart) {
      if (table_.Version() == frame.startVersion) table_.MarkQuiet(own, frame.startVersion);
      stack_.pop_back();
      continue;
    }
    // Saved before Enter, which may push a frame on top; this one resumes here once that is
    // popped.
    frame.nextPart = part + 1;
    const Current joined{0, own, part, table_.Count(own) + table_.Count(part)};
    if (Enter(target, frame.sum + static_cast<std::int32_t>(part) + 1, joined)) {
      stack_.clear();
      return true;
    }
  }
  stack_.clear();
  return false;
}

void QuietLoopSearch::TraceRun(std::int32_t target, int j, LineSink& trace) {
  trace.Add("Run No." + Decimal(j + 1));
  trace.Add("Record: Seq " + Decimal(j + 1) + ", Num " + nums_[static_cast<std::size_t>(j)]);
  for (std::int64_t k = 0; k <= static_cast<std::int64_t>(target) - 2; ++k) {
    std::string field1 = "UnitSeqs[" + Decimal(k) + "]";
    std::string field2 = "(Comb for " + Decimal(k + 1) + "): ";
    // The max keeps resize from cutting a long field; "UnitSeqs[5]" has 11 characters and gets one
    // blank.
    field1.resize(std::max<std::size_t>(field1.size(), 12), ' ');
    field2.resize(std::max<std::size_t>(field2.size(), 15), ' ');
    std::string line = field1 + " " + field2 + " ";
    if (table_.Empty(k)) line += "Empty";
    for (Seq seq : table_.Seqs(k)) line += Decimal(seq) + "(" + nums_[static_cast<std::size_t>(seq - 1)] + ") ";
    trace.Add(line);
  }
  trace.Add("************************************");
}

}  // namespace targetsum::reference
