// The hot-loop bookkeeping's word passes over whole blocks of eight words
// with 512-bit vectors (the part rule's pass, a run's scan, the completion
// rule's candidates, spreading heat), for processors that have them
// (x86-64 with AVX-512 F and BW). Each makes exactly the decisions of the
// portable words.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "search/CacheAligned.h"
#include "search/SeqList.h"

namespace targetsum {

/// The first w' >= w whose bit is set in `summary` (of `summaryWords`
/// words), or `words` when none is.
[[nodiscard]] inline std::size_t NextSetWord(const std::uint64_t* summary, std::size_t summaryWords,
                                             std::size_t words, std::size_t w) {
  std::size_t k = w >> 6;
  if (k >= summaryWords) return words;
  std::uint64_t bits = summary[k] & (~std::uint64_t{0} << (w & 63));
  while (bits == 0) {
    if (++k >= summaryWords) return words;
    bits = summary[k];
  }
  return (k << 6) + static_cast<std::size_t>(std::countr_zero(bits));
}

/// What the part rule's pass of one store reads and writes; the bitmaps by
/// entry are padded as HotLoops pads them.
struct WidePass {
  const std::uint64_t* filled = nullptr;       // bit a: entry a filled
  const std::uint64_t* filledWords = nullptr;  // bit w: filled[w] not zero
  std::size_t filledWordsSize = 0;             // words of filledWords
  std::size_t filledSize = 0;                  // words of filled
  const std::uint64_t* hot = nullptr;          // bit s: loop s hot
  const std::uint8_t* counts = nullptr;        // by entry, records held (below 255)
  const std::uint16_t* wideCounts = nullptr;   // instead, where counts pass 254 (below 65,535)
  const std::uint64_t* const* rows = nullptr;  // holder bitmaps of the stored list's records
  std::size_t rowCount = 0;
  bool longList = false;   // more than 32 rows, held most first: two blocks read side by side
  bool stopEarly = false;  // stop reading rows once a block has nothing left
  std::int64_t x = 0;     // the entry stored into
  std::uint32_t partCount = 0;  // records of the stored list
  std::uint64_t* missing = nullptr;  // written: the filled entries that miss the list
};

/// What a pass found in one word, for the step that acts on it (the part
/// rule: `first` the direct iterations, `second` those that heat).
struct WordHits {
  std::size_t word;
  std::uint64_t first;
  std::uint64_t second;
};

/// True when this processor runs the functions below.
[[nodiscard]] bool WidePassAvailable();

/// Decides the blocks of eight words from `from` (a block's first word)
/// that lie wholly below `end`, every entry of them a possible own entry
/// of the pass, stepping over blocks without filled entries, exactly as
/// the portable pass decides them: writes
/// `missing` for each block read, appends the words with direct or heating
/// iterations to `out` (counting them in `hits`), adds the words with
/// entries missing the list to `tested`. Returns the first block it did not
/// decide. Only to be called where WidePassAvailable() is true.
[[nodiscard]] std::size_t DecidePartWide(const WidePass& pass, std::size_t from, std::size_t end,
                                         WordHits* out, std::size_t& hits, std::uint64_t& tested);

/// Whether the sets `a` and `b`, `words` words each, share no bit.
[[nodiscard]] inline bool SetsDisjoint(const std::uint64_t* a, const std::uint64_t* b, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i)
    if ((a[i] & b[i]) != 0) return false;
  return true;
}

/// The parts of a scan's block tested one by one against the own entry's
/// set (where sets are known) before the rows are read for the rest.
inline constexpr unsigned kMostSetTests = 8;

/// What a run's scan for its next part reads: the parts p from which loop
/// p + offset is hot, that are filled, and whose entry holds none of the
/// own entry's records.
struct WideScan {
  const std::uint64_t* hot = nullptr;
  const std::uint64_t* filled = nullptr;
  const AlignedVector<std::uint64_t>* holders = nullptr;  // by Seq, entries holding it
  const Seq* ownSeqs = nullptr;
  std::size_t ownCount = 0;
  std::int64_t offset = 0;
  // Where each entry's records are known exactly as `setWords` words from
  // sets + entry * setWords (null otherwise): the first few parts left are
  // tested one by one against the own entry's `ownSet`, a load or two each,
  // instead of reading a row per own record.
  const std::uint64_t* sets = nullptr;
  std::size_t setWords = 0;
  const std::uint64_t* ownSet = nullptr;
};

/// The first of the 512 parts from 64 w on (those of lane 0 only where
/// `firstMask` has their bit) that the scan looks for, as 0 to 511, or -1;
/// `anyHot` says whether any of them calls a hot loop at all. Only to be
/// called where WidePassAvailable() is true.
struct ScanHit {
  int part;
  bool anyHot;
};
[[nodiscard]] ScanHit ScanBlockWide(const WideScan& scan, std::size_t w, std::uint64_t firstMask);

/// The completion rule's candidates of words w to w + 7: lane i, bit j set
/// when entries a = 64 (w + i) + j and pairSum - a both have their bit in
/// `missing`. Reads missing words w to w + 7 and, where one of them is not
/// zero, those holding entries pairSum - 64 w - 511 to pairSum - 64 w (so
/// these must be in the array, the first of them not negative). Returns
/// the lanes that are not zero.
/// Only to be called where WidePassAvailable() is true.
[[nodiscard]] unsigned PairCandidatesWide(const std::uint64_t* missing, std::size_t w, std::int64_t pairSum,
                                          std::uint64_t (&lanes)[8]);

/// What spreading the heat of one loop reads for a block of eight words
/// of possible callers x: the callers' words, the mirror of the filled
/// entries (and of the hot loops, where the partner's loop must be hot),
/// and the holder rows of the records to test, each with its mirror.
struct WideSpread {
  const std::uint64_t* cold = nullptr;         // bit x: entry x filled, loop x + 1 cold
  const std::uint64_t* mirrored = nullptr;     // bit i: entry reach - 1 - i filled
  const std::uint64_t* hotMirrored = nullptr;  // bit i: loop reach - i hot; null: any partner
  const std::uint64_t* const* held = nullptr;  // by row, the entries holding a record
  const std::uint64_t* const* heldMirrored = nullptr;  // by row, bit i: entry reach - 1 - i holds it
  std::size_t rows = 0;
};

/// Lane i, bit j: entry x = 64 (w + i) + j has its bit in `cold`, and its
/// partner, at mirror bit x + shift, is filled (and hot) and holds none of
/// the rows' records that x holds. Reads the mirrors' words from
/// (64 w + shift) >> 6 to 8 words on, so shift must not be negative and
/// those words must be in the arrays. Only to be called where
/// WidePassAvailable() is true.
struct SpreadLanes {
  unsigned candidates;  // the lanes with a pair before the rows were read
  unsigned left;        // the lanes not zero
  // Counted here, for the search's counters, where the processor counts
  // bits in one instruction (a plain x86-64 build otherwise adds up the
  // bits of every block by hand).
  unsigned coldWords;       // the block's words with a cold entry
  unsigned candidateLanes;  // the lanes in `candidates`
};
[[nodiscard]] SpreadLanes SpreadBlockWide(const WideSpread& spread, std::size_t w, std::int64_t shift,
                                          std::uint64_t (&lanes)[8]);

}  // namespace targetsum
