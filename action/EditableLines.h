// The text of an editable area as lines in a LineStore, with Undo and
// Redo, so that an area of a million lines fills at once and an edit
// costs what the edited lines cost.
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "action/LineStore.h"

namespace targetsum {

/// Lines a user edits. There is always at least one line: an empty text is
/// one empty line, and a text ending in a LF ends with an empty line, as
/// in any text editor ("a\nb" is {"a", "b"}, "a\n" is {"a", ""}).
///
/// Every change is one step of Undo; typing that goes on where the last
/// typing ended joins its step, so that Undo takes back a typed word, not
/// a letter. Assign keeps the replaced store itself in its step, so that
/// replacing a million lines copies none of them.
class EditableLines {
 public:
  /// A place between characters: a line and a byte offset in it, at the
  /// start of a UTF-8 character.
  struct Position {
    std::int64_t line = 0;
    int column = 0;
    friend bool operator==(const Position&, const Position&) = default;
    friend auto operator<=>(const Position&, const Position&) = default;
  };

  EditableLines();

  [[nodiscard]] const LineStore& Lines() const { return *lines_; }
  [[nodiscard]] std::int64_t LineCount() const { return lines_->Count(); }
  [[nodiscard]] std::string_view Line(std::int64_t line) const { return lines_->View(static_cast<int>(line)); }
  /// The place after the last character.
  [[nodiscard]] Position End() const;

  /// The text from `from` to `to` (from <= to), lines joined by LF.
  [[nodiscard]] std::string Text(Position from, Position to) const;
  /// The whole text, lines joined by LF.
  [[nodiscard]] std::string Text() const { return Text(Position{}, End()); }

  /// Replaces the text from `from` to `to` (from <= to) by `text`, whose
  /// LFs break lines, as one step of Undo, and returns the place after the
  /// inserted text. With `typing`, an insertion where the last typed text
  /// ended joins that step. Throws std::out_of_range, changing nothing,
  /// for a place outside the text; a failure to allocate changes nothing
  /// either.
  Position Replace(Position from, Position to, std::string_view text, bool typing = false);

  /// Replaces all the text by `lines` (none: one empty line) as one step
  /// of Undo.
  void Assign(const std::vector<std::string>& lines);
  /// Replaces all the text by `text`, whose LFs break lines ("a\n" is
  /// {"a", ""}), as one step of Undo; the lines go straight into the new
  /// store, none is held on its own.
  void AssignText(std::string_view text);

  [[nodiscard]] bool CanUndo() const { return !undo_.empty(); }
  [[nodiscard]] bool CanRedo() const { return !redo_.empty(); }
  /// Takes back the last step and returns the place after what it brought
  /// back. Requires CanUndo().
  Position Undo();
  /// Does the last undone step again and returns the place after it.
  /// Requires CanRedo().
  Position Redo();
  /// Forgets every step, as after loading a text that is not to be undone.
  void ClearHistory();

 private:
  struct Step {
    Position from;
    std::string removed;
    std::string inserted;
    std::unique_ptr<LineStore> store;  // Assign's step: the other store
    bool typing = false;
  };

  // Puts `fresh` in place of the lines as one step of Undo.
  void Swap(std::unique_ptr<LineStore> fresh);
  void Check(Position at) const;
  // The place after `text` inserted at `from`.
  [[nodiscard]] static Position EndOf(Position from, std::string_view text);
  // Replaces without a step of Undo.
  Position Apply(Position from, Position to, std::string_view text);
  static std::unique_ptr<LineStore> StoreOf(const std::vector<std::string>& lines);

  std::unique_ptr<LineStore> lines_;
  std::vector<Step> undo_;
  std::vector<Step> redo_;
};

}  // namespace targetsum
