// The complete search: every set of distinct records whose sum lies within
// a tolerance of the target, found exactly, unlike Do It's fixed procedure.
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace targetsum {

/// What to look for: `values` in whole units, a combination being a
/// non-empty set of distinct records (indices) whose sum s has
/// |s - target| <= tolerance.
struct SubsetProblem {
  std::vector<std::int64_t> values;
  std::int64_t target = 0;
  std::int64_t tolerance = 0;
};

/// Sums stay exact in 64 bits while the magnitudes of the values, the
/// target and the tolerance add up to at most this: no subset sum, nor a
/// sum minus the target and tolerance, can then overflow.
inline constexpr std::int64_t kMagnitudeLimit = std::int64_t{1} << 62;

/// True when the magnitudes of `values`, `target` and `tolerance` add up to
/// at most kMagnitudeLimit (the tolerance taken as it is, so a negative one
/// passes here and is refused on its own). Never overflows: it stops at the
/// first value that takes the total past the limit.
[[nodiscard]] bool AddsUpExactly(std::span<const std::int64_t> values, std::int64_t target,
                                 std::int64_t tolerance) noexcept;

/// Which combination the search reports as "the" one.
enum class PickRule {
  // The fewest records; among those the one whose last record comes
  // earliest in the list, then the last but one, and so on.
  kFewest,
  // The first combination in the listing order (see ListingOrder).
  kEarliest,
};

/// How the search worked, chosen by the size of the problem.
enum class SearchMethod {
  kSumTable,        // a table of reachable sums, records x range within the guard
  kMeetInTheMiddle, // the subset sums of two halves, for few records with huge totals
  kBranchAndBound,  // a bounded walk of the subsets, which may give up
  kSortedSums,      // sorted values and pair sums, for a pick of up to four records
};

/// How a complete search ended.
enum class CompleteOutcome {
  kFound,      // at least one combination is listed
  kNone,       // no combination exists (a proof, not a give-up)
  kCancelled,  // the control asked to stop; what was listed before stays
  kGaveUp,     // the step limit ran out before an answer; `note` says why
};

/// The order of a listing.
enum class ListingOrder {
  kLastRecord,  // by the last record, then the one before it (see FindCombinations)
  kFewest,      // by the number of records, then as kLastRecord
};

/// Settings of one complete search.
struct CompleteOptions {
  bool all = false;                     // list every combination, not just the picked one
  std::size_t limit = 100;              // most combinations listed when `all`
  std::uint64_t countCap = 100000;      // counting stops past this many
  std::uint64_t stepLimit = 4000000000; // steps the branch-and-bound walk may take
  std::uint64_t memoryLimit = 0;        // bytes the tables may use; 0: what the machine has free
  std::size_t minRecords = 0;           // every answer has at least this many records
  std::size_t maxRecords = SIZE_MAX;    // and at most this many
  ListingOrder order = ListingOrder::kLastRecord;  // of the listing with `all`
  // Records x range up to which the sum table also keeps what the fewest
  // rule needs (one bit per cell); beyond it the earliest rule holds.
  std::uint64_t fewestCells = std::uint64_t{1} << 30;
  // Forces one method instead of choosing by size (tests, benchmarks). A
  // forced table or meet in the middle that does not fit is refused.
  std::optional<SearchMethod> method;
};

/// Asked now and then whether a long search should go on.
class CompleteControl {
 public:
  virtual ~CompleteControl() = default;
  /// `done` of `total` units of work are finished; false stops the search.
  [[nodiscard]] virtual bool KeepGoing(std::uint64_t done, std::uint64_t total) = 0;
};

/// What one complete search found.
struct CompleteResult {
  CompleteOutcome outcome = CompleteOutcome::kNone;
  SearchMethod method = SearchMethod::kSumTable;
  PickRule rule = PickRule::kFewest;  // the rule of the single pick (not with `all`)
  // Set when the input asked for the fewest records but the memory could
  // not hold a method for them, so the earliest rule gave the pick: why.
  std::string ruleNote;
  // Each combination as 0-based record indices in ascending order: the
  // picked one alone, or with `all` the first `limit` in the listing order.
  std::vector<std::vector<int>> combinations;
  std::uint64_t count = 0;  // combinations counted: exact when !countCapped
  bool countCapped = false; // more than countCap exist; count is countCap
  // The count was finished before a listing that then gave up: with
  // `note`, `count` is what exists (as countCapped says), not what the
  // listing got to.
  bool countKnown = false;
  bool more = false;        // the limit or the count cap stopped the listing
  std::uint64_t steps = 0;  // units of work done
  std::string note;         // why it gave up, in words for the user
};

/// Finds combinations of `problem` as `options` ask.
///
/// The method follows from the size: the sum table when records x (range
/// of sums that can matter) is small enough for time and for the memory
/// guard; meet in the middle for at most 42 records, first when its work is
/// the smaller; otherwise branch and bound, which stops with kGaveUp after
/// `stepLimit` steps. A table that the memory guard refuses is not built.
/// The single pick follows PickRule::kFewest when the input allows it, by
/// its size alone: up to 42 records, or records x range up to
/// `fewestCells`; PickRule::kEarliest otherwise. When the memory holds
/// neither method for the fewest records, the earliest rule is used and
/// `ruleNote` says why. The control is asked after every 4,096
/// units of work (sums of a table row, steps of a walk) or more.
///
/// The listing order (with `all`) is by the last record's index, then the
/// one before it, and so on, with a shorter set before its extensions
/// upwards: the order of the sets' bit masks read as numbers, record i
/// being bit i. Counting goes on past `limit` up to `countCap`.
///
/// With record bounds every answer, the pick, the listing and the count,
/// holds only sets of minRecords to maxRecords records; the pick is then
/// always the fewest-records one (the first set of the least size in the
/// listing order). ListingOrder::kFewest lists by size first; the count
/// and `more` stay exact. Up to four records come from tables of pair sums
/// where the amounts lie within 2^25 units of each other (fewer than
/// 65,536 records); a listing that allows more is the plain listing kept
/// by size when the plain count is exact. Otherwise both walk with the
/// records counted, bounded by `stepLimit`.
///
/// Throws std::invalid_argument when the magnitudes, target and tolerance
/// add up past 2^62, the tolerance is negative, or a forced method cannot
/// take the problem's size; CapacityError when the listing asked for, or a
/// forced method's tables, cannot be held in memory (the message names the
/// bytes). Nothing is kept between calls.
[[nodiscard]] CompleteResult FindCombinations(const SubsetProblem& problem, const CompleteOptions& options,
                                              CompleteControl* control = nullptr);

/// Words for a method and a rule, as the front ends show them.
[[nodiscard]] const char* MethodName(SearchMethod method);
[[nodiscard]] const char* RuleName(PickRule rule);

}  // namespace targetsum
