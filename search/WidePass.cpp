#include "search/WidePass.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define TARGETSUM_WIDE_PASS 1
#if !defined(__clang__)
// GCC 12 warns of the undefined vector that the AVX-512 shift and logic
// intrinsics pass as their unused merge source.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace targetsum {

#if defined(TARGETSUM_WIDE_PASS)

bool WidePassAvailable() {
  static const bool available = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("popcnt");
  }();
  return available;
}

namespace {

// Words first .. first + 7 of the bitmap `words` moved down by `shift`
// (0 to 63) bits: lane i is bits 64 (first + i) + shift on. A shift by 64,
// the high half's when `shift` is 0, gives zero in a vector lane.
[[gnu::target("avx512f,avx512bw")]] inline __m512i ShiftedWords(const std::uint64_t* words, std::size_t first,
                                                                 __m128i shift, __m128i back) {
  const __m512i low = _mm512_loadu_si512(words + first);
  const __m512i high = _mm512_loadu_si512(words + first + 1);
  return _mm512_or_si512(_mm512_srl_epi64(low, shift), _mm512_sll_epi64(high, back));
}

// Bit i: entry 64 w + i and the stored list hold fewer records together
// than the entry they would store into (`into` entries on) holds now.
[[gnu::target("avx512f,avx512bw")]] inline std::uint64_t FewerWord(const WidePass& pass, std::size_t w,
                                                                    std::size_t into) {
  if (pass.wideCounts == nullptr) {
    const __m512i part = _mm512_set1_epi8(static_cast<char>(pass.partCount));
    const std::uint8_t* own = pass.counts + (w << 6);
    const __m512i total = _mm512_adds_epu8(_mm512_loadu_si512(own), part);
    return _mm512_cmpgt_epu8_mask(_mm512_loadu_si512(own + into), total);
  }
  // Saturated sums of 65,535 are above every count a list can have.
  const std::uint16_t* own = pass.wideCounts + (w << 6);
  const __m512i widePart = _mm512_set1_epi16(static_cast<short>(pass.partCount));
  std::uint64_t word = 0;
  for (unsigned half = 0; half < 2; ++half) {
    const __m512i total = _mm512_adds_epu16(_mm512_loadu_si512(own + 32 * half), widePart);
    const std::uint64_t above = _mm512_cmpgt_epu16_mask(_mm512_loadu_si512(own + into + 32 * half), total);
    word |= above << (32 * half);
  }
  return word;
}

// The shifts a pass reads its moved words with.
struct PassShifts {
  std::size_t into, calls;
  __m128i intoShift, intoBack, callShift, callBack, ownShift, ownBack;
};

// Decides one block whose entries missing the list are `active`: writes
// them to `missing` and appends the block's words with hits to `out`.
// (Inlined, as the loop's body it was: a vector argument passed to a call
// costs a store and a load on every block.)
[[gnu::target("avx512f,avx512bw"), gnu::always_inline]] inline void DecideBlock(
    const WidePass& pass, const PassShifts& at, std::size_t from, __m512i active, WordHits* out, std::size_t& hits,
    std::uint64_t& tested) {
  constexpr std::size_t kBlock = 8;
  constexpr int kDenseLanes = 4;
  _mm512_storeu_si512(pass.missing + from, active);
  const __mmask8 live = _mm512_test_epi64_mask(active, active);
  if (live == 0) return;
  const int liveWords = __builtin_popcount(live);
  tested += static_cast<std::uint64_t>(liveWords);
  // Bit i of lane k: the iteration of own entry 64 (from + k) + i.
  const __m512i empty = _mm512_xor_si512(ShiftedWords(pass.filled, from + (at.into >> 6), at.intoShift, at.intoBack),
                                         _mm512_set1_epi64(-1));
  const __m512i heated = _mm512_andnot_si512(ShiftedWords(pass.hot, from, at.ownShift, at.ownBack),
                                             ShiftedWords(pass.hot, from + (at.calls >> 6), at.callShift, at.callBack));
  // Each word's count compare gives a 64-bit mask, which goes into its
  // lane of `fewer`; the block's hits are then decided as vectors, and
  // only a block with hits (a few a store) is written out word by word.
  // (Storing every block's words and deciding them one by one from
  // memory cost 30 × ≤10,000 and 20 unreachable × ≤10,000 a tenth more
  // in this pass.)
  __m512i fewer;
  if (liveWords >= kDenseLanes) {
    // Where most words of the block hold such entries, all eight are
    // compared, side by side: the branch on each word's turn, taken at
    // random, costs more than the compares it saves.
    const auto word = [&](std::size_t k) { return static_cast<long long>(FewerWord(pass, from + k, at.into)); };
    fewer = _mm512_set_epi64(word(7), word(6), word(5), word(4), word(3), word(2), word(1), word(0));
  } else {
    fewer = _mm512_setzero_si512();
    for (unsigned left = live; left != 0; left &= left - 1) {
      const auto k = static_cast<std::size_t>(__builtin_ctz(left));
      fewer = _mm512_mask_set1_epi64(fewer, static_cast<__mmask8>(1u << k),
                                     static_cast<long long>(FewerWord(pass, from + k, at.into)));
    }
  }
  const __m512i direct = _mm512_and_si512(active, _mm512_or_si512(empty, fewer));
  const __m512i heat = _mm512_and_si512(_mm512_andnot_si512(direct, active), heated);
  const __mmask8 hit = _mm512_test_epi64_mask(_mm512_or_si512(direct, heat), _mm512_or_si512(direct, heat));
  if (hit == 0) return;
  alignas(64) std::uint64_t directWords[kBlock];
  alignas(64) std::uint64_t heatWords[kBlock];
  _mm512_store_si512(directWords, direct);
  _mm512_store_si512(heatWords, heat);
  for (unsigned left = hit; left != 0; left &= left - 1) {
    const auto k = static_cast<std::size_t>(__builtin_ctz(left));
    out[hits++] = WordHits{from + k, directWords[k], heatWords[k]};
  }
}

}  // namespace

