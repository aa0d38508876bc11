/*
 * Packs the text of many lines into a few large chunks and finds each line through a slot holding
 * its chunk, offset and length. New or lengthened lines append bytes to the chunk in use. Bytes
 * that no slot uses any more stay there until a clear.
 */
#include "window/LineStore.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace targetsum {

LineStore::Slot LineStore::Store(std::string_view text) {
  if (usedChunks_ == 0 || chunks_[usedChunks_ - 1].size() + text.size() > chunks_[usedChunks_ - 1].capacity()) {
    if (usedChunks_ == chunks_.size()) chunks_.emplace_back();
    std::string& fresh = chunks_[usedChunks_++];
    // A chunk kept by Clear already has capacity that is counted, so only the growth is added.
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
  const Slot slot = Store(text);
  if (count_ == slotPages_.size() * kSlotPage) slotPages_.push_back(std::make_unique<Slot[]>(kSlotPage));
  SlotAt(count_++) = slot;
  longest_ = std::max(longest_, text.size());
}

void LineStore::Put(int index, std::string_view text) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  Slot& slot = SlotAt(static_cast<std::size_t>(index));
  // A text that fits overwrites the old bytes: 3 bytes over 5 leave 2 unused.
  if (text.size() <= slot.length) {
    chunks_[slot.chunk].replace(slot.offset, text.size(), text);
    slot.length = static_cast<std::uint32_t>(text.size());
  } else {
    slot = Store(text);
  }
  // This never shrinks before Clear, so after a Put or Delete it is an upper bound.
  longest_ = std::max(longest_, text.size());
}

void LineStore::Delete(int index) {
  if (index < 0 || index >= Count()) throw std::out_of_range("line index out of range");
  // Only slots move: deleting index 1 of 4 shifts slots 2 and 3 down.
  for (auto i = static_cast<std::size_t>(index); i + 1 < count_; ++i) SlotAt(i) = SlotAt(i + 1);
  --count_;
}

void LineStore::Clear() {
  // Keep a few chunks for the next output; give a big one's memory back.
  constexpr std::size_t kKeptChunks = 16;
  if (chunks_.size() > kKeptChunks) chunks_.resize(kKeptChunks);
  chunkBytes_ = 0;
  for (std::string& chunk : chunks_) {
    chunk.clear();
    chunkBytes_ += chunk.capacity();
  }
  usedChunks_ = 0;
  if (slotPages_.size() > 16) slotPages_.resize(16);
  count_ = 0;
  longest_ = 0;
  // LineView::Refresh compares this count to notice that the old lines are gone.
  ++clears_;
}

}  // namespace targetsum
