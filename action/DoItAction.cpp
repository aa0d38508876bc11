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

DoItResult RunDoIt(DoItView& view, CombinationSearch& search, SearchControl* control) {
  view.listing.Clear();
  if (view.trace != nullptr) view.trace->Clear();
  view.summary.SetCaption("");

  if (!CheckInput(view.data, view.target, view.messages)) return DoItResult::kRejected;

  const std::vector<std::string> nums = view.data.Lines();
  std::vector<std::string> listing;
  listing.reserve(nums.size() + 1);
  listing.push_back(ListingHeader());
  for (std::size_t j = 0; j < nums.size(); ++j) listing.push_back(ListingLine(static_cast<int>(j + 1), nums[j]));
  view.listing.Assign(std::move(listing));
  if (view.beforeSearch) view.beforeSearch();

  const std::string targetText = view.target.Text();
  const std::int32_t target = *ConvertInteger(targetText);
  const SearchOutcome outcome = search.FindCombination(target, view.data, view.trace, control);

  switch (outcome) {
    case SearchOutcome::kFound:
      for (Seq p : search.ResultSeqs().Items()) view.listing.Put(p, view.listing.Get(p) + "*");
      view.summary.SetCaption(Summary(search.ResultSeqs(), nums, targetText));
      return DoItResult::kFound;
    case SearchOutcome::kNotFound:
      view.summary.SetCaption("No combination found for " + targetText);
      return DoItResult::kNotFound;
    case SearchOutcome::kCancelled:
      view.summary.SetCaption("Search cancelled for " + targetText);
      return DoItResult::kCancelled;
  }
  return DoItResult::kNotFound;
}

}  // namespace targetsum
