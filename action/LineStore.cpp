/*
 * Keeps each line as a slot (chunk, offset, length) pointing into large text chunks that are only
 * appended to or overwritten in place. Adding and splicing store the text first and change the
 * slots and the count last, so a throw on the way leaves the lines as they were. Deleting and
 * splicing shift slots, not text, and the bytes of dropped lines stay taken until Clear().
 */
#include "action/LineStore.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

namespace targetsum {

LineStore::Slot LineStore::Store(std::string_view text) {
  // A slot holds 32-bit places; a longer line would be cut without a word.
  if (text.size() > UINT32_MAX) throw std::length_error("A line of 4 GB or more cannot be held.");
  // A text that does not fit opens another chunk instead of growing this one. So a chunk's
  // capacity stays as reserved, which keeps its text from moving and chunkBytes_ right.
  if (usedChunks_ == 0 || chunks_[usedChunks_ - 1].size() + text.size() > chunks_[usedChunks_ - 1].capacity()) {
    if (usedChunks_ == chunks_.size()) chunks_.emplace_back();
    std::string& fresh = chunks_[usedChunks_++];
    const std::size_t before = fresh.capacity();
    fresh.reserve(std::max(kChunkSize, text.size()));
    chunkBytes_ += fresh.capacity() - before;
  }
  std::string& chunk = chunks_[usedChunks_ - 1];
  const Slot slot{static_cast<std::uint32_t>(usedChunks_ - 1), static_cast<std::uint32_t>(chunk.size()),
                  static_cast<std::uint32_t>(text.size())};
  chunk.append(text);
  return slot;
}

void LineStore::Add(std::string_view text) {
  if (count_ >= kMostLines) throw std::length_error(kTooManyLines);
  const Slot slot = Store(text);
  if (count_ == slotPages_.size() * kSlotPage) slotPages_.push_back(std::make_unique<Slot[]>(kSlotPage));
  SlotAt(count_++) = slot;
  longest_ = std::max(longest_, text.size());
}

void LineStore::Put(int index, std::string_view text) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  Slot& slot = SlotAt(static_cast<std::size_t>(index));
  if (text.size() <= slot.length) {
    chunks_[slot.chunk].replace(slot.offset, text.size(), text);
    slot.length = static_cast<std::uint32_t>(text.size());
  } else {
    // The reference is still good here: Store() may grow chunks_, but it leaves the index pages
    // alone.
    slot = Store(text);
  }
  longest_ = std::max(longest_, text.size());
}

void LineStore::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  for (auto i = static_cast<std::size_t>(index); i + 1 < count_; ++i) SlotAt(i) = SlotAt(i + 1);
  --count_;
}

void LineStore::Splice(int first, int count, std::span<const std::string_view> lines) {
  // Subtracting keeps first + count from overflowing. With 10 lines, first 8 and count 3 fail as 8
  // > 7; first 10 and count 0 append.
  if (first < 0 || count < 0 || first > Count() - count) throw std::out_of_range("line range out of range");
  // Everything that may fail comes first: the new texts and the index
  // pages. Texts stored but never indexed only leave unused bytes.
  std::vector<Slot> fresh;
  fresh.reserve(lines.size());
  std::size_t longest = longest_;
  for (std::string_view text : lines) {
    fresh.push_back(Store(text));
    longest = std::max(longest, text.size());
  }
  const std::size_t kept = count_ - static_cast<std::size_t>(count);
  const std::size_t total = kept + fresh.size();
  if (total > kMostLines) throw std::length_error(kTooManyLines);
  while (total > slotPages_.size() * kSlotPage) slotPages_.push_back(std::make_unique<Slot[]>(kSlotPage));

  const auto from = static_cast<std::size_t>(first) + static_cast<std::size_t>(count);  // the first line kept after
  const std::size_t to = static_cast<std::size_t>(first) + fresh.size();
  if (to > from) {
    for (std::size_t i = count_; i-- > from;) SlotAt(i + (to - from)) = SlotAt(i);
  } else if (to < from) {
    for (std::size_t i = from; i < count_; ++i) SlotAt(i - (from - to)) = SlotAt(i);
  }
  for (std::size_t i = 0; i < fresh.size(); ++i) SlotAt(static_cast<std::size_t>(first) + i) = fresh[i];
  count_ = total;
  longest_ = longest;
}

void LineStore::Clear() {
  // Keep a few chunks for the next output; give the others' memory back,
  // and a big one's too (made for a single long line).
  constexpr std::size_t kKeptChunks = 16;
  if (chunks_.size() > kKeptChunks) chunks_.resize(kKeptChunks);
  chunkBytes_ = 0;
  for (std::string& chunk : chunks_) {
    if (chunk.capacity() > kChunkSize) std::string().swap(chunk);
    chunk.clear();
    // Counted after the swap, since Store() later adds only what a reused chunk grows by.
    chunkBytes_ += chunk.capacity();
  }
  usedChunks_ = 0;
  if (slotPages_.size() > 16) slotPages_.resize(16);
  count_ = 0;
  longest_ = 0;
  ++clears_;
}

}  // namespace targetsum
