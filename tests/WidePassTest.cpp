// The part rule's 512-bit pass against an entry-by-entry model of what it
// decides, on random tables, with counts as bytes and as 16-bit numbers. Whole searches seldom depend on a single
// word's heat or on the entries it leaves for the completion rule, so the
// pass is checked here word by word; the search's campaigns compare it
// with the portable pass on whole outputs.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "search/WidePass.h"

namespace targetsum {
namespace {

constexpr std::size_t kBlock = 8;
constexpr std::uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Au;

template <class Words>
bool Bit(const Words& words, std::size_t k) { return ((words[k >> 6] >> (k & 63)) & 1) != 0; }

struct Table {
  std::vector<std::uint64_t> filled, filledWords, hot;
  std::vector<std::uint8_t> counts;
  std::vector<std::uint16_t> wideCounts;  // other counts, for lists of hundreds of records and more
  std::vector<AlignedVector<std::uint64_t>> rows;
};

// A table of `words` words over entries below `reach`, with stretches of
// empty words, counts near the byte limit, and some hundred-record lists.
Table Draw(std::mt19937& random, std::size_t words, std::int64_t reach) {
  Table t;
  t.filled.assign(words, 0);
  t.hot.assign(words, 0);
  t.counts.assign(words * 64 + 64, 0);
  t.wideCounts.assign(words * 64 + 64, 0);
  const unsigned density = 1 + random() % 8;  // in eighths
  const std::size_t gapFrom = random() % words;
  const std::size_t gapTo = gapFrom + random() % 40;
  for (std::int64_t a = 0; a < reach; ++a) {
    const auto w = static_cast<std::size_t>(a >> 6);
    if (w >= gapFrom && w < gapTo) continue;
    if (random() % 8 < density) {
      t.filled[w] |= std::uint64_t{1} << (a & 63);
      t.counts[static_cast<std::size_t>(a)] =
          static_cast<std::uint8_t>(random() % 4 == 0 ? 240 + random() % 15 : 1 + random() % 12);
      t.wideCounts[static_cast<std::size_t>(a)] =
          static_cast<std::uint16_t>(random() % 8 == 0 ? 65000 + random() % 535 : 1 + random() % 500);
    }
  }
  for (std::int64_t s = 0; s < reach + 2; ++s)
    if (random() % 16 == 0) t.hot[static_cast<std::size_t>(s >> 6)] |= std::uint64_t{1} << (s & 63);
  t.filledWords.assign((words + 63) / 64, 0);
  for (std::size_t w = 0; w < words; ++w)
    if (t.filled[w] != 0) t.filledWords[w >> 6] |= std::uint64_t{1} << (w & 63);
  t.rows.resize(random() % 3 == 0 ? 33 + random() % 20 : 1 + random() % 10);
  for (AlignedVector<std::uint64_t>& row : t.rows) {
    row.assign(words, 0);
    for (std::size_t w = 0; w < words; ++w) row[w] = t.filled[w] & random() & random() & random();
  }
  return t;
}

struct Outcome {
  std::size_t stop = 0;
  std::vector<WordHits> hits;
  std::uint64_t tested = 0;
  std::vector<std::uint64_t> missing;
};

// What the part rule decides for own entry a joined with part x: active
// when a is filled and holds none of the rows' records; direct when the
// entry a + x + 1 is empty or holds more records than a and the list
// together; heating when active, not direct, and calling a hot loop from
// a cold one.
Outcome Model(const Table& t, bool wideCounts, std::int64_t x, std::uint32_t partCount, std::size_t from,
              std::size_t end) {
  const auto count = [&](std::size_t a) { return wideCounts ? unsigned{t.wideCounts[a]} : unsigned{t.counts[a]}; };
  Outcome o;
  o.missing.assign(t.filled.size(), kUntouched);
  const auto next = [&](std::size_t w) {
    return NextSetWord(t.filledWords.data(), t.filledWords.size(), t.filled.size(), w) & ~(kBlock - 1);
  };
  for (; from + kBlock <= end; from = next(from + kBlock)) {
    for (std::size_t w = from; w < from + kBlock; ++w) {
      std::uint64_t active = 0, direct = 0, heat = 0;
      for (unsigned i = 0; i < 64; ++i) {
        const std::size_t a = (w << 6) + i;
        bool held = false;
        for (const AlignedVector<std::uint64_t>& row : t.rows) held = held || Bit(row, a);
        if (!Bit(t.filled, a) || held) continue;
        active |= std::uint64_t{1} << i;
        const std::size_t into = a + static_cast<std::size_t>(x) + 1;
        const bool stores = !Bit(t.filled, into) || count(into) > count(a) + partCount;
        if (stores)
          direct |= std::uint64_t{1} << i;
        else if (Bit(t.hot, into + 1) && !Bit(t.hot, a + 1))
          heat |= std::uint64_t{1} << i;
      }
      o.missing[w] = active;
      if (active != 0) ++o.tested;
      if ((direct | heat) != 0) o.hits.push_back(WordHits{w, direct, heat});
    }
  }
  o.stop = from;
  return o;
}

TEST(WidePassTest, DecidesEveryWordAsTheModel) {
  if (!WidePassAvailable()) GTEST_SKIP() << "this processor has no 512-bit vectors";
  std::mt19937 random(20261218);
  for (int round = 0; round < 300; ++round) {
    const std::size_t words = 24 + random() % 80;
    const auto reach = static_cast<std::int64_t>((words - 3) * 64 - random() % 64);
    const Table t = Draw(random, words, reach);
    // Parts on word edges and beside them as well as anywhere.
    const std::int64_t x = round % 3 == 0 ? static_cast<std::int64_t>(64 * (random() % 4)) - 1 + random() % 3
                                          : static_cast<std::int64_t>(random() % static_cast<unsigned>(reach - 600));
    const std::int64_t lastOwn = reach - std::max<std::int64_t>(x, 0) - 2;
    const std::size_t end = static_cast<std::size_t>(lastOwn + 1) >> 6;
    const bool wideCounts = round % 2 == 1;
    const std::uint32_t partCount = wideCounts           ? (random() % 4 == 0 ? 65000 + random() % 535 : 1 + random() % 300)
                                    : random() % 4 == 0 ? 240 + random() % 15
                                                        : 1 + random() % 20;
    const std::size_t from = (random() % (end / 2 + 1)) & ~(kBlock - 1);
    SCOPED_TRACE("round " + std::to_string(round) + ", x " + std::to_string(x));

    std::vector<const std::uint64_t*> rows;
    for (const AlignedVector<std::uint64_t>& row : t.rows) rows.push_back(row.data());
    Outcome got;
    got.missing.assign(words, kUntouched);
    got.hits.resize(words);
    WidePass pass;
    pass.filled = t.filled.data();
    pass.filledWords = t.filledWords.data();
    pass.filledWordsSize = t.filledWords.size();
    pass.filledSize = t.filled.size();
    pass.hot = t.hot.data();
    pass.counts = t.counts.data();
    pass.wideCounts = wideCounts ? t.wideCounts.data() : nullptr;
    pass.rows = rows.data();
    pass.rowCount = rows.size();
    pass.longList = rows.size() > 32;
    // (Where a block stops reading rows changes nothing it decides.)
    pass.stopEarly = pass.longList || random() % 2 == 0;
    pass.x = std::max<std::int64_t>(x, 0);
    pass.partCount = partCount;
    pass.missing = got.missing.data();
    std::size_t hits = 0;
    got.stop = DecidePartWide(pass, from, end, got.hits.data(), hits, got.tested);
    got.hits.resize(hits);

    const Outcome want = Model(t, wideCounts, pass.x, partCount, from, end);
    EXPECT_EQ(got.stop, want.stop);
    EXPECT_EQ(got.tested, want.tested);
    EXPECT_EQ(got.missing, want.missing);
    ASSERT_EQ(got.hits.size(), want.hits.size());
    for (std::size_t k = 0; k < hits; ++k) {
      EXPECT_EQ(got.hits[k].word, want.hits[k].word);
      EXPECT_EQ(got.hits[k].first, want.hits[k].first) << "word " << want.hits[k].word;
      EXPECT_EQ(got.hits[k].second, want.hits[k].second) << "word " << want.hits[k].word;
    }
    if (HasFailure()) return;
  }
}

// A run's scan over one block of 512 parts: the first filled part into a
// hot loop that holds none of the own entry's records, against a scan of
// the parts one by one, by the records' rows and by each entry's set.
TEST(WidePassTest, ScansABlockAsTheModel) {
  if (!WidePassAvailable()) GTEST_SKIP() << "this processor has no 512-bit vectors";
  std::mt19937 random(1218);
  int found = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::size_t words = 40;
    const Table t = Draw(random, words, static_cast<std::int64_t>(words - 3) * 64);
    // Hot loops sparse enough that many blocks find nothing or call none.
    std::vector<std::uint64_t> hot(words, 0);
    const unsigned rarity = 1 + random() % 2000;
    for (std::size_t s = 0; s < (words - 1) * 64; ++s)
      if (random() % rarity == 0) hot[s >> 6] |= std::uint64_t{1} << (s & 63);
    const std::size_t w = random() % 8;
    const std::int64_t offset = 1 + static_cast<std::int64_t>(random() % 1200);
    const std::uint64_t firstMask = random() % 2 == 0 ? ~std::uint64_t{0} : ~std::uint64_t{0} << (random() % 64);
    std::vector<Seq> own(random() % 12);
    for (Seq& seq : own) seq = static_cast<Seq>(random() % t.rows.size());

    int want = -1;
    bool anyHot = false;
    for (int i = 0; i < 512; ++i) {
      const std::size_t p = (w << 6) + static_cast<std::size_t>(i);
      const bool calls = Bit(hot, p + static_cast<std::size_t>(offset));
      anyHot = anyHot || calls;
      if (want >= 0 || !calls || !Bit(t.filled, p) || (i < 64 && ((firstMask >> i) & 1) == 0)) continue;
      bool held = false;
      for (Seq seq : own) held = held || Bit(t.rows[static_cast<std::size_t>(seq)], p);
      if (!held) want = i;
    }
    WideScan scan;
    scan.hot = hot.data();
    scan.filled = t.filled.data();
    scan.holders = t.rows.data();
    scan.ownSeqs = own.data();
    scan.ownCount = own.size();
    scan.offset = offset;
    // Every other round by each entry's records as a set of two words
    // instead (record r at bit 37 r mod 128, so both words are used).
    std::vector<std::uint64_t> sets;
    std::vector<std::uint64_t> ownSet;
    if (round % 2 == 1) {
      constexpr std::size_t kSetWords = 2;
      const auto place = [](std::size_t r) { return (r * 37) % 128; };
      sets.assign(words * 64 * kSetWords, 0);
      ownSet.assign(kSetWords, 0);
      for (std::size_t r = 0; r < t.rows.size(); ++r)
        for (std::size_t p = 0; p < words * 64; ++p)
          if (Bit(t.rows[r], p)) sets[p * kSetWords + place(r) / 64] |= std::uint64_t{1} << (place(r) % 64);
      for (Seq seq : own) {
        const std::size_t r = place(static_cast<std::size_t>(seq));
        ownSet[r / 64] |= std::uint64_t{1} << (r % 64);
      }
      scan.sets = sets.data();
      scan.setWords = kSetWords;
      scan.ownSet = ownSet.data();
    }
    const ScanHit hit = ScanBlockWide(scan, w, firstMask);
    ASSERT_EQ(hit.part, want) << "round " << round;
    if (want < 0) {
      ASSERT_EQ(hit.anyHot, anyHot) << "round " << round;
    }
    found += want >= 0 ? 1 : 0;
  }
  EXPECT_GT(found, 100);  // the draws reach both outcomes
  EXPECT_LT(found, 1900);
}

// The completion rule's candidates, eight words at once: entries a and
// pairSum - a both missing the stored list.
TEST(WidePassTest, PairsCandidatesAsTheModel) {
  if (!WidePassAvailable()) GTEST_SKIP() << "this processor has no 512-bit vectors";
  std::mt19937 random(31);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t words = 30;
    std::vector<std::uint64_t> missing(words);
    for (std::uint64_t& word : missing) word = random() % 5 == 0 ? 0 : (std::uint64_t{random()} << 32 | random()) & random();
    const auto w = static_cast<std::size_t>(random() % 4);
    // (Now and then a block without any entry to pair.)
    if (round % 8 == 0) std::fill(missing.begin() + static_cast<std::ptrdiff_t>(w), missing.begin() + static_cast<std::ptrdiff_t>(w + 8), 0);
    // The block lies at or below the half: pairSum at least 64 (w + 8) * 2 - 2.
    const auto least = static_cast<std::int64_t>(128 * (w + 8) - 2);
    const std::int64_t pairSum = least + static_cast<std::int64_t>(random() % static_cast<unsigned>(64 * (words - 1) - least));
    std::uint64_t lanes[8];
    const unsigned got = PairCandidatesWide(missing.data(), w, pairSum, lanes);
    unsigned want = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      std::uint64_t expected = 0;
      for (unsigned j = 0; j < 64; ++j) {
        const std::size_t a = ((w + i) << 6) + j;
        if (Bit(missing, a) && Bit(missing, static_cast<std::size_t>(pairSum) - a)) expected |= std::uint64_t{1} << j;
      }
      ASSERT_EQ(lanes[i], expected) << "round " << round << " lane " << i << " pairSum " << pairSum;
      if (expected != 0) want |= 1u << i;
    }
    ASSERT_EQ(got, want) << "round " << round;
  }
}