// Lane i of each vector is word from + i. Example: x = 100 reads the
// filled words from word 1 on moved down by 37 bits, so lane 0's bit 0 is
// entry 101 = 0 + x + 1, the entry that own entry 0 joined with part x
// stores into.
[[gnu::target("avx512f,avx512bw")]] std::size_t DecidePartWide(const WidePass& pass, std::size_t from,
                                                                std::size_t end, WordHits* out,
                                                                std::size_t& hits, std::uint64_t& tested) {
  constexpr std::size_t kBlock = 8;
  PassShifts at;
  at.into = static_cast<std::size_t>(pass.x + 1);
  at.calls = static_cast<std::size_t>(pass.x + 2);
  at.intoShift = _mm_cvtsi64_si128(static_cast<long long>(at.into & 63));
  at.intoBack = _mm_cvtsi64_si128(static_cast<long long>(64 - (at.into & 63)));
  at.callShift = _mm_cvtsi64_si128(static_cast<long long>(at.calls & 63));
  at.callBack = _mm_cvtsi64_si128(static_cast<long long>(64 - (at.calls & 63)));
  at.ownShift = _mm_cvtsi64_si128(1);
  at.ownBack = _mm_cvtsi64_si128(63);
  const auto nextBlock = [&](std::size_t block) {
    return NextSetWord(pass.filledWords, pass.filledWordsSize, pass.filledSize, block + kBlock) & ~(kBlock - 1);
  };
  while (from + kBlock <= end) {
    const std::size_t next = nextBlock(from);
    __m512i active = _mm512_loadu_si512(pass.filled + from);
    if (pass.longList && next + kBlock <= end) {
      // A long list's rows for two blocks side by side: a block's rows end
      // where its last entry is cleared, a count that is hard to foresee,
      // and two blocks end their rows together, once.
      __m512i second = _mm512_loadu_si512(pass.filled + next);
      for (std::size_t r = 0; r < pass.rowCount; ++r) {
        active = _mm512_andnot_si512(_mm512_loadu_si512(pass.rows[r] + from), active);
        second = _mm512_andnot_si512(_mm512_loadu_si512(pass.rows[r] + next), second);
        const __m512i either = _mm512_or_si512(active, second);
        if (_mm512_test_epi64_mask(either, either) == 0) break;
      }
      DecideBlock(pass, at, from, active, out, hits, tested);
      DecideBlock(pass, at, next, second, out, hits, tested);
      from = nextBlock(next);
      continue;
    }
    for (std::size_t r = 0; r < pass.rowCount; ++r) {
      active = _mm512_andnot_si512(_mm512_loadu_si512(pass.rows[r] + from), active);
      if (pass.stopEarly && _mm512_test_epi64_mask(active, active) == 0) break;
    }
    DecideBlock(pass, at, from, active, out, hits, tested);
    from = next;
  }
  return from;
}

