// The complete search against brute force over every subset, on up to 14
// amounts with any signs, tolerance, method and options.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

#include "complete/CompleteSearch.h"
#include "fuzz/FuzzBytes.h"

namespace {

using namespace targetsum;
using fuzzing::Bytes;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "differential fuzz: %s\n", what);
  std::abort();
}

std::vector<int> Indices(std::uint32_t mask) {
  std::vector<int> set;
  for (int i = 0; i < 32; ++i)
    if ((mask >> i & 1) != 0) set.push_back(i);
  return set;
}

// True when `a` comes before `b` under the fewest rule: fewer records, then
// the earlier last record, then the earlier last but one, and so on.
bool FewerFirst(const std::vector<int>& a, const std::vector<int>& b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return std::lexicographical_compare(a.rbegin(), a.rend(), b.rbegin(), b.rend());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  SubsetProblem problem;
  const std::uint32_t shape = bytes.Next(2);
  const int records = static_cast<int>(shape % 15);
  // Large amounts now and then, but never under a forced table, whose
  // size follows the range and would make each run slow.
  const bool forcedTable = (shape >> 8) % 4 == 1;
  const std::int64_t range = (shape >> 4) % 4 == 0 && !forcedTable ? 30000 : 60;
  for (int i = 0; i < records; ++i) problem.values.push_back(bytes.Signed(range));
  problem.target = bytes.Signed(range * 3);
  problem.tolerance = (shape >> 6) % 3 == 0 ? 0 : std::abs(bytes.Signed(range / 2));

  CompleteOptions options;
  const std::uint32_t settings = bytes.Next(2);
  options.all = (settings & 1) != 0;
  options.limit = 1 + (settings >> 1) % 20;
  options.countCap = options.limit + (settings >> 6) % 40;
  if ((settings >> 12) % 4 == 1) options.stepLimit = 1 + bytes.Next(2);
  switch ((shape >> 8) % 4) {
    case 1: options.method = SearchMethod::kSumTable; break;
    case 2: options.method = SearchMethod::kMeetInTheMiddle; break;
    case 3: options.method = SearchMethod::kBranchAndBound; break;
    default: break;
  }

  CompleteResult result;
  try {
    result = FindCombinations(problem, options);
  } catch (const std::exception&) {
    return 0;  // a forced method refused the problem's size, as documented
  }

  // Every combination's bit mask (record i is bit i), in the listing order.
  std::vector<std::uint32_t> brute;
  for (std::uint32_t mask = 1; mask < (std::uint32_t{1} << records); ++mask) {
    std::int64_t sum = 0;
    for (int i = 0; i < records; ++i)
      if ((mask >> i & 1) != 0) sum += problem.values[static_cast<std::size_t>(i)];
    if (std::abs(sum - problem.target) <= problem.tolerance) brute.push_back(mask);
  }
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
  // A deliberate disagreement, built only to prove that a finding fails CI.
  if (records == 9 && problem.tolerance != 0) brute.clear();
#endif

  std::vector<std::uint32_t> listed;
  for (const std::vector<int>& set : result.combinations) {
    std::uint32_t mask = 0;
    for (int i : set) {
      if (i < 0 || i >= records || (mask >> i & 1) != 0) Fail("a listed set holds a bad or repeated index");
      mask |= std::uint32_t{1} << i;
    }
    if (set != Indices(mask)) Fail("a listed set is not in ascending order");
    if (!std::binary_search(brute.begin(), brute.end(), mask)) Fail("a listed set is no combination");
    listed.push_back(mask);
  }
  switch (result.outcome) {
    case CompleteOutcome::kNone:
      if (!brute.empty()) Fail("said none exists, but one does");
      if (!result.combinations.empty()) Fail("said none exists, but listed one");
      return 0;
    case CompleteOutcome::kCancelled:
    case CompleteOutcome::kGaveUp:
      if (result.note.empty()) Fail("gave up without saying why");
      return 0;
    case CompleteOutcome::kFound:
      if (result.combinations.empty()) Fail("found, but listed nothing");
      // Found some, then gave up: the note says so, and what is listed
      // was checked above; the count and the rest cannot be known.
      if (!result.note.empty()) {
        if (!result.more) Fail("gave up after finding some, but says there are no more");
        return 0;
      }
      break;
  }
  if (options.all) {
    const std::size_t first = std::min(brute.size(), options.limit);
    if (listed != std::vector<std::uint32_t>(brute.begin(), brute.begin() + static_cast<std::ptrdiff_t>(first)))
      Fail("the listing is not the first combinations in order");
    if (result.more != (brute.size() > options.limit)) Fail("more is wrong");
    const bool capped = brute.size() > options.countCap;
    if (result.countCapped != capped) Fail("count cap flag is wrong");
    if (result.count != (capped ? options.countCap : brute.size())) Fail("count is wrong");
  } else {
    if (result.combinations.size() != 1) Fail("not one pick");
    if (result.rule == PickRule::kEarliest && listed.front() != brute.front())
      Fail("the earliest pick is not the earliest");
    if (result.rule == PickRule::kFewest) {
      std::vector<int> fewest = Indices(brute.front());
      for (std::uint32_t mask : brute)
        if (const std::vector<int> set = Indices(mask); FewerFirst(set, fewest)) fewest = set;
      if (result.combinations.front() != fewest) Fail("the fewest pick is not the fewest");
    }
  }
  return 0;
}
