#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>

#include "tests/SearchSides.h"
#include "reference/QuietLoopSearch.h"
#include "search/WidePass.h"

namespace targetsum {
namespace {

using testing_support::DataLines;

constexpr std::uint64_t kReferenceCallLimit = 20000;

// Every path of the product search on small inputs: {hot loops, quiet loops}
// x {dense, sparse} signatures x {exact, stamped} disjointness.
struct Paths {
  const char* name;
  CombinationSearch::Tuning tuning;
};
const std::vector<Paths>& AllPaths() {
  static const std::vector<Paths> paths = {
      {"hot loops, dense exact", {.hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"hot loops, dense exact, every store through the disjoint index",
       {.hotLoopsFromReach = 0, .quietUpToRecords = 0, .disjointIndex = HotLoops::IndexUse::kAlways}},
      {"hot loops, sparse exact", {.denseEntries = 0, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"hot loops, dense stamped", {.exactRecords = 3, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"hot loops, sparse stamped", {.denseEntries = 0, .exactRecords = 3, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"hot loops, half dense, stamped",
       {.denseEntries = 7, .exactRecords = 2, .hotLoopsFromReach = 0, .quietUpToRecords = 0}},
      {"hot loops, every pass shared by three helpers",
       {.hotLoopsFromReach = 0,
        .quietUpToRecords = 0,
        .helpers = 3,
        .parallelFromWords = 2,
        .shareFromNanoseconds = 0,
        .disjointIndex = HotLoops::IndexUse::kNever}},
      {"hot loops, every store through the disjoint index, shared by three helpers",
       {.hotLoopsFromReach = 0,
        .quietUpToRecords = 0,
        .helpers = 3,
        .parallelFromWords = 2,
        .shareFromNanoseconds = 0,
        .disjointIndex = HotLoops::IndexUse::kAlways}},
      {"hot loops, passes shared by two helpers once one has been timed alone, and timed again now and then",
       {.hotLoopsFromReach = 0, .quietUpToRecords = 0, .helpers = 2, .parallelFromWords = 2, .shareFromNanoseconds = 1}},
      {"quiet loops, dense exact", {.hotLoops = false}},
      {"quiet loops, sparse stamped", {.denseEntries = 0, .exactRecords = 3, .hotLoops = false}},
      {"quiet loops, half dense", {.denseEntries = 7, .exactRecords = 2, .hotLoops = false}},
  };
  return paths;
}

// The reference model beside the product search on each path, each object
// kept for a sequence of searches.
struct Group {
  explicit Group(bool allPaths = true) {
    for (const Paths& paths : AllPaths()) {
      fast.push_back(std::make_unique<testing_support::FastSide>(paths.tuning));
      if (!allPaths) break;
    }
  }
  testing_support::ReferenceSide reference;
  std::vector<std::unique_ptr<testing_support::FastSide>> fast;
};

// Runs one search on all and compares everything observable. Returns false
// when the reference gave up (the case is too slow for it) and was skipped.
bool Agree(Group& group, int target, const std::vector<int>& values, const std::string& label,
           std::uint64_t callLimit = kReferenceCallLimit) {
  SCOPED_TRACE(label);
  const VectorLineList data = DataLines(values);
  VectorLineList referenceTrace;
  group.reference.search.SetCallLimit(callLimit);
  const bool referenceFound = group.reference.Find(target, data, &referenceTrace);
  if (group.reference.search.Stopped()) return false;
  for (std::size_t path = 0; path < group.fast.size(); ++path) {
    SCOPED_TRACE(AllPaths()[path].name);
    testing_support::FastSide& fast = *group.fast[path];
    VectorLineList fastTrace;
    const bool fastFound = fast.Find(target, data, &fastTrace);
    EXPECT_EQ(fastFound, referenceFound);
    EXPECT_EQ(fast.Result(), group.reference.Result());
    EXPECT_EQ(fastTrace.lines(), referenceTrace.lines());
    EXPECT_EQ(fast.Length(), group.reference.Length());
    for (std::int64_t k = 0; k < group.reference.Length(); ++k)
      EXPECT_EQ(fast.Entry(k), group.reference.Entry(k)) << "entry " << k;
  }
  return true;
}

// Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on
// "literal" + std::string.
std::string Describe(int target, const std::vector<int>& values) {
  std::string text = "target ";
  text += std::to_string(target);
  text += " data";
  for (int value : values) {
    text += ' ';
    text += std::to_string(value);
  }
  return text;
}

// Shapes of input that exercise different parts of the procedure.
std::vector<int> RandomValues(std::mt19937& random, int shape, int& target) {
  std::uniform_int_distribution<int> count(1, shape % 5 == 4 ? 16 : 9);
  std::vector<int> values(static_cast<std::size_t>(count(random)));
  switch (shape % 4) {
    case 0:  // small values with many duplicates
      for (int& value : values) value = 1 + static_cast<int>(random() % 4);
      break;
    case 1:  // values around and above the target
      for (int& value : values) value = 1 + static_cast<int>(random() % 30);
      break;
    case 2:  // a permutation of 1..n
      std::iota(values.begin(), values.end(), 1);
      std::shuffle(values.begin(), values.end(), random);
      break;
    default:  // wide values
      for (int& value : values) value = 1 + static_cast<int>(random() % 60);
      break;
  }
  const int total = std::accumulate(values.begin(), values.end(), 0);
  switch (random() % 3) {
    case 0: target = 3 + static_cast<int>(random() % 25); break;
    case 1: target = std::max(3, total + 1); break;  // no subset reaches it
    default: target = std::max(3, total - static_cast<int>(random() % 5)); break;
  }
  return values;
}

TEST(DifferentialTest, KnownHardCasesAgree) {
  const std::vector<std::pair<int, std::vector<int>>> cases = {
      {29, {1, 2, 3, 4, 5, 6, 7}},
      {36, {1, 2, 3, 4, 5, 6, 7, 8}},
      {28, {7, 6, 5, 4, 3, 2, 1}},
      {12, {1, 1, 2, 2, 3, 3, 4, 4}},
  };
  for (const auto& [target, values] : cases) {
    Group group;
    EXPECT_TRUE(Agree(group, target, values, Describe(target, values), 0));
  }
}

// The test of the tests: with any rule of the hot-loop method switched off,
// the comparison above finds a difference; the rules that only save time
// change nothing.
int MismatchesWithout(const std::function<void(CombinationSearch&)>& mutate, bool stopAtFirst) {
  std::mt19937 random(1234);
  int mismatches = 0;
  for (int round = 0; round < 1000; ++round) {
    int target = 0;
    const std::vector<int> values = RandomValues(random, round, target);
    const VectorLineList data = DataLines(values);
    testing_support::ReferenceSide reference;
    reference.search.SetCallLimit(kReferenceCallLimit);
    VectorLineList referenceTrace;
    const bool found = reference.Find(target, data, &referenceTrace);
    if (reference.search.Stopped()) continue;
    CombinationSearch fast;
    mutate(fast);
    fast.SetChecking(false);
    VectorLineList fastTrace;
    const bool fastFound = fast.FindCombination(target, data, &fastTrace) == SearchOutcome::kFound;
    if (fastFound != found || fast.ResultSeqs() != reference.Result() || fastTrace.lines() != referenceTrace.lines()) {
      ++mismatches;
      if (stopAtFirst) break;
    }
  }
  return mismatches;
}

int MismatchesWithout(const HotLoops::Rules& rules, bool stopAtFirst,
                      HotLoops::IndexUse index = HotLoops::IndexUse::kByCost) {
  return MismatchesWithout(
      [&rules, index](CombinationSearch& fast) {
        fast.SetTuning({.hotLoopsFromReach = 0, .quietUpToRecords = 0, .disjointIndex = index});
        fast.SetHotLoopRules(rules);
      },
      stopAtFirst);
}

TEST(DifferentialTest, EachHotLoopRuleLeftOutIsCaught) {
  struct Mutation {
    const char* name;
    bool HotLoops::Rules::*rule;
  };
  const std::vector<Mutation> mutations = {
      {"a store makes the loop of its own entry hot with its direct parts queued", &HotLoops::Rules::own},
      {"a store queues the iterations that see it as a part", &HotLoops::Rules::part},
      {"a loop that turns hot heats the loops that call it", &HotLoops::Rules::spread},
  };
  // Both ways of finding a store's entries apply the rules.
  for (const HotLoops::IndexUse index : {HotLoops::IndexUse::kNever, HotLoops::IndexUse::kAlways}) {
    SCOPED_TRACE(index == HotLoops::IndexUse::kAlways ? "through the disjoint index" : "by passes over the words");
    for (const Mutation& mutation : mutations) {
      SCOPED_TRACE(mutation.name);
      HotLoops::Rules rules;
      rules.*mutation.rule = false;
      EXPECT_GT(MismatchesWithout(rules, true, index), 0) << "no case notices the rule missing";
    }
  }
  // Not listed: the rule that a store queues the pairs it would now
  // complete. No seeded case notices it missing (the call that stores
  // usually completes itself first); HotLoopsTest shows it on a hand-made
  // table. Nor the end of a run keeping its loop hot for a loop heated
  // since the run began (HotLoops::EndRun's heat log): with that look
  // left out, neither these cases, the campaigns, the checking mode nor
  // 4,000 drawn inputs of bench/CompareTraces.py show a difference; on
  // the one input found (among a few thousand of 9 to 16 records) where
  // the look keeps a loop hot, the heat it keeps changes nothing.
}

TEST(DifferentialTest, LeavingHotLoopsHotChangesNoOutput) {
  EXPECT_EQ(MismatchesWithout(HotLoops::Rules{.cool = false}, false), 0);
}

// ---- Medium inputs against the quiet-loop search -------------------------

// Keeps a hash of the trace instead of its text.
class HashingSink final : public LineSink {
 public:
  void Add(std::string_view text) override {
    for (char c : text) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * 1099511628211u;
    hash_ = (hash_ ^ '\n') * 1099511628211u;
    ++lines_;
  }
  void Clear() override { *this = HashingSink(); }
  [[nodiscard]] bool RetainsText() const override { return false; }
  [[nodiscard]] bool Same(const HashingSink& other) const { return hash_ == other.hash_ && lines_ == other.lines_; }
  [[nodiscard]] std::uint64_t lines() const { return lines_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
  std::uint64_t lines_ = 0;
};

// 8 to 16 records of several shapes, and a target that is the sum of a
// random half, one more than the total, or anything in between. (The
// quiet-loop search takes minutes on 20 records that no subset matches.)
std::vector<int> MediumValues(std::mt19937& random, int round, int& target) {
  std::vector<int> values(8 + random() % 9);
  const int high = std::vector<int>{12, 60, 250, 1000}[static_cast<std::size_t>(round % 4)];
  for (int& value : values) value = 1 + static_cast<int>(random() % static_cast<unsigned>(high));
  const int total = std::accumulate(values.begin(), values.end(), 0);
  switch (random() % 4) {
    case 0: {
      std::vector<int> half = values;
      std::shuffle(half.begin(), half.end(), random);
      target = std::max(3, std::accumulate(half.begin(), half.begin() + static_cast<std::ptrdiff_t>(half.size() / 2), 0));
      break;
    }
    case 1: target = total + 1; break;
    case 2: target = 3 + static_cast<int>(random() % static_cast<unsigned>(total)); break;
    default: target = std::max(3, high / 2 + static_cast<int>(random() % static_cast<unsigned>(high))); break;
  }
  target = std::min(target, 2000);  // keeps the traces affordable
  return values;
}

// The product search on the default path, with every threshold low, with
// signatures that repeat past 12 (and the portable words where the
// processor has wider ones) and past 2 records, with every pass
// shared by two helpers, and with every store through the disjoint index,
// against the quiet-loop search, each keeping its object.
struct MediumGroup {
  MediumGroup() {
    for (int i = 0; i < 2; ++i) {
      fast.push_back(std::make_unique<CombinationSearch>());
      fast.back()->SetChecking(false);  // the outputs are compared; checks per record cost too much here
    }
    fast[1]->SetTuning({.denseEntries = 100, .exactRecords = 5, .hotLoopsFromReach = 0, .quietUpToRecords = 0});
    for (const CombinationSearch::Tuning& hot :
         {CombinationSearch::Tuning{.exactRecords = 12, .wideWords = false},
          CombinationSearch::Tuning{.denseEntries = 20, .exactRecords = 2, .hotLoopsFromReach = 0, .quietUpToRecords = 0},
          CombinationSearch::Tuning{.hotLoopsFromReach = 0,
                                    .quietUpToRecords = 0,
                                    .helpers = 2,
                                    .parallelFromWords = 2,
                                    .shareFromNanoseconds = 0,
                                    .disjointIndex = HotLoops::IndexUse::kNever},
          CombinationSearch::Tuning{.disjointIndex = HotLoops::IndexUse::kAlways}}) {
      fast.push_back(std::make_unique<CombinationSearch>());
      fast.back()->SetChecking(false);
      fast.back()->SetTuning(hot);
    }
  }
  reference::QuietLoopSearch quiet;
  std::vector<std::unique_ptr<CombinationSearch>> fast;
};

// Returns false when the quiet-loop search gave up (too slow for a test).
bool AgreeMedium(MediumGroup& group, int target, const std::vector<int>& values, const std::string& label) {
  SCOPED_TRACE(label);
  const VectorLineList data = DataLines(values);
  HashingSink quietTrace;
  group.quiet.SetCallLimit(300000);
  const bool found = group.quiet.FindCombination(target, data, &quietTrace);
  if (group.quiet.Stopped()) return false;
  for (const std::unique_ptr<CombinationSearch>& searchPointer : group.fast) {
    CombinationSearch& fast = *searchPointer;
    HashingSink fastTrace;
    EXPECT_EQ(fast.FindCombination(target, data, &fastTrace) == SearchOutcome::kFound, found);
    EXPECT_EQ(fast.ResultSeqs(), group.quiet.ResultSeqs());
    EXPECT_EQ(fastTrace.lines(), quietTrace.lines());
    EXPECT_TRUE(fastTrace.Same(quietTrace)) << "the traces differ";
    EXPECT_EQ(fast.Table().Length(), group.quiet.Table().Length());
    if (fast.Table().Length() != group.quiet.Table().Length()) return true;
    for (std::int64_t k = 0; k < fast.Table().Length(); ++k)
      EXPECT_EQ(fast.Table().List(k), group.quiet.Table().List(k)) << "entry " << k;
  }
  return true;
}

// ---- Campaigns ------------------------------------------------------------

// The judge of one object's searches: the product search beside a model.
class Judge {
 public:
  virtual ~Judge() = default;
  // Compares one search; false when the model gave up (too slow for it).
  virtual bool Agree(int target, const std::vector<int>& values, const std::string& label) = 0;
};

class AgainstTheReference final : public Judge {
 public:
  explicit AgainstTheReference(bool allPaths) : group_(allPaths) {}
  bool Agree(int target, const std::vector<int>& values, const std::string& label) override {
    return targetsum::Agree(group_, target, values, label);
  }

 private:
  Group group_;
};

class AgainstQuietLoops final : public Judge {
 public:
  bool Agree(int target, const std::vector<int>& values, const std::string& label) override {
    return AgreeMedium(group_, target, values, label);
  }

 private:
  MediumGroup group_;
};

using Draw = std::function<std::vector<int>(std::mt19937&, int round, int& target)>;

// More than 64 records below the target, so that disjointness is no longer
// decided by the signatures alone.
std::vector<int> ManyRecords(std::mt19937& random, int, int& target) {
  std::vector<int> values(70 + random() % 40);
  for (int& value : values) value = 5 + static_cast<int>(random() % 200);
  target = 40 + static_cast<int>(random() % 300);
  return values;
}

// So many records that a list's count may pass 254, where the counts are
// kept bit by bit instead of as bytes.
std::vector<int> HundredsOfRecords(std::mt19937& random, int, int& target) {
  std::vector<int> values(260 + random() % 40);
  for (int& value : values) value = 5 + static_cast<int>(random() % 200);
  target = 300 + static_cast<int>(random() % 2000);
  return values;
}

// Targets of thousands from a dozen and more records, so that spreading
// heat reads whole blocks of eight words of callers (where the signatures
// repeat, as some of the medium group's searches make them).
std::vector<int> ThousandsFromADozen(std::mt19937& random, int round, int& target) {
  std::vector<int> values(9 + random() % 6);
  for (int& value : values) value = 100 + static_cast<int>(random() % 700);
  const int total = std::accumulate(values.begin(), values.end(), 0);
  target = round % 2 == 0 ? total / 2 + static_cast<int>(random() % 200) : total + 1;
  target = std::min(target, 6000);
  return values;
}

// Seeded runs of searches, each run on objects of its own: `searches` says
// how many searches one run makes (a run ends early once the model gives
// up, as the objects' tables then differ in history).
struct Campaign {
  const char* name;
  unsigned seed;
  int runs;
  std::function<int(std::mt19937&)> searches;
  Draw draw;
  std::function<std::unique_ptr<Judge>()> judge;
  int leastCompared;  // searches the model must have finished, at least
};

int Once(std::mt19937&) { return 1; }

// Small values with a few large ones and a large target: most entries stay
// empty, the filled ones lie far apart, and the table is compared after
// every record through the trace, up to targets of 400,000.
std::vector<int> LargeValues(std::mt19937& random, int round, int& target) {
  std::vector<int> values(6 + random() % 6);
  for (int& value : values) value = 1 + static_cast<int>(random() % 40);
  const int large = 1 + static_cast<int>(random() % 3);
  for (int i = 0; i < large; ++i) {
    const auto at = static_cast<std::ptrdiff_t>(random() % (values.size() + 1));
    values.insert(values.begin() + at, 1000 + static_cast<int>(random() % 150000));
  }
  const int total = std::accumulate(values.begin(), values.end(), 0);
  switch (round % 3) {
    case 0: {
      std::vector<int> half = values;
      std::shuffle(half.begin(), half.end(), random);
      target = std::accumulate(half.begin(), half.begin() + static_cast<std::ptrdiff_t>(half.size() / 2), 0);
      break;
    }
    case 1: target = total + 1; break;
    default: target = total - static_cast<int>(random() % 50); break;
  }
  target = std::clamp(target, 3, 400000);
  return values;
}

TEST(DifferentialTest, SeededCampaignsAgreeWithTheModels) {
  const auto reference = [] { return std::make_unique<AgainstTheReference>(true); };
  const std::vector<Campaign> campaigns = {
      {"small inputs, every path", 20261216, 4000, Once, RandomValues, reference, 3001},
      {"sequences of small searches on one object", 42, 300, [](std::mt19937&) { return 6; }, RandomValues,
       reference, 0},
      {"more than 64 records", 99, 60, Once, ManyRecords,
       [] { return std::make_unique<AgainstTheReference>(false); }, 31},
      {"medium inputs against quiet loops", 7031, 400, Once, MediumValues,
       [] { return std::make_unique<AgainstQuietLoops>(); }, 301},
      {"sequences of medium searches on one object", 5, 60,
       [](std::mt19937& random) { return 2 + static_cast<int>(random() % 5); }, MediumValues,
       [] { return std::make_unique<AgainstQuietLoops>(); }, 0},
      {"a few large values among small ones", 2027, 24, Once, LargeValues,
       [] { return std::make_unique<AgainstQuietLoops>(); }, 12},
      {"hundreds of records against quiet loops", 255, 12, Once, HundredsOfRecords,
       [] { return std::make_unique<AgainstQuietLoops>(); }, 6},
      {"targets of thousands against quiet loops", 1219, 40, Once, ThousandsFromADozen,
       [] { return std::make_unique<AgainstQuietLoops>(); }, 20},
  };
  for (const Campaign& campaign : campaigns) {
    SCOPED_TRACE(campaign.name);
    std::mt19937 random(campaign.seed);
    int compared = 0;
    for (int run = 0; run < campaign.runs; ++run) {
      const std::unique_ptr<Judge> judge = campaign.judge();
      const int searches = campaign.searches(random);
      for (int step = 0; step < searches; ++step) {
        int target = 0;
        const std::vector<int> values = campaign.draw(random, run + step, target);
        const std::string label = "run " + std::to_string(run) + " search " + std::to_string(step) + ": " +
                                  Describe(target, values);
        if (!judge->Agree(target, values, label)) break;
        ++compared;
        if (HasFailure()) return;
      }
    }
    EXPECT_GE(compared, campaign.leastCompared);
  }
}
// The 512-bit words make exactly the portable words' decisions, so the
// searches make the same calls and heat the same loops, which the outputs
// alone seldom show (a missed heat is mostly made good by another). Dozens
// of records and targets of thousands, where spreading heat reads whole
// blocks of callers, with signatures that repeat.
TEST(DifferentialTest, WideWordsDecideAsThePortableWords) {
  if (!WidePassAvailable()) GTEST_SKIP() << "this processor has no 512-bit vectors";
  std::mt19937 random(1220);
  for (int round = 0; round < 60; ++round) {
    int target = 0;
    std::vector<int> values;
    if (round % 2 == 0) {
      values = ThousandsFromADozen(random, round / 2, target);
    } else {
      values.resize(50 + random() % 40);
      for (int& value : values) value = 5 + static_cast<int>(random() % 150);
      target = 1500 + static_cast<int>(random() % 3500);
    }
    SCOPED_TRACE(Describe(target, values));
    const VectorLineList data = DataLines(values);
    SearchStats stats[2];
    SeqList results[2];
    for (int wide = 0; wide < 2; ++wide) {
      CombinationSearch search;
      search.SetTuning(
          {.exactRecords = round % 4 < 2 ? 2 : 48, .hotLoopsFromReach = 0, .quietUpToRecords = 0, .wideWords = wide == 1});
      (void)search.FindCombination(target, data, nullptr);
      stats[wide] = search.Stats();
      results[wide] = search.ResultSeqs();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(stats[0].calls, stats[1].calls);
    EXPECT_EQ(stats[0].stores, stats[1].stores);
    EXPECT_EQ(stats[0].hot.heated, stats[1].hot.heated);
    EXPECT_EQ(stats[0].hot.pushed, stats[1].hot.pushed);
    if (HasFailure()) return;
  }
}

// A search cancelled at a seeded point, then another search on the same
// object: the second gives what a fresh object gives.
TEST(DifferentialTest, SearchAfterACancelAtASeededPointIsAsOnAFreshObject) {
  std::mt19937 random(3);
  int cancelled = 0;
  for (int round = 0; round < 120; ++round) {
    int target = 0;
    const std::vector<int> first = MediumValues(random, round, target);
    CombinationSearch search;
    search.SetChecking(true);
    testing_support::StopAfter control(1 + static_cast<int>(random() % 3));  // the search asks only a few times
    HashingSink ignored;
    if (search.FindCombination(target, DataLines(first), &ignored, &control) == SearchOutcome::kCancelled)
      ++cancelled;
    int secondTarget = 0;
    const std::vector<int> second = MediumValues(random, round + 1, secondTarget);
    SCOPED_TRACE(Describe(target, first) + " then " + Describe(secondTarget, second));
    CombinationSearch fresh;
    HashingSink afterCancel;
    HashingSink fromFresh;
    const SearchOutcome outcome = search.FindCombination(secondTarget, DataLines(second), &afterCancel);
    EXPECT_EQ(outcome, fresh.FindCombination(secondTarget, DataLines(second), &fromFresh));
    EXPECT_EQ(search.ResultSeqs(), fresh.ResultSeqs());
    EXPECT_TRUE(afterCancel.Same(fromFresh));
    if (HasFailure()) return;
  }
  EXPECT_GT(cancelled, 30);
}

}  // namespace
}  // namespace targetsum