[[gnu::target("avx512f,avx512bw")]] ScanHit ScanBlockWide(const WideScan& scan, std::size_t w,
                                                           std::uint64_t firstMask) {
  const auto first = static_cast<std::size_t>(static_cast<std::int64_t>(w << 6) + scan.offset);
  const __m128i shift = _mm_cvtsi64_si128(static_cast<long long>(first & 63));
  const __m128i back = _mm_cvtsi64_si128(static_cast<long long>(64 - (first & 63)));
  __m512i calls = ShiftedWords(scan.hot, first >> 6, shift, back);
  const bool anyHot = _mm512_test_epi64_mask(calls, calls) != 0;
  calls = _mm512_and_si512(calls, _mm512_mask_set1_epi64(_mm512_set1_epi64(-1), 1, static_cast<long long>(firstMask)));
  __m512i parts = _mm512_and_si512(calls, _mm512_loadu_si512(scan.filled + w));
  if (_mm512_test_epi64_mask(parts, parts) == 0) return ScanHit{-1, anyHot};
  if (scan.sets != nullptr) {
    // Parts into hot loops are mostly one or two in a block: test them in
    // increasing order, and leave the rows to the rest past kMostSetTests.
    // Each lane's word is taken out of the vector into a register (one
    // lane's does not wait for the last's tests), and only the parts left
    // untested go back into the vector, once. (Stored and read back from
    // memory, the scan took a tenth more on 30 × ≤10,000, 20 unreachable
    // × ≤10,000 and 30 × ≤100,000 seed 2.)
    unsigned tests = 0;
    __mmask8 tested = 0;
    for (unsigned lanes = _mm512_test_epi64_mask(parts, parts); lanes != 0 && tests < kMostSetTests;
         lanes &= lanes - 1) {
      const auto lane = static_cast<unsigned>(__builtin_ctz(lanes));
      auto word = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm512_castsi512_si128(
          _mm512_permutexvar_epi64(_mm512_set1_epi64(static_cast<long long>(lane)), parts))));
      for (; word != 0 && tests < kMostSetTests; word &= word - 1, ++tests) {
        const int bit = __builtin_ctzll(word);
        const std::uint64_t* set = scan.sets + ((w + lane) * 64 + static_cast<unsigned>(bit)) * scan.setWords;
        if (SetsDisjoint(set, scan.ownSet, scan.setWords)) return ScanHit{static_cast<int>(lane) * 64 + bit, anyHot};
      }
      if (word != 0) {
        parts = _mm512_mask_set1_epi64(parts, static_cast<__mmask8>(1u << lane), static_cast<long long>(word));
        break;
      }
      tested = static_cast<__mmask8>(tested | (1u << lane));
    }
    parts = _mm512_maskz_mov_epi64(static_cast<__mmask8>(~tested), parts);
    if (_mm512_test_epi64_mask(parts, parts) == 0) return ScanHit{-1, anyHot};
  }
  for (std::size_t r = 0; r < scan.ownCount; ++r) {
    const std::uint64_t* held = scan.holders[static_cast<std::size_t>(scan.ownSeqs[r])].data();
    parts = _mm512_andnot_si512(_mm512_loadu_si512(held + w), parts);
    if (_mm512_test_epi64_mask(parts, parts) == 0) return ScanHit{-1, anyHot};
  }
  const unsigned lanes = _mm512_test_epi64_mask(parts, parts);
  alignas(64) std::uint64_t words[8];
  _mm512_store_si512(words, parts);
  const int lane = __builtin_ctz(lanes);
  return ScanHit{lane * 64 + __builtin_ctzll(words[lane]), anyHot};
}