// Spreading heat, eight words of callers at once: entry x cold, its
// partner pairSum - x filled (and hot) and sharing none of the rows'
// records with it.
TEST(WidePassTest, SpreadsABlockAsTheModel) {
  if (!WidePassAvailable()) GTEST_SKIP() << "this processor has no 512-bit vectors";
  std::mt19937 random(1219);
  int leftSome = 0;
  for (int round = 0; round < 2000; ++round) {
    const std::size_t words = 40;
    const auto reach = static_cast<std::int64_t>(words - 3) * 64;
    const Table t = Draw(random, words, reach);
    const auto mirror = [&](const auto& bits) {
      std::vector<std::uint64_t> mirrored(words, 0);
      for (std::int64_t i = 0; i < reach; ++i)
        if (Bit(bits, static_cast<std::size_t>(reach - 1 - i))) mirrored[static_cast<std::size_t>(i >> 6)] |= std::uint64_t{1} << (i & 63);
      return mirrored;
    };
    // Bit k: loop k + 1 hot, so that the mirror of loop reach - i is bit i.
    std::vector<std::uint64_t> hotByEntry(words, 0);
    std::vector<std::uint64_t> cold(words, 0);
    for (std::int64_t k = 0; k < reach; ++k) {
      const auto at = static_cast<std::size_t>(k);
      if (Bit(t.hot, at + 1)) hotByEntry[at >> 6] |= std::uint64_t{1} << (k & 63);
      else if (Bit(t.filled, at)) cold[at >> 6] |= std::uint64_t{1} << (k & 63);
    }
    const std::vector<std::uint64_t> mirrored = mirror(t.filled);
    const std::vector<std::uint64_t> hotMirrored = mirror(hotByEntry);
    std::vector<std::vector<std::uint64_t>> rowMirrors;
    for (const AlignedVector<std::uint64_t>& row : t.rows) rowMirrors.push_back(mirror(row));
    std::vector<const std::uint64_t*> held, heldMirrored;
    const std::size_t rows = random() % (t.rows.size() + 1);
    for (std::size_t r = 0; r < rows; ++r) {
      held.push_back(t.rows[r].data());
      heldMirrored.push_back(rowMirrors[r].data());
    }
    const bool partnerHot = random() % 2 == 0;
    const auto w = static_cast<std::size_t>(random() % 20);
    // The block's callers lie at or below pairSum, and pairSum below the reach.
    const auto least = static_cast<std::int64_t>(64 * (w + 8) - 1);
    const std::int64_t pairSum = least + static_cast<std::int64_t>(random() % static_cast<unsigned>(reach - least));
    const std::int64_t shift = reach - 1 - pairSum;

    WideSpread spread;
    spread.cold = cold.data();
    spread.mirrored = mirrored.data();
    spread.hotMirrored = partnerHot ? hotMirrored.data() : nullptr;
    spread.held = held.data();
    spread.heldMirrored = heldMirrored.data();
    spread.rows = rows;
    std::uint64_t lanes[8];
    const SpreadLanes got = SpreadBlockWide(spread, w, shift, lanes);
    unsigned candidates = 0, left = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      std::uint64_t before = 0, after = 0;
      for (unsigned j = 0; j < 64; ++j) {
        const std::size_t x = ((w + i) << 6) + j;
        const auto partner = static_cast<std::size_t>(pairSum) - x;
        if (!Bit(cold, x) || !Bit(t.filled, partner) || (partnerHot && !Bit(hotByEntry, partner))) continue;
        before |= std::uint64_t{1} << j;
        bool shared = false;
        for (std::size_t r = 0; r < rows; ++r) shared = shared || (Bit(t.rows[r], x) && Bit(t.rows[r], partner));
        if (!shared) after |= std::uint64_t{1} << j;
      }
      ASSERT_EQ(lanes[i], after) << "round " << round << " lane " << i;
      if (before != 0) candidates |= 1u << i;
      if (after != 0) left |= 1u << i;
    }
    ASSERT_EQ(got.candidates, candidates) << "round " << round;
    ASSERT_EQ(got.left, left) << "round " << round;
    leftSome += (left & 0x80u) != 0 ? 1 : 0;
  }
  EXPECT_GT(leftSome, 100);  // the last lane keeps pairs in many rounds
}

}  // namespace
}  // namespace targetsum
