// The search against the literal procedure, on inputs the fuzzer shapes:
// the same outcome, combination, trace and whole table, on each way the
// search can take (hot loops with their bookkeeping checked, the disjoint
// index, the portable words, stamped signatures), for one search or two in
// a row on the same objects.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <vector>

#include "base/LineList.h"
#include "base/Text.h"
#include "fuzz/FuzzBytes.h"
#include "reference/ReferenceSearch.h"
#include "search/CombinationSearch.h"

namespace {

using namespace targetsum;
using fuzzing::Bytes;

[[noreturn]] void Fail(const char* what, std::int32_t target) {
  std::fprintf(stderr, "search fuzz: %s (target %d)\n", what, static_cast<int>(target));
  std::abort();
}

// The ways a search can go, with its thresholds lowered so that even a
// tiny table keeps hot loops.
CombinationSearch::Tuning TuningFor(std::uint32_t way) {
  CombinationSearch::Tuning tuning{.hotLoopsFromReach = 0, .quietUpToRecords = 0, .helpers = 0};
  switch (way % 8) {
    case 1: tuning.disjointIndex = HotLoops::IndexUse::kAlways; break;
    case 2: tuning.denseEntries = 0; break;
    case 3: tuning.exactRecords = 1 + static_cast<int>(way / 8 % 4); break;
    case 4: tuning.denseEntries = 0; tuning.exactRecords = 3; break;
    case 5: tuning.denseEntries = 7; tuning.exactRecords = 2; break;
    case 6: tuning.wideWords = false; break;
    case 7: tuning.wideWords = false; tuning.disjointIndex = HotLoops::IndexUse::kNever; break;
    default: break;
  }
  return tuning;
}

// A target from a shape byte: small, just out of reach, just below the
// total, or anywhere up to it.
std::int32_t TargetFor(Bytes& bytes, std::int64_t total) {
  const std::uint32_t shape = bytes.Next(1);
  const std::uint32_t raw = bytes.Next(2);
  std::int64_t target = 0;
  switch (shape % 4) {
    case 0: target = 3 + raw % 60; break;
    case 1: target = total + 1; break;
    case 2: target = total - raw % 8; break;
    default: target = 3 + raw % (total + 10); break;
  }
  // (The model's every call loops over the whole table: larger targets are
  // the seeded campaigns' part.)
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 3, 2000));
}

// Runs both on one target and fails on the first difference.
bool Agree(CombinationSearch& search, reference::ReferenceSearch& model, const VectorLineList& data,
           std::int32_t target) {
  // A trace has target + 2 lines a block: only the smaller ones are made,
  // which leaves more runs for the rest in the fuzzer's time.
  const bool traced = target <= 300;
  VectorLineList modelTrace;
  VectorLineList searchTrace;
  const bool modelFound = model.FindCombination(target, data, traced ? &modelTrace : nullptr);
  if (model.Stopped()) return false;  // too slow for the model
  // The bookkeeping's invariant after every record, where that is cheap.
  search.SetChecking(target <= 256);
  const SearchOutcome outcome = search.FindCombination(target, data, traced ? &searchTrace : nullptr);
  bool found = outcome == SearchOutcome::kFound;
#ifdef TARGETSUM_FUZZ_PLANTED_FAULT
  // A deliberate disagreement, built only to prove that a finding fails CI.
  if (data.Count() == 7 && target % 5 == 0) found = !found;
#endif
  if (outcome == SearchOutcome::kCancelled) Fail("cancelled without a control", target);
  if (found != modelFound) Fail("found where the model did not, or the other way round", target);
  if (search.ResultSeqs() != model.ResultSeqs()) Fail("another combination than the model's", target);
  if (searchTrace.lines() != modelTrace.lines()) Fail("another trace than the model's", target);
  const auto length = static_cast<std::int64_t>(model.UnitSeqs().size());
  if (search.Table().Length() != length) Fail("a table of another length", target);
  for (std::int64_t k = 0; k < length; ++k)
    if (search.Table().List(k) != *model.UnitSeqs()[static_cast<std::size_t>(k)])
      Fail("a table entry unlike the model's", target);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes bytes(data, size);
  const std::uint32_t way = bytes.Next(1);
  const std::uint32_t shape = bytes.Next(1);
  const int records = 1 + static_cast<int>(shape % 24);
  // Mostly small amounts, with a few large ones among them.
  std::vector<std::int64_t> values;
  for (int i = 0; i < records; ++i) {
    const std::uint32_t raw = bytes.Next(2);
    values.push_back((raw & 3) == 0 ? 1 + (raw >> 2) % 1500 : 1 + (raw >> 2) % 24);
  }
  VectorLineList lines;
  for (std::int64_t value : values) lines.Add(Decimal(value));
  const std::int64_t total = std::accumulate(values.begin(), values.end(), std::int64_t{0});

  CombinationSearch search;
  search.SetTuning(TuningFor(way));
  // The model as written, or with its skip of loops that ran to their end
  // unchanged at the same table version (faster, so larger inputs fit its
  // call limit).
  reference::ReferenceSearch model;
  model.SetSkipping((way >> 5) % 2 == 0);
  model.SetCallLimit(5000);
  // A second target on the same objects: the table persists between them.
  const int searches = (shape >> 5) % 2 == 0 ? 1 : 2;
  for (int i = 0; i < searches; ++i)
    if (!Agree(search, model, lines, TargetFor(bytes, total))) break;
  return 0;
}