// Lane i needs the 64 bits from q - 64 i on (q = pairSum - 64 w - 63),
// reversed: the words from (q >> 6) - i on, moved down by q & 63, taken in
// reverse lane order, then each lane's bytes and each byte's bits
// reversed. Example: pairSum 1000, w 0: q 937, lane 0 reads entries 937
// to 1000 from words 14 and 15 shifted by 41, and after the reversal its
// bit 0 is entry 1000, the partner of entry 0.
[[gnu::target("avx512f,avx512bw")]] unsigned PairCandidatesWide(const std::uint64_t* missing, std::size_t w,
                                                                 std::int64_t pairSum, std::uint64_t (&lanes)[8]) {
  // A long list misses few entries: most blocks have none to pair.
  const __m512i own = _mm512_loadu_si512(missing + w);
  if (_mm512_test_epi64_mask(own, own) == 0) {
    _mm512_storeu_si512(lanes, own);
    return 0;
  }
  const std::int64_t q = pairSum - static_cast<std::int64_t>(w << 6) - 63;
  const auto k = static_cast<std::size_t>(q >> 6);
  const __m128i shift = _mm_cvtsi64_si128(q & 63);
  const __m128i back = _mm_cvtsi64_si128(64 - (q & 63));
  const __m512i reverse = _mm512_set_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i low = _mm512_permutexvar_epi64(reverse, _mm512_loadu_si512(missing + k - 7));
  const __m512i high = _mm512_permutexvar_epi64(reverse, _mm512_loadu_si512(missing + k - 6));
  __m512i partners = _mm512_or_si512(_mm512_srl_epi64(low, shift), _mm512_sll_epi64(high, back));
  // Bytes in reverse order within each lane, then bits within each byte
  // through a table of the sixteen four-bit patterns reversed.
  const __m512i byteOrder = _mm512_broadcast_i32x4(_mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7));
  partners = _mm512_shuffle_epi8(partners, byteOrder);
  const __m512i reversedLow = _mm512_broadcast_i32x4(
      _mm_set_epi8(0x0F, 0x07, 0x0B, 0x03, 0x0D, 0x05, 0x09, 0x01, 0x0E, 0x06, 0x0A, 0x02, 0x0C, 0x04, 0x08, 0x00));
  const __m512i reversedHigh = _mm512_slli_epi16(reversedLow, 4);
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  const __m512i lowNibbles = _mm512_and_si512(partners, nibble);
  const __m512i highNibbles = _mm512_and_si512(_mm512_srli_epi16(partners, 4), nibble);
  partners = _mm512_or_si512(_mm512_shuffle_epi8(reversedHigh, lowNibbles), _mm512_shuffle_epi8(reversedLow, highNibbles));
  const __m512i candidates = _mm512_and_si512(own, partners);
  _mm512_storeu_si512(lanes, candidates);
  return _mm512_test_epi64_mask(candidates, candidates);
}

// Example: shift 10, w 2: lane 0 covers entries 128 to 191, and their
// partners' mirror bits 138 to 201, words 2 and 3 moved down by 10.
[[gnu::target("avx512f,avx512bw,popcnt")]] SpreadLanes SpreadBlockWide(const WideSpread& spread, std::size_t w,
                                                                        std::int64_t shift,
                                                                        std::uint64_t (&lanes)[8]) {
  const auto first = static_cast<std::size_t>(static_cast<std::int64_t>(w << 6) + shift);
  const std::size_t k = first >> 6;
  const __m128i moved = _mm_cvtsi64_si128(static_cast<long long>(first & 63));
  const __m128i back = _mm_cvtsi64_si128(static_cast<long long>(64 - (first & 63)));
  const __m512i cold = _mm512_loadu_si512(spread.cold + w);
  const unsigned coldWords = static_cast<unsigned>(__builtin_popcount(_mm512_test_epi64_mask(cold, cold)));
  __m512i pairs = _mm512_and_si512(cold, ShiftedWords(spread.mirrored, k, moved, back));
  if (spread.hotMirrored != nullptr)
    pairs = _mm512_and_si512(pairs, ShiftedWords(spread.hotMirrored, k, moved, back));
  const unsigned candidates = _mm512_test_epi64_mask(pairs, pairs);
  for (std::size_t r = 0; r < spread.rows && _mm512_test_epi64_mask(pairs, pairs) != 0; ++r) {
    const __m512i both = _mm512_and_si512(_mm512_loadu_si512(spread.held[r] + w),
                                          ShiftedWords(spread.heldMirrored[r], k, moved, back));
    pairs = _mm512_andnot_si512(both, pairs);
  }
  _mm512_storeu_si512(lanes, pairs);
  return SpreadLanes{candidates, _mm512_test_epi64_mask(pairs, pairs), coldWords,
                     static_cast<unsigned>(__builtin_popcount(candidates))};
}

#else

bool WidePassAvailable() { return false; }

SpreadLanes SpreadBlockWide(const WideSpread&, std::size_t, std::int64_t, std::uint64_t (&)[8]) {
  return SpreadLanes{0, 0, 0, 0};
}

unsigned PairCandidatesWide(const std::uint64_t*, std::size_t, std::int64_t, std::uint64_t (&)[8]) { return 0; }

ScanHit ScanBlockWide(const WideScan&, std::size_t, std::uint64_t) { return ScanHit{-1, true}; }

std::size_t DecidePartWide(const WidePass&, std::size_t from, std::size_t, WordHits*, std::size_t&,
                           std::uint64_t&) {
  return from;
}

#endif

}  // namespace targetsum
