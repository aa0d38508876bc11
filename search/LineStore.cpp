/*
 * Keeps lines as offset and length slots into one shared text buffer. Deletions and longer
 * replacements leave their old bytes there until Clear. Every change raises the revision.
 */
#include "search/LineStore.h"

#include <algorithm>
#include <stdexcept>

namespace targetsum {

void LineStore::Add(std::string_view text) {
  index_.push_back(Slot{text_.size(), static_cast<std::uint32_t>(text.size())});
  text_.append(text);
  longest_ = std::max(longest_, text.size());
  ++revision_;
}

void LineStore::Put(int index, std::string_view text) {
  // A negative index becomes a huge unsigned value, so at() throws.
  Slot& slot = index_.at(static_cast<std::size_t>(index));
  // Writing 3 bytes over 10 shrinks the slot to 3, so a later 5-byte text is appended.
  if (text.size() <= slot.length) {
    text_.replace(slot.offset, text.size(), text);
  } else {
    slot.offset = text_.size();
    text_.append(text);
  }
  slot.length = static_cast<std::uint32_t>(text.size());
  longest_ = std::max(longest_, text.size());
  ++revision_;
}

void LineStore::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  index_.erase(index_.begin() + index);
  ++revision_;
}

void LineStore::Clear() {
  // Give a big trace's memory back rather than keep it for the next one.
  if (text_.capacity() > (64u << 20)) {
    // clear() alone would normally keep the capacity.
    text_ = std::string();
    index_ = std::vector<Slot>();
  }
  text_.clear();
  index_.clear();
  longest_ = 0;
  ++revision_;
}

}  // namespace targetsum
