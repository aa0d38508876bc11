// The words of a complete search's result, one wording for the terminal
// and the window: combination lines, the status line, and which searches
// run to show a pick and a listing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "complete/Amounts.h"
#include "complete/Assignment.h"
#include "complete/CompleteSearch.h"
#include "complete/Nearest.h"

namespace targetsum {

/// The target as the user asked for it: "9.30", or "9.30 within 0.05".
[[nodiscard]] std::string WantedText(const AmountSet& set);

/// The sum of the records of `combination` (0-based indices into `set`).
[[nodiscard]] std::int64_t CombinationTotal(const AmountSet& set, const std::vector<int>& combination);

/// The Seqs of `combination`, blank-separated: "1 2", or with `separator`
/// between them: "1, 2".
[[nodiscard]] std::string SeqsText(const AmountSet& set, const std::vector<int>& combination,
                                   std::string_view separator = " ");

/// The records of `combination` as written, blank-separated: "12.50 -3.20".
[[nodiscard]] std::string NumsText(const AmountSet& set, const std::vector<int>& combination);

/// The records of `combination` as Seq(text): "1(12.50) + 2(-3.20)".
[[nodiscard]] std::string TermsText(const AmountSet& set, const std::vector<int>& combination);

/// One combination on a line: "1(12.50) + 2(-3.20) = 9.30".
[[nodiscard]] std::string CombinationLine(const AmountSet& set, const std::vector<int>& combination);

/// The terminal's last line: what was found, counted and listed, and why
/// a search gave up ("No combination found for 10 before the search
/// stopped (...)" where it found none; "1225 combinations for 10, the
/// first 5 listed before the search stopped (...)" where the count was
/// finished before the listing gave up). `all` tells whether the
/// combinations were listed; without it the line says "A combination
/// for ...", which counts nothing.
[[nodiscard]] std::string SummaryLine(const AmountSet& set, const CompleteResult& result, bool all);

/// The terminal's last line after the nearest totals: "No combination
/// reaches 10; the 2 nearest totals listed" (or that none exists at all).
/// A search that stopped early says so and how many of the `asked` it
/// listed: "...; the 2 nearest totals listed, of the 3 asked for, before
/// the search stopped (Gave up after ...)".
[[nodiscard]] std::string NearestSummaryLine(const AmountSet& set, const NearestResult& nearest, std::size_t asked);

/// The line of target `t` (0-based) of an assignment, with the target as
/// it was written: "Target 1 (9.30): 1(12.50) + 2(-3.20) = 9.30", or
/// "Target 5 (100): unmatched".
[[nodiscard]] std::string AssignmentLine(const TargetSet& set, const AssignmentResult& assignment, std::size_t t);

/// The records `leftOver` (0-based indices into `records`) on one line:
/// "Left over: 3(7.05) 4(4.10)", or "Left over: none".
[[nodiscard]] std::string LeftOverLine(const AmountSet& records, const std::vector<int>& leftOver);

/// The last line of an assignment of `targets` targets: "3 of 4 targets
/// matched with 7 records; proven best", or why it is not proven.
[[nodiscard]] std::string AssignmentSummaryLine(std::size_t targets, const AssignmentResult& assignment);

/// The window's status line under its list of `listing`.
[[nodiscard]] std::string StatusLine(const AmountSet& set, const CompleteResult& listing);

/// The window's line for the single pick: "Fewest records (2): 1(12.50) +
/// 2(-3.20) = 9.30", or empty when nothing was picked.
[[nodiscard]] std::string PickLine(const AmountSet& set, const CompleteResult& pick);

/// The one combination the rule picks and the listing of them all.
struct PickAndListing {
  CompleteResult pick;     // without `all`: the fewest records where that fits
  CompleteResult listing;  // with `all`; the pick's result when it found none
};

/// Runs the pick and, when it found a combination, the listing with
/// `listing` options (whose `all` is taken as set), since the fewest
/// records need not be among the first listed. Throws as FindCombinations
/// does; nothing is kept between calls.
[[nodiscard]] PickAndListing FindPickAndListing(const SubsetProblem& problem, const CompleteOptions& listing,
                                                CompleteControl* control = nullptr);

}  // namespace targetsum
