// The trace block written after each record that did not end the search.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/LineList.h"
#include "base/MemoryBudget.h"
#include "search/UnitSeqs.h"

namespace targetsum {

/// Writes trace blocks: "Run No.", "Record: Seq ..., Num ...", one line per
/// table entry below the target and a closing line of 36 asterisks. The
/// part of an entry line before its Seqs is the same in every block of a
/// search, so it is made once per target and kept.
class TraceWriter {
 public:
  /// Asked after every entry line; returning false ends the block there.
  using Poll = bool (*)(void* context);

  /// Throws CapacityError, writing nothing, when `sink` keeps its text and
  /// a block for `target` would not fit in `budget` beside it.
  static void CheckFits(std::int32_t target, const UnitSeqs& table, const LineSink& sink, MemoryBudget& budget);

  /// Appends the block for the record at line index `j`; `nums` are the
  /// records' texts by line index. Returns false when `poll` ended it part
  /// way: the lines written so far stay, the closing line is not written.
  bool WriteBlock(std::int32_t target, int j, std::span<const std::string> nums, const UnitSeqs& table,
                  LineSink& sink, Poll poll, void* context);

 private:
  // Field 1 "UnitSeqs[%d]" to 12 characters, field 2 "(Comb for %d): " to
  // 15, one blank after each.
  static void AppendPrefix(std::string& line, std::int64_t k);
  // False when the target is too large for keeping its prefixes.
  bool PreparePrefixes(std::int32_t target);

  std::string line_;
  std::string prefixes_;
  std::vector<std::uint32_t> prefixEnds_;
  std::int32_t prefixTarget_ = 0;
};

}  // namespace targetsum
