/*
 * Tests and builds lists one item at a time, in the order of the sources.
 */
#include "reference/SeqListModel.h"

namespace targetsum::reference {

bool IsDisjoint(const SeqList& first, const SeqList& second) {
  for (int i = 0; i < first.Count(); ++i)
    if (second.IndexOf(first.Item(i)) != -1) return false;
  return true;
}

void JoinLists(SeqList& dest, const SeqList& first, const SeqList& second) {
  // Clearing comes first, so a source that was also the destination would lose its items before
  // they were copied.
  dest.Clear();
  for (int i = 0; i < first.Count(); ++i) dest.Add(first.Item(i));
  for (int i = 0; i < second.Count(); ++i) dest.Add(second.Item(i));
}

void CopyList(SeqList& dest, const SeqList& src) {
  dest.Clear();
  for (int i = 0; i < src.Count(); ++i) dest.Add(src.Item(i));
}

}  // namespace targetsum::reference
