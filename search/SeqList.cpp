/*
 * Finds a Seq by linear scan, so the first of equal Seqs wins.
 */
#include "search/SeqList.h"

#include <algorithm>

namespace targetsum {

int SeqList::IndexOf(Seq seq) const {
  const auto found = std::find(items_.begin(), items_.end(), seq);
  return found == items_.end() ? -1 : static_cast<int>(found - items_.begin());
}

}  // namespace targetsum
