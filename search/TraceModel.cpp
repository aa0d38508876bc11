/*
 * Stores one search's trace as a log of list changes and renders its lines from that log on
 * request. Begin fixes the target and record texts, then AddBlock appends each block's changes to
 * changes_ and their Seqs to the flat array seqs_. Line and WriteTo both find an entry's latest
 * change at or before a block through byEntry_, a sorted index that AddBlock marks out of date and
 * Index rebuilds. That rebuild happens inside const methods, so a read after an AddBlock writes to
 * mutable members.
 */
#include "search/TraceModel.h"

#include <algorithm>
#include <string_view>

#include "base/Growth.h"
#include "base/Text.h"

namespace targetsum {
namespace {

constexpr std::string_view kBlockEnd = "************************************";

}  // namespace

// Padding is measured from each field's start, so `line` may already hold text. For k = 2,
// "UnitSeqs[2]" (11 characters) and "(Comb for 3): " (14) each get one blank of padding and one
// separator, 29 characters in all. Longer numbers widen a field and are not cut.
void AppendTracePrefix(std::string& line, std::int64_t k) {
  const std::size_t field1 = line.size();
  line.append("UnitSeqs[");
  AppendDecimal(line, k);
  line.push_back(']');
  if (line.size() - field1 < 12) line.append(12 - (line.size() - field1), ' ');
  line.push_back(' ');
  const std::size_t field2 = line.size();
  line.append("(Comb for ");
  AppendDecimal(line, k + 1);
  line.append("): ");
  if (line.size() - field2 < 15) line.append(15 - (line.size() - field2), ' ');
  line.push_back(' ');
}

void TraceModel::Begin(std::int32_t target, std::vector<std::string> nums) {
  Clear();
  target_ = target;
  nums_ = std::move(nums);
  // The head lines and the widest Empty line; entry lines grow it below.
  std::string line;
  // The last entry, target - 2, has the widest prefix. The clamp gives targets below 2 a valid k.
  AppendTracePrefix(line, std::max<std::int64_t>(0, static_cast<std::int64_t>(target) - 2));
  longest_ = std::max(kBlockEnd.size(), line.size() + 5);
  // A record line has 18 fixed characters, so 24 makes longest_ an upper bound, not an exact
  // length.
  for (std::size_t j = 0; j < nums_.size(); ++j)
    longest_ = std::max(longest_, nums_[j].size() + 24 + Decimal(static_cast<std::int64_t>(j) + 1).size());
}

void TraceModel::Clear() {
  target_ = 0;
  nums_.clear();
  blocks_.clear();
  changes_.clear();
  seqs_.clear();
  byEntry_.clear();
  // With no changes, the empty index is already correct.
  indexed_ = true;
  longest_ = 0;
}

void TraceModel::AddBlock(int j, const UnitSeqs& table, std::vector<std::int64_t>& changed) {
  // One change per entry and block is enough, since the table holds only the entry's final list by
  // now.
  std::sort(changed.begin(), changed.end());
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  const auto block = static_cast<std::int32_t>(blocks_.size());
  // Reserve first, so that a failure to grow leaves the model as it was.
  std::uint64_t seqs = 0;
  for (std::int64_t k : changed) seqs += table.Count(k);
  ReserveMore(changes_, changed.size());
  ReserveMore(seqs_, static_cast<std::size_t>(seqs));
  ReserveMore(blocks_, 1);
  for (std::int64_t k : changed) {
    if (k > static_cast<std::int64_t>(target_) - 2) continue;  // not shown in this search's blocks
    const std::span<const Seq> list = table.Seqs(k);
    changes_.push_back(Change{k, block, static_cast<std::uint32_t>(list.size()), seqs_.size()});
    seqs_.insert(seqs_.end(), list.begin(), list.end());
    std::size_t width = 0;
    for (Seq seq : list) width += Decimal(seq).size() + nums_[static_cast<std::size_t>(seq - 1)].size() + 3;
    longest_ = std::max(longest_, width + 46);  // the widest prefix is 45 characters
  }
  // LineCount follows blocks_, so the block becomes visible only once its changes are stored.
  blocks_.push_back(j);
  indexed_ = false;
}

void TraceModel::Index() const {
  if (indexed_) return;
  byEntry_.resize(changes_.size());
  for (std::size_t i = 0; i < byEntry_.size(); ++i) byEntry_[i] = static_cast<std::uint32_t>(i);
  // Within an entry the changes stay in block order, which is their order
  // in changes_; sorting in place needs no buffer beside the index.
  std::sort(byEntry_.begin(), byEntry_.end(), [this](std::uint32_t a, std::uint32_t b) {
    // std::sort is not stable, so the tie on position is what keeps an entry's changes in block
    // order. Changes (k1, block 0), (k2, block 0), (k0, block 1), (k1, block 1) give the index 2,
    // 0, 3, 1.
    return changes_[a].k != changes_[b].k ? changes_[a].k < changes_[b].k : a < b;
  });
  indexed_ = true;
}

void TraceModel::AppendEntry(std::string& out, std::int64_t k, const Change* change) const {
  AppendTracePrefix(out, k);
  if (change == nullptr) {
    out.append("Empty");
    return;
  }
  for (std::uint64_t i = change->offset; i < change->offset + change->count; ++i) {
    const Seq seq = seqs_[i];
    AppendDecimal(out, seq);
    out.push_back('(');
    out.append(nums_[static_cast<std::size_t>(seq - 1)]);
    out.append(") ");
  }
}

// With target 10 a block has 12 lines, so index 28 is block 2, row 4, entry k = 2. In the header's
// example the search for (2, 2) stops at k3's change, and the one before it, k2 at block 1,
// supplies the list [2 1].
void TraceModel::Line(std::int64_t index, std::string& out) const {
  out.clear();
  const std::int64_t perBlock = LinesPerBlock();
  const auto block = static_cast<std::int32_t>(index / perBlock);
  const std::int64_t row = index % perBlock;
  const int j = blocks_[static_cast<std::size_t>(block)];
  if (row == 0) {
    out.append("Run No.");
    AppendDecimal(out, j + 1);
  } else if (row == 1) {
    out.append("Record: Seq ");
    AppendDecimal(out, j + 1);
    out.append(", Num ");
    out.append(nums_[static_cast<std::size_t>(j)]);
  } else if (row == perBlock - 1) {
    out.append(kBlockEnd);
  } else {
    Index();
    const std::int64_t k = row - 2;
    // The last change of k at a block <= `block`.
    const auto after = std::upper_bound(byEntry_.begin(), byEntry_.end(), std::make_pair(k, block),
                                        [this](const std::pair<std::int64_t, std::int32_t>& key, std::uint32_t i) {
                                          const Change& c = changes_[i];
                                          return key.first < c.k || (key.first == c.k && key.second < c.block);
                                        });
    const Change* change = nullptr;
    if (after != byEntry_.begin()) {
      // The preceding change may belong to a smaller k, as k6's does when k = 7 is asked for in
      // block 2; the line then reads "Empty".
      const Change& before = changes_[*(after - 1)];
      if (before.k == k) change = &before;
    }
    AppendEntry(out, k, change);
  }
}

// Gives the same lines as Line, but replaces the binary search per entry with one forward walk of
// the index per block. keepGoing is also asked after the very last line, so a refusal there still
// returns false.
bool TraceModel::WriteTo(LineSink& sink, bool (*keepGoing)(void*), void* context) const {
  Index();
  std::string line;
  const auto next = [&] { return keepGoing == nullptr || keepGoing(context); };
  for (std::int32_t block = 0; block < BlockCount(); ++block) {
    const int j = blocks_[static_cast<std::size_t>(block)];
    line.assign("Run No.");
    AppendDecimal(line, j + 1);
    sink.Add(line);
    if (!next()) return false;
    line.assign("Record: Seq ");
    AppendDecimal(line, j + 1);
    line.append(", Num ");
    line.append(nums_[static_cast<std::size_t>(j)]);
    sink.Add(line);
    if (!next()) return false;
    // Walk the entries with changes in order; the ones between have none.
    std::size_t at = 0;
    for (std::int64_t k = 0; k <= static_cast<std::int64_t>(target_) - 2; ++k) {
      const Change* change = nullptr;
      while (at < byEntry_.size() && changes_[byEntry_[at]].k < k) ++at;
      for (std::size_t i = at; i < byEntry_.size() && changes_[byEntry_[i]].k == k; ++i) {
        // An entry's changes are in block order, so the first later one ends the run and `change`
        // keeps the latest that applies.
        if (changes_[byEntry_[i]].block > block) break;
        change = &changes_[byEntry_[i]];
      }
      line.clear();
      AppendEntry(line, k, change);
      sink.Add(line);
      if (!next()) return false;
    }
    sink.Add(kBlockEnd);
    if (!next()) return false;
  }
  return true;
}

std::uint64_t TraceModel::EstimateBytes(std::uint64_t changes, std::uint64_t seqs) {
  // A change, its place in the entry index, and its Seqs.
  return changes * (sizeof(Change) + sizeof(std::uint32_t)) + seqs * sizeof(Seq);
}

// Counts capacity, not size, because reserved room occupies memory too.
std::uint64_t TraceModel::BytesInUse() const {
  std::uint64_t bytes = changes_.capacity() * sizeof(Change) + seqs_.capacity() * sizeof(Seq) +
                        byEntry_.capacity() * sizeof(std::uint32_t) + blocks_.capacity() * sizeof(int);
  for (const std::string& num : nums_) bytes += sizeof(std::string) + num.capacity();
  return bytes;
}

}  // namespace targetsum
