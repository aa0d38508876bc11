// The trace of one search kept as the table's history, not as text: any
// line renders on demand, so a trace of billions of lines costs what its
// stores cost.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/LineList.h"
#include "search/SeqList.h"
#include "search/UnitSeqs.h"

namespace targetsum {

/// The trace blocks of one search. Block b, written after record j, has
/// target + 2 lines: "Run No.", "Record: Seq ..., Num ...", one line per
/// entry k from 0 to target - 2, and 36 asterisks. Entry k's line shows
/// the table as it stood after record j.
///
/// What is kept: for each block, the entries its record changed, each with
/// the list it held at the end of that record (a change). Entry k's line
/// in block b shows k's latest change at a block <= b, or "Empty" when k
/// has none. For the default records 1 2 4 1 3 5 3 2 2 1 and target 10:
///
///   block 0 (Seq 1): k0 <- [1]
///   block 1 (Seq 2): k1 <- [2], k2 <- [2 1]
///   block 2 (Seq 3): k3 <- [3], k4 <- [3 1], k5 <- [3 2], k6 <- [3 1 2]
///
/// so line k = 2 of block 2 is "UnitSeqs[2]  (Comb for 3):  2(2) 1(1) ",
/// from block 1's change, and line k = 7 of block 2 is "... Empty".
class TraceModel {
 public:
  /// Starts an empty trace for `target` over the records' texts `nums`
  /// (Seq p at p - 1).
  void Begin(std::int32_t target, std::vector<std::string> nums);

  /// Adds the block of the record at line index `j`: `changed` lists the
  /// entries stored since the last block (any order, repeats allowed), and
  /// `table` holds their lists now. `changed` is left sorted and unique.
  void AddBlock(int j, const UnitSeqs& table, std::vector<std::int64_t>& changed);

  /// Empties the trace; Begin must come before the next AddBlock.
  void Clear();

  [[nodiscard]] std::int32_t Target() const { return target_; }
  [[nodiscard]] int BlockCount() const { return static_cast<int>(blocks_.size()); }
  /// Lines in all blocks.
  [[nodiscard]] std::int64_t LineCount() const {
    return static_cast<std::int64_t>(blocks_.size()) * LinesPerBlock();
  }
  /// Line `index` (0 <= index < LineCount()) into `out`, replacing it.
  void Line(std::int64_t index, std::string& out) const;
  /// Appends every line to `sink`, in order; stops early, returning false,
  /// once `keepGoing` (asked after each line, when given) says no.
  bool WriteTo(LineSink& sink, bool (*keepGoing)(void*) = nullptr, void* context = nullptr) const;
  /// Length of the longest line, for a view's horizontal range.
  [[nodiscard]] std::size_t LongestLine() const { return longest_; }
  /// Bytes the history holds.
  [[nodiscard]] std::uint64_t BytesInUse() const;
  /// Bytes a history of `changes` changes holding `seqs` Seqs in all needs.
  [[nodiscard]] static std::uint64_t EstimateBytes(std::uint64_t changes, std::uint64_t seqs);

 private:
  struct Change {
    std::int64_t k;
    std::int32_t block;
    std::uint32_t count;
    std::uint64_t offset;  // first Seq in seqs_
  };

  [[nodiscard]] std::int64_t LinesPerBlock() const { return static_cast<std::int64_t>(target_) + 2; }
  // The changes in entry order, a block's after the earlier ones' of the
  // same entry; built once after the last AddBlock.
  void Index() const;
  void AppendEntry(std::string& out, std::int64_t k, const Change* change) const;

  std::int32_t target_ = 0;
  std::vector<std::string> nums_;
  std::vector<int> blocks_;  // the record's line index of each block
  std::vector<Change> changes_;
  std::vector<Seq> seqs_;
  mutable std::vector<std::uint32_t> byEntry_;  // indices into changes_
  mutable bool indexed_ = true;
  std::size_t longest_ = 0;
};

/// Appends the part of entry k's trace line before its Seqs: field 1
/// "UnitSeqs[%d]" to 12 characters and field 2 "(Comb for %d): " to 15,
/// one blank after each.
void AppendTracePrefix(std::string& line, std::int64_t k);

}  // namespace targetsum
