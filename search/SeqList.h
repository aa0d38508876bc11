// An ordered list of record Seqs, and the small operations the search uses.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace targetsum {

/// A record's 1-based position among the data lines.
using Seq = std::int32_t;

/// An ordered list of Seqs; may be empty. The search fills it only with
/// distinct Seqs.
class SeqList {
 public:
  SeqList() = default;
  SeqList(std::initializer_list<Seq> seqs) : items_(seqs) {}
  explicit SeqList(std::span<const Seq> seqs) : items_(seqs.begin(), seqs.end()) {}

  /// Number of Seqs in the list.
  [[nodiscard]] int Count() const { return static_cast<int>(items_.size()); }
  /// True when the list holds no Seq.
  [[nodiscard]] bool Empty() const { return items_.empty(); }
  /// The Seq at 0-based `index`. Requires 0 <= index < Count().
  [[nodiscard]] Seq Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
  /// Appends `seq` at the end.
  void Add(Seq seq) { items_.push_back(seq); }
  /// Removes every Seq.
  void Clear() { items_.clear(); }
  /// First index holding `seq`, or -1.
  [[nodiscard]] int IndexOf(Seq seq) const;

  /// The Seqs in order.
  [[nodiscard]] std::span<const Seq> Items() const { return items_; }

  friend bool operator==(const SeqList&, const SeqList&) = default;

 private:
  std::vector<Seq> items_;
};

}  // namespace targetsum
