/*
 * Keeps a text as lines and makes its changes reversible. Replace edits a range through Apply and
 * records the removed and inserted text; Assign and AssignText build a whole new store and swap it
 * in, so their step holds the other store instead. Undo and Redo reverse or repeat the last step
 * and move it between the two histories, while a new change clears what could be redone. Room in
 * the histories is reserved before the text changes, so that recording the step cannot fail
 * afterwards.
 */
#include "action/EditableLines.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/Growth.h"

namespace targetsum {
namespace {

// Yields at least one piece, even for an empty text; "a\n" gives "a" and "". The pieces are views
// into `text`.
std::vector<std::string_view> Pieces(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

}  // namespace

EditableLines::EditableLines() : lines_(StoreOf({})) {}

std::unique_ptr<LineStore> EditableLines::StoreOf(const std::vector<std::string>& lines) {
  auto store = std::make_unique<LineStore>();
  for (const std::string& line : lines) store->Add(line);
  if (lines.empty()) store->Add("");
  return store;
}

EditableLines::Position EditableLines::End() const {
  const std::int64_t last = LineCount() - 1;
  return Position{last, static_cast<int>(Line(last).size())};
}

// A column equal to the line's size is allowed, being the place after its last character. The line
// number is tested first, so Line() is not asked for a line outside the text.
void EditableLines::Check(Position at) const {
  if (at.line < 0 || at.line >= LineCount() || at.column < 0 ||
      static_cast<std::size_t>(at.column) > Line(at.line).size())
    throw std::out_of_range("place outside the text");
}

std::string EditableLines::Text(Position from, Position to) const {
  Check(from);
  Check(to);
  if (to < from) throw std::out_of_range("the end is before the start");
  if (from.line == to.line)
    return std::string(Line(from.line).substr(static_cast<std::size_t>(from.column),
                                              static_cast<std::size_t>(to.column - from.column)));
  std::string text(Line(from.line).substr(static_cast<std::size_t>(from.column)));
  for (std::int64_t line = from.line + 1; line < to.line; ++line) {
    text.push_back('\n');
    text.append(Line(line));
  }
  text.push_back('\n');
  text.append(Line(to.line).substr(0, static_cast<std::size_t>(to.column)));
  return text;
}

EditableLines::Position EditableLines::EndOf(Position from, std::string_view text) {
  const std::size_t lastBreak = text.rfind('\n');
  if (lastBreak == std::string_view::npos) return Position{from.line, from.column + static_cast<int>(text.size())};
  const auto breaks = static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
  return Position{from.line + breaks, static_cast<int>(text.size() - lastBreak - 1)};
}

// The first and last new lines take the kept head of `from`'s line and
// tail of `to`'s: "ab|cd" with "X\nY" at | gives "abX" and "Ycd".
EditableLines::Position EditableLines::Apply(Position from, Position to, std::string_view text) {
  const std::vector<std::string_view> pieces = Pieces(text);
  std::string first(Line(from.line).substr(0, static_cast<std::size_t>(from.column)));
  first.append(pieces.front());
  // A single piece is both first and last, so the kept head and tail meet in one line and `first`
  // is not listed below.
  std::string last = pieces.size() == 1 ? std::move(first) : std::string(pieces.back());
  last.append(Line(to.line).substr(static_cast<std::size_t>(to.column)));
  std::vector<std::string_view> lines;
  lines.reserve(pieces.size());
  if (pieces.size() > 1) {
    lines.push_back(first);
    lines.insert(lines.end(), pieces.begin() + 1, pieces.end() - 1);
  }
  lines.push_back(last);
  lines_->Splice(static_cast<int>(from.line), static_cast<int>(to.line - from.line + 1), lines);
  return EndOf(from, text);
}

EditableLines::Position EditableLines::Replace(Position from, Position to, std::string_view text, bool typing) {
  // Text() checks both places and throws before anything has changed.
  Step step{from, Text(from, to), std::string(text), nullptr, typing};
  // Made ready before the change, so that nothing can fail after it.
  const bool joins = typing && step.removed.empty() && !undo_.empty() && undo_.back().typing &&
                     undo_.back().removed.empty() && EndOf(undo_.back().from, undo_.back().inserted) == from;
  std::string joined;
  if (joins) joined = undo_.back().inserted + step.inserted;
  ReserveMore(undo_, 1);
  const Position end = Apply(from, to, text);
  redo_.clear();
  if (joins)
    undo_.back().inserted = std::move(joined);
  else
    undo_.push_back(std::move(step));
  return end;
}

void EditableLines::Assign(const std::vector<std::string>& lines) { Swap(StoreOf(lines)); }

void EditableLines::AssignText(std::string_view text) {
  auto fresh = std::make_unique<LineStore>();
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\n', start);
    fresh->Add(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  Swap(std::move(fresh));
}

void EditableLines::Swap(std::unique_ptr<LineStore> fresh) {
  ReserveMore(undo_, 1);
  std::swap(lines_, fresh);
  redo_.clear();
  // After the swap `fresh` holds the replaced lines.
  undo_.push_back(Step{Position{}, {}, {}, std::move(fresh), false});
}

EditableLines::Position EditableLines::Undo() {
  Step& step = undo_.back();
  ReserveMore(redo_, 1);
  Position end{};
  if (step.store != nullptr) {
    std::swap(lines_, step.store);
  } else {
    end = Apply(step.from, EndOf(step.from, step.inserted), step.removed);
  }
  step.typing = false;  // typing after an Undo starts a step of its own
  redo_.push_back(std::move(step));
  undo_.pop_back();
  return end;
}

EditableLines::Position EditableLines::Redo() {
  Step& step = redo_.back();
  ReserveMore(undo_, 1);
  Position end{};
  if (step.store != nullptr) {
    std::swap(lines_, step.store);
  } else {
    end = Apply(step.from, EndOf(step.from, step.removed), step.inserted);
  }
  // Undo cleared the step's typing mark, so typing after a Redo does not join it either.
  undo_.push_back(std::move(step));
  redo_.pop_back();
  return end;
}

void EditableLines::ClearHistory() {
  undo_.clear();
  redo_.clear();
}

}  // namespace targetsum
