/*
 * Takes the typed input to a marked listing and a one-line summary, in two halves with the search
 * between them. CheckAndList clears the outputs, checks the input and lists the records;
 * PresentOutcome turns the search's outcome into marks and a caption. RunDoIt runs both halves in
 * a row and skips the search when a check fails. A record's Seq ties them together: it is its
 * place in the listing below the header and, less one, its index in `nums`.
 */
#include "action/DoItAction.h"

#include "action/InputChecks.h"
#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum {
namespace {

// "%5s %5s" of Seq and Num.
std::string ListingHeader() {
  std::string line;
  AppendRightAligned(line, "Seq", 5);
  line.push_back(' ');
  AppendRightAligned(line, "Num", 5);
  return line;
}

// "%5d %5s" of a record's Seq and Num.
std::string ListingLine(int seq, std::string_view num) {
  std::string line;
  AppendRightAligned(line, Decimal(seq), 5);
  line.push_back(' ');
  AppendRightAligned(line, num, 5);
  return line;
}

// Seqs 1 and 3 holding 5 and 7 with target 12 give "1(5), 3(7)     12 = 5 + 7". Each record
// appends its separator, so the last ", " and " + " are cut off afterwards.
std::string Summary(const SeqList& found, const std::vector<std::string>& nums, std::string_view target) {
  std::string seqs;
  std::string values;
  for (Seq p : found.Items()) {
    const std::string& num = nums[static_cast<std::size_t>(p - 1)];
    AppendDecimal(seqs, p);
    seqs.append("(").append(num).append("), ");
    values.append(num).append(" + ");
  }
  if (!seqs.empty()) seqs.resize(seqs.size() - 2);
  if (!values.empty()) values.resize(values.size() - 3);
  return seqs + "     " + std::string(target) + " = " + values;
}

}  // namespace

std::optional<CheckedDoIt> CheckAndList(DoItView& view) {
  view.listing.Clear();
  if (view.trace != nullptr) view.trace->Clear();
  view.summary.SetCaption("");

  if (!CheckInput(view.data, view.target, view.messages)) return std::nullopt;

  CheckedDoIt checked;
  // Read only after CheckInput, which may have trimmed lines and dropped blank ones: the Seqs
  // count the lines that are left.
  checked.nums = view.data.Lines();
  std::vector<std::string> listing;
  listing.reserve(checked.nums.size() + 1);
  listing.push_back(ListingHeader());
  for (std::size_t j = 0; j < checked.nums.size(); ++j)
    listing.push_back(ListingLine(static_cast<int>(j + 1), checked.nums[j]));
  view.listing.Assign(std::move(listing));
  checked.targetText = view.target.Text();
  checked.target = *ConvertInteger(checked.targetText);  // the checks proved it converts
  return checked;
}

DoItResult PresentOutcome(DoItView& view, const CheckedDoIt& checked, SearchOutcome outcome, const SeqList& found) {
  switch (outcome) {
    case SearchOutcome::kFound:
      for (Seq p : found.Items()) view.listing.Put(p, view.listing.Get(p) + "*");
      view.summary.SetCaption(Summary(found, checked.nums, checked.targetText));
      return DoItResult::kFound;
    case SearchOutcome::kNotFound:
      view.summary.SetCaption("No combination found for " + checked.targetText);
      return DoItResult::kNotFound;
    case SearchOutcome::kCancelled:
      view.summary.SetCaption("Search cancelled for " + checked.targetText);
      return DoItResult::kCancelled;
  }
  // Reached only with a value outside the three enumerators.
  return DoItResult::kNotFound;
}

DoItResult RunDoIt(DoItView& view, CombinationSearch& search, SearchControl* control) {
  const std::optional<CheckedDoIt> checked = CheckAndList(view);
  if (!checked) return DoItResult::kRejected;
  const SearchOutcome outcome = search.FindCombination(checked->target, view.data, view.trace, control);
  return PresentOutcome(view, *checked, outcome, search.ResultSeqs());
}

}  // namespace targetsum
