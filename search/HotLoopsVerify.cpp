// The check of the bookkeeping's invariant against the table, for tests.
#include "search/HotLoops.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include "base/Text.h"

namespace targetsum {

// Returns an empty string when the records agree with the table, otherwise a message for the first
// mismatch. The first pass proves that no bit is missing and counts the entries listing each
// record; the counts then let the second pass rule out surplus bits.
std::string HotLoops::VerifyRecords() const {
  // Every listed record has its holder bit, mirrored, and nothing else does:
  // each record's bits and count are as many as the entries listing it.
  std::vector<std::uint32_t> listing(holderCount_.size(), 0);
  for (std::int64_t k = 0; k < reach_; ++k) {
    for (Seq seq : table_->Seqs(k)) {
      const auto slot = static_cast<std::size_t>(seq);
      ++listing[slot];
      // The mirror runs backwards: with a reach of 100, entry 30 sits at mirror bit 69, which is
      // bit 5 of word 1.
      const std::int64_t mirror = reach_ - 1 - k;
      if (holders_[slot].empty() || !TestBit(holders_[slot], k) || holdersMirrored_[slot].empty() ||
          (holdersMirrored_[slot][static_cast<std::size_t>(mirror) >> 6] >> (mirror & 63) & 1) == 0)
        return "entry " + Decimal(k) + " holds record " + Decimal(seq) + " without its holder bits";
    }
  }
  const auto ones = [](const auto& words) {
    std::uint64_t n = 0;
    for (std::uint64_t word : words) n += static_cast<std::uint64_t>(std::popcount(word));
    return n;
  };
  for (std::size_t slot = 0; slot < listing.size(); ++slot) {
    // Since every listed entry's bit was found above, an equal number of set bits leaves no room
    // for a stray one.
    if (holderCount_[slot] != listing[slot] || ones(holders_[slot]) != listing[slot] ||
        ones(holdersMirrored_[slot]) != listing[slot])
      return "record " + Decimal(static_cast<std::int64_t>(slot)) + " has holder bits of entries that do not hold it";
  }
  if (recordWords_ != 0) {
    std::vector<std::uint64_t> expected(recordWords_);
    for (std::int64_t k = 0; k < reach_; ++k) {
      // The entry's whole row is rebuilt and compared, so a leftover bit fails as well as a
      // missing one.
      std::fill(expected.begin(), expected.end(), 0);
      for (Seq seq : table_->Seqs(k)) {
        const std::uint32_t place = recordBitOf_[static_cast<std::size_t>(seq)];
        if (place == kNoPlace) return "entry " + Decimal(k) + " holds a record without a place";
        expected[place >> 6] |= std::uint64_t{1} << (place & 63);
      }
      const std::uint64_t* bits = recordBits_.data() + static_cast<std::size_t>(k) * recordWords_;
      if (!std::equal(expected.begin(), expected.end(), bits))
        return "entry " + Decimal(k) + "'s records are not mirrored";
    }
  }
  return "";
}

std::string HotLoops::Verify() const {
  // EndRun moves deferred parts back to their heap, so the heaps checked below are complete only
  // between runs.
  if (!deferred_.empty() || !visited_.empty()) return "runs are left open";
  // While heat waits to spread, a cold loop may still call a hot one; an abandoned Spread can
  // leave it so.
  if (!heating_.empty()) return "heat is left to spread";
  for (std::int64_t k = 0; k < reach_; ++k) {
    const auto slot = static_cast<std::size_t>(k);
    // An empty entry's signature is not compared, so it may hold anything.
    if (count_[slot] != table_->Count(k) || (count_[slot] != 0 && signature_[slot] != table_->Signature(k)))
      return "entry " + Decimal(k) + " is not mirrored";
    if (TestBit(coldFilled_, k) != (Filled(k) && !Hot(k + 1)) || coldIndex_.Test(k) != TestBit(coldFilled_, k))
      return "entry " + Decimal(k) + " is not listed as it is (filled with a cold loop, or not)";
  }
  if (index_.Enabled()) {
    std::uint64_t filled = 0;
    for (std::int64_t k = 0; k < reach_; ++k) {
      if (!Filled(k)) continue;
      ++filled;
      if (!index_.Holds(k, signature_[static_cast<std::size_t>(k)], count_[static_cast<std::size_t>(k)]))
        return "entry " + Decimal(k) + " is not in the disjoint index as it is";
    }
    // Each filled entry was found in the index, so equal sizes mean it holds no others.
    if (filled != index_.Size()) return "the disjoint index holds entries that are not filled";
  }
  if (std::string records = VerifyRecords(); !records.empty()) return records;
  std::vector<char> quiet(static_cast<std::size_t>(reach_) + 2, 1);
  // Loop sum calls loop sum + part + 1, always a higher one (loop 5 through part 2 calls loop 8),
  // so going downwards settles the called loop's quiet flag before it is read.
  for (std::int64_t sum = reach_; sum >= 1; --sum) {
    if (!Filled(sum - 1)) continue;
    const auto slot = static_cast<std::size_t>(sum);
    const std::vector<std::int64_t>& heap = heaps_[slot];
    const bool hot = Hot(sum);
    if (!hot && !heap.empty()) return "loop " + Decimal(sum) + " is cold with work queued";
    // Next looks at the heap only when the mark is set, so unmarked work would be passed over. A
    // mark on an empty heap is allowed.
    if (!heap.empty() && !TestBit(queued_, sum)) return "loop " + Decimal(sum) + " has work queued but unmarked";
    for (std::int64_t part = 0; part <= LastPart(sum); ++part) {
      if (!Active(sum, part)) continue;
      const std::int64_t called = sum + part + 1;
      const std::string where = "iteration " + Decimal(part) + " of loop " + Decimal(sum);
      if (Direct(sum - 1, part)) {
        quiet[slot] = 0;
        // Scan finds only parts into hot loops, so a direct part calling a cold loop is reached
        // through the heap alone.
        if (std::find(heap.begin(), heap.end(), part) == heap.end())
          return "direct " + where + " is not queued";
      } else if (!quiet[static_cast<std::size_t>(called)]) {
        // A loop is also not quiet when an active part calls one that is not.
        quiet[slot] = 0;
      }
      if (!hot && Hot(called)) return "cold loop " + Decimal(sum) + " calls hot loop " + Decimal(called);
    }
    // The rule goes one way: a hot loop may turn out quiet, which costs only time.
    if (!hot && !quiet[slot]) return "cold loop " + Decimal(sum) + " would do something";
  }
  return {};
}

}  // namespace targetsum
