/*
 * Checks the data lines and then the target, tidying both in place and showing one message for the
 * first problem met. The data is checked from the bottom up, so of several bad lines the lowest is
 * reported. The target is neither read nor trimmed until the data has passed.
 */
#include "action/InputChecks.h"

#include <algorithm>
#include <optional>

#include "base/IntegerConversion.h"
#include "base/Text.h"

namespace targetsum {

bool CheckInput(LineList& data, TextField& target, MessageSink& messages) {
  // Work on a copy and write it back once: deleting blank lines one by one
  // would cost time quadratic in the number of lines.
  std::vector<std::string> lines = data.Lines();
  std::vector<std::string> tidiedTail;  // from the bottom up
  std::optional<std::string> problem;
  // With "5", " ", "x", " 7 " the checks stop at "x": this becomes 2, and the data is written back
  // as "5", " ", "x", "7".
  std::size_t untouched = 0;  // lines above the one that stopped the checks
  for (std::size_t a = lines.size(); a-- > 0;) {
    const std::string_view trimmed = Trim(lines[a]);
    if (trimmed.empty()) continue;
    tidiedTail.emplace_back(trimmed);
    const std::optional<std::int32_t> value = ConvertInteger(trimmed);
    if (!value) {
      problem = Shown(trimmed) + " is not a valid integer";
    } else if (*value < 1) {
      problem = Shown(trimmed) + " is a negative integer";
    }
    if (problem) {
      untouched = a;
      break;
    }
  }

  std::vector<std::string> tidied;
  tidied.reserve(untouched + tidiedTail.size());
  std::move(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(untouched), std::back_inserter(tidied));
  std::move(tidiedTail.rbegin(), tidiedTail.rend(), std::back_inserter(tidied));
  // Leaves the original tail in `lines`, to compare with the tidied one; the head was moved over
  // as it stood.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(untouched));
  const bool changed = tidied.size() != untouched + lines.size() ||
                       !std::equal(tidied.begin() + static_cast<std::ptrdiff_t>(untouched), tidied.end(), lines.begin());
  // Taken before `tidied` is moved from.
  const bool noData = tidied.empty();
  if (changed) data.Assign(std::move(tidied));

  if (problem) {
    messages.ShowMessage(*problem);
    return false;
  }
  if (noData) {
    messages.ShowMessage(kNoDataFound);
    return false;
  }

  const std::string typed = target.Text();
  const std::string_view trimmed = Trim(typed);
  // Trimming only removes characters, so equal sizes mean an unchanged text.
  if (trimmed.size() != typed.size()) target.SetText(trimmed);
  if (trimmed.empty()) {
    messages.ShowMessage(kNoTargetFound);
    return false;
  }
  const std::optional<std::int32_t> value = ConvertInteger(trimmed);
  if (!value) {
    messages.ShowMessage("Target is not a valid integer");
    return false;
  }
  // The smallest target accepted is 3.
  if (*value <= 2) {
    messages.ShowMessage("Target is too small");
    return false;
  }
  return true;
}

}  // namespace targetsum
