// Seq-list operations written as plainly as the procedure states them; the
// models use them, the product search keeps its own faster forms.
#pragma once

#include "search/SeqList.h"

namespace targetsum::reference {

/// True when no item of `first` occurs in `second`; true for an empty `first`.
[[nodiscard]] bool IsDisjoint(const SeqList& first, const SeqList& second);

/// Makes `dest` the items of `first` followed by those of `second`.
/// `dest` must be a different object from both sources.
void JoinLists(SeqList& dest, const SeqList& first, const SeqList& second);

/// Makes `dest` the items of `src`. `dest` must be a different object.
void CopyList(SeqList& dest, const SeqList& src);

}  // namespace targetsum::reference
