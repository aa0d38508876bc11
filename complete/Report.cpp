/*
 * Turns the results of the combination, nearest-total and assignment searches into single lines of
 * text. Callers pass the amounts beside a result whose combinations are 0-based indices into them,
 * and the larger lines are built from the smaller ones: terms, then a combination with its total,
 * then a pick or a target. The closing lines choose their wording from the outcome, the note and
 * what is known of the count, so that a search cut short claims no more than it proved.
 * FindPickAndListing alone runs searches, the pick first and the listing only if the pick
 * succeeds. No state is shared between calls.
 */
#include "complete/Report.h"

#include "base/Text.h"

namespace targetsum {
namespace {

// Counts are unsigned and pass through a signed 64-bit value here, so they must stay below 2^63 to
// print as themselves.
std::string Count(std::uint64_t count) { return Decimal(static_cast<std::int64_t>(count)); }

// The terminal's words when nothing is within the tolerance.
std::string NoneReaches(const AmountSet& set) { return "No combination reaches " + WantedText(set); }

// The words after what a search that stopped early found: its reason, or
// that it was cancelled.
std::string StoppedWhy(const std::string& note) {
  // An empty note is read as a cancellation, so call this only for a search that did stop early.
  return " before the search stopped (" + (note.empty() ? std::string("it was cancelled") : note) + ")";
}

// True when `listing` knows how many combinations exist although it listed
// none: its count was finished before the listing gave up.
bool Counted(const CompleteResult& listing) { return listing.countKnown && listing.count != 0; }

// How many combinations a listing found: "3 combinations", "More than
// 100000 combinations", or, where it gave up counting, "At least 17
// combinations".
std::string CountText(const CompleteResult& listing) {
  const std::string count = Count(listing.count);
  // Tested before the cap: while the count is unfinished, the number is only a lower bound.
  if (!listing.note.empty() && !listing.countKnown) return "At least " + count + " combinations";
  if (listing.countCapped) return "More than " + count + " combinations";
  return count + (listing.count == 1 ? " combination" : " combinations");
}

// Which of them were listed, after CountText: ", the first 5 listed",
// ", none listed", or nothing when all were.
std::string ListedText(const CompleteResult& listing) {
  // Comes first because `more` would otherwise give "the first 0 listed".
  if (listing.combinations.empty()) return ", none listed";
  return listing.more ? ", the first " + Count(listing.combinations.size()) + " listed" : std::string();
}

}  // namespace

std::string WantedText(const AmountSet& set) {
  std::string wanted = FormatAmount(set.target, set.scale);
  if (set.tolerance != 0) wanted += " within " + FormatAmount(set.tolerance, set.scale);
  return wanted;
}

std::int64_t CombinationTotal(const AmountSet& set, const std::vector<int>& combination) {
  // Sums the integer values, not the written texts, so no rounding enters; the scale matters only
  // when the total is formatted.
  std::int64_t sum = 0;
  for (int i : combination) sum += set.values[static_cast<std::size_t>(i)];
  return sum;
}

std::string SeqsText(const AmountSet& set, const std::vector<int>& combination, std::string_view separator) {
  std::string seqs;
  for (int i : combination) {
    // A Seq adds at least one digit, so the text is empty only before the first one.
    if (!seqs.empty()) seqs += separator;
    AppendDecimal(seqs, set.seqs[static_cast<std::size_t>(i)]);
  }
  return seqs;
}

std::string NumsText(const AmountSet& set, const std::vector<int>& combination) {
  std::string nums;
  for (std::size_t k = 0; k < combination.size(); ++k) {
    // The position decides, not the text so far, so even a record with an empty text keeps its
    // separator.
    if (k != 0) nums += ' ';
    nums += set.texts[static_cast<std::size_t>(combination[k])];
  }
  return nums;
}

std::string TermsText(const AmountSet& set, const std::vector<int>& combination) {
  std::string text;
  for (int i : combination) {
    const auto at = static_cast<std::size_t>(i);
    if (!text.empty()) text += " + ";
    AppendDecimal(text, set.seqs[at]);
    text += '(' + set.texts[at] + ')';
  }
  return text;
}

std::string CombinationLine(const AmountSet& set, const std::vector<int>& combination) {
  // The total is the combination's own, which under a tolerance can differ from the target: 9.28
  // for a wanted 9.30 within 0.05.
  return TermsText(set, combination) + " = " + FormatAmount(CombinationTotal(set, combination), set.scale);
}

std::string SummaryLine(const AmountSet& set, const CompleteResult& result, bool all) {
  const std::string wanted = WantedText(set);
  // An empty list is not yet a failure: a listing that finished its count goes on to the count
  // line, as in "1225 combinations for 10, none listed before the search stopped (...)".
  if (result.combinations.empty() && !(all && Counted(result))) {
    // A search that stopped early proves nothing about the rest.
    if (result.outcome == CompleteOutcome::kFound || result.outcome == CompleteOutcome::kNone) return NoneReaches(set);
    return "No combination found for " + wanted + StoppedWhy(result.note);
  }
  if (!all)
    return "A combination for " + wanted + " (" + RuleName(result.rule) + ", " + MethodName(result.method) +
           (result.ruleNote.empty() ? std::string() : "; " + result.ruleNote) + "); --all lists them all";
  std::string line = CountText(result) + " for " + wanted + ListedText(result);
  if (result.note.empty()) return line;
  // A count known in full stands; only the listing stopped.
  return line + (result.countKnown ? StoppedWhy(result.note) : " (" + result.note + ")");
}

std::string NearestSummaryLine(const AmountSet& set, const NearestResult& nearest, std::size_t asked) {
  const std::string none = NoneReaches(set);
  // A search that stopped early proves nothing about the totals it did not reach.
  const bool stopped = nearest.outcome == CompleteOutcome::kCancelled || nearest.outcome == CompleteOutcome::kGaveUp;
  const std::size_t count = nearest.totals.size();
  if (count == 0)
    return none + (stopped ? ", and no other total was found" + StoppedWhy(nearest.note) : ", nor any other total");
  std::string line = none + "; " +
                     (count == 1 ? std::string("the nearest total") : "the " + Count(count) + " nearest totals") +
                     " listed";
  // Only a stopped search names the number asked for; one that ran to its end can list fewer
  // because no further total exists.
  if (stopped) line += ", of the " + Count(asked) + " asked for," + StoppedWhy(nearest.note);
  return line;
}

std::string AssignmentLine(const TargetSet& set, const AssignmentResult& assignment, std::size_t t) {
  // `t` indexes the combinations, Seqs and texts alike, and an empty combination marks a target
  // left unmatched.
  const std::vector<int>& combination = assignment.combinations[t];
  return "Target " + Decimal(set.seqs[t]) + " (" + set.texts[t] + "): " +
         (combination.empty() ? std::string("unmatched") : CombinationLine(set.records, combination));
}

std::string LeftOverLine(const AmountSet& records, const std::vector<int>& leftOver) {
  std::string line = "Left over:";
  for (int i : leftOver) {
    line += ' ';
    AppendDecimal(line, records.seqs[static_cast<std::size_t>(i)]);
    line += '(' + records.texts[static_cast<std::size_t>(i)] + ')';
  }
  if (leftOver.empty()) line += " none";
  return line;
}

std::string AssignmentSummaryLine(std::size_t targets, const AssignmentResult& assignment) {
  std::string line = Count(assignment.matched) + " of " + Count(targets) + " targets matched with " +
                     Count(assignment.records) + (assignment.records == 1 ? " record" : " records");
  // Only kFound earns "proven best"; under other outcomes the note explains the doubt.
  if (assignment.outcome == CompleteOutcome::kFound) return line + "; proven best";
  return line + " (" + assignment.note + ")";
}

std::string StatusLine(const AmountSet& set, const CompleteResult& listing) {
  switch (listing.outcome) {
    case CompleteOutcome::kNone:
      return "No combination of the records reaches " + WantedText(set) + ".";
    case CompleteOutcome::kCancelled:
      return "Search cancelled; " + Count(listing.combinations.size()) + " combinations were listed before.";
    case CompleteOutcome::kGaveUp:
      // Without a finished count the note is the whole message; with one, the shared wording below
      // reports the count and adds the note.
      if (!Counted(listing)) return listing.note + ".";
      break;
    case CompleteOutcome::kFound:
      break;
  }
  // A listing that gave up arrives here only with its count known, so this serves a found listing
  // whose count is a lower bound.
  if (!listing.note.empty() && !listing.countKnown) return CountText(listing) + ". " + listing.note + ".";
  const std::string status = CountText(listing) + ListedText(listing) + ".";
  return listing.note.empty() ? status : status + " " + listing.note + ".";
}

std::string PickLine(const AmountSet& set, const CompleteResult& pick) {
  // Both tests guard front(), which needs a non-empty list.
  if (pick.outcome != CompleteOutcome::kFound || pick.combinations.empty()) return {};
  const std::vector<int>& picked = pick.combinations.front();
  return (pick.rule == PickRule::kFewest ? "Fewest records (" : "First found (") + Count(picked.size()) +
         "): " + CombinationLine(set, picked);
}

PickAndListing FindPickAndListing(const SubsetProblem& problem, const CompleteOptions& listing,
                                  CompleteControl* control) {
  // A copy, so the listing below still runs with the caller's own options; both searches get the
  // same limits.
  CompleteOptions pickOptions = listing;
  pickOptions.all = false;
  PickAndListing found;
  found.pick = FindCombinations(problem, pickOptions, control);
  // When the pick finds nothing or is stopped, its result is copied as the listing, so StatusLine
  // can still tell the outcome and no second search is spent.
  found.listing = found.pick.outcome == CompleteOutcome::kFound ? FindCombinations(problem, listing, control) : found.pick;
  return found;
}

}  // namespace targetsum
