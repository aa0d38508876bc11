/*
 * Checks how lines are stored, edited and split, mostly by making the same edits on a plain vector
 * or string and comparing the two. The LineStore tests use enough lines, or long enough ones, to
 * cross the borders of its inner blocks. The EditableLines tests add the history: what counts as
 * one step, and that Undo and Redo walk through the same texts in both directions. The last test
 * fixes how SplitLines treats line feeds at the end, which differs from AssignText.
 */
#include <gtest/gtest.h>

#include "action/EditableLines.h"
#include "action/LineStore.h"
#include "base/LineList.h"

#include <random>

namespace targetsum {
namespace {

TEST(LineStoreTest, KeepsEveryLineAcrossChunksAndIndexPages) {
  LineStore store;
  VectorLineList model;
  for (int i = 0; i < 200000; ++i) {  // several text chunks and index pages
    // Zero to sixteen dots vary the length, so the borders of the chunks fall at different places
    // within a line.
    const std::string line = "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 17), '.');
    store.Add(line);
    model.Add(line);
  }
  store.Add(std::string(3 << 20, 'x'));  // longer than a chunk
  model.Add(std::string(3 << 20, 'x'));
  store.Put(5, "short");
  model.Put(5, "short");
  store.Put(7, std::string(100, 'y'));
  model.Put(7, std::string(100, 'y'));
  // Every later line moves down by one, the long one included, which the comparison below would
  // show.
  store.Delete(70000);
  model.Delete(70000);
  ASSERT_EQ(store.Count(), model.Count());
  for (int i = 0; i < model.Count(); ++i) ASSERT_EQ(store.View(i), model.lines()[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ(store.LongestLine(), std::size_t{3} << 20);
  // Put replaces a line that exists. The index just past the last line is refused and does not
  // append.
  EXPECT_THROW(store.Put(store.Count(), "x"), std::out_of_range);

  store.Clear();
  EXPECT_EQ(store.Count(), 0);
  store.Add("again");
  EXPECT_EQ(store.Get(0), "again");
}

// A chunk made for one long line is not kept for the next output: a
// pasted 64 MB line would otherwise stay held until the window closed.
TEST(LineStoreTest, ClearGivesBackAChunkMadeForALongLine) {
  LineStore store;
  store.Add(std::string(std::size_t{64} << 20, '7'));
  store.Add("8");
  // Shows that the long line is really counted, without which the small figure after Clear would
  // prove nothing.
  ASSERT_GE(store.BytesInUse(), std::uint64_t{64} << 20);
  store.Clear();
  // The bound is not zero, so the store may keep some memory for its next lines.
  EXPECT_LT(store.BytesInUse(), std::uint64_t{4} << 20);
  store.Add("9");
  EXPECT_EQ(store.View(0), "9");
}

// Each case starts again from a, b, c. Removing count lines at first and then putting the new ones
// there covers insertion (count 0), removal (no lines) and appending (first equal to the line
// count).
TEST(LineStoreTest, SpliceReplacesARangeOfLines) {
  struct Case {
    const char* name;
    int first;
    int count;
    std::vector<std::string_view> lines;
    std::vector<std::string> after;
  };
  const std::vector<Case> cases = {
      {"insert in the middle", 1, 0, {"x", "y"}, {"a", "x", "y", "b", "c"}},
      {"remove in the middle", 1, 1, {}, {"a", "c"}},
      {"replace one by three", 2, 1, {"x", "y", "z"}, {"a", "b", "x", "y", "z"}},
      {"replace all by one", 0, 3, {"only"}, {"only"}},
      {"append", 3, 0, {"d"}, {"a", "b", "c", "d"}},
  };
  for (const Case& c : cases) {
    LineStore store;
    for (const char* line : {"a", "b", "c"}) store.Add(line);
    store.Splice(c.first, c.count, c.lines);
    EXPECT_EQ(store.Lines(), c.after) << c.name;
  }
  LineStore store;
  store.Add("a");
  // With one line, first 1 is a valid place to append, but a count of 1 reaches past the end. The
  // negative start is refused even though its range is empty, and neither call may change the
  // store.
  EXPECT_THROW(store.Splice(1, 1, {}), std::out_of_range);
  EXPECT_THROW(store.Splice(-1, 0, {}), std::out_of_range);
  EXPECT_EQ(store.Lines(), std::vector<std::string>{"a"});
}

TEST(LineStoreTest, SpliceMovesLinesAcrossIndexPages) {
  LineStore store;
  std::vector<std::string> model;
  for (int i = 0; i < 150000; ++i) {
    store.Add(std::to_string(i));
    model.push_back(std::to_string(i));
  }
  const std::vector<std::string_view> three = {"p", "q", "r"};
  // Each index refers to the text left by the edit before, so the model has to follow in the same
  // order: 150000 lines become 150003, then 145003, then 145005.
  store.Splice(10, 0, three);
  model.insert(model.begin() + 10, {"p", "q", "r"});
  store.Splice(70000, 5000, {});
  model.erase(model.begin() + 70000, model.begin() + 75000);
  store.Splice(140000, 1, three);
  model.erase(model.begin() + 140000);
  model.insert(model.begin() + 140000, {"p", "q", "r"});
  EXPECT_EQ(store.Lines(), model);
}

// Random edits, some across lines and with line breaks, on the lines and
// on a plain string: the texts agree after each, Undo brings back each
// earlier text in turn, and Redo the later ones.
TEST(EditableLinesTest, EditsUndoAndRedoAgreeWithAPlainString) {
  // A fixed seed gives the same edits on every run, so a failing edit number can be reproduced.
  std::mt19937 random(18);
  EditableLines lines;
  // texts[i] is the whole text after i edits, starting from the empty one; the Undo and Redo loops
  // below use it as their expected history.
  std::vector<std::string> texts = {""};
  const auto offsetOf = [&lines](EditableLines::Position at) {
    std::size_t offset = 0;
    for (std::int64_t line = 0; line < at.line; ++line) offset += lines.Line(line).size() + 1;
    return offset + static_cast<std::size_t>(at.column);
  };
  // The added 1 makes the end of a line a possible place and keeps the divisor above zero for an
  // empty line.
  const auto place = [&]() {
    const auto line = static_cast<std::int64_t>(random() % static_cast<unsigned>(lines.LineCount()));
    return EditableLines::Position{line, static_cast<int>(random() % (lines.Line(line).size() + 1))};
  };
  const std::vector<std::string> inserts = {"", "7", "12\n", "\n", "a\nbb\n\nc", " 3 "};
  for (int edit = 0; edit < 300; ++edit) {
    EditableLines::Position from = place();
    EditableLines::Position to = place();
    // Replace refuses a range whose end comes before its start.
    if (to < from) std::swap(from, to);
    const std::string& text = inserts[random() % inserts.size()];
    std::string expected = texts.back();
    // Has to be worked out before Replace, since offsetOf measures the lines as they are now.
    expected.replace(offsetOf(from), offsetOf(to) - offsetOf(from), text);
    const EditableLines::Position end = lines.Replace(from, to, text);
    ASSERT_EQ(lines.Text(), expected) << "edit " << edit;
    ASSERT_EQ(offsetOf(end), offsetOf(from) + text.size());
    texts.push_back(expected);
  }
  // The body sees 299 down to 0, one Undo for each edit. An edit that changes nothing would
  // therefore have to count as a step too.
  for (std::size_t i = texts.size() - 1; i-- > 0;) {
    ASSERT_TRUE(lines.CanUndo());
    (void)lines.Undo();
    ASSERT_EQ(lines.Text(), texts[i]) << "undo to " << i;
  }
  EXPECT_FALSE(lines.CanUndo());
  for (std::size_t i = 1; i < texts.size(); ++i) {
    (void)lines.Redo();
    ASSERT_EQ(lines.Text(), texts[i]) << "redo to " << i;
  }
  EXPECT_FALSE(lines.CanRedo());
}

TEST(EditableLinesTest, TypingOnJoinsOneStepAndAnEditElsewhereStartsAnother) {
  EditableLines lines;
  lines.Assign({"12", "34"});
  EditableLines::Position at{1, 2};
  // Each call starts where the last one ended, so the four join into one step, even across the
  // line feed.
  for (const char* typed : {"5", "6", "\n", "7"}) at = lines.Replace(at, at, typed, true);
  EXPECT_EQ(lines.Text(), "12\n3456\n7");
  (void)lines.Replace({0, 0}, {0, 0}, "0", true);  // elsewhere
  EXPECT_EQ(lines.Text(), "012\n3456\n7");
  (void)lines.Undo();
  EXPECT_EQ(lines.Text(), "12\n3456\n7");
  (void)lines.Undo();
  EXPECT_EQ(lines.Text(), "12\n34");
  (void)lines.Undo();
  // The third Undo takes back Assign, which is a step of its own. An empty text still has one
  // line.
  EXPECT_EQ(lines.Text(), "");
  EXPECT_EQ(lines.LineCount(), 1);
}

TEST(EditableLinesTest, AssignOfAMillionLinesIsOneStep) {
  EditableLines lines;
  (void)lines.Replace({0, 0}, {0, 0}, "typed\n 9");
  std::vector<std::string> many;
  for (int i = 0; i < 1000000; ++i) many.push_back(std::to_string(i));
  lines.Assign(many);
  EXPECT_EQ(lines.LineCount(), 1000000);
  EXPECT_EQ(lines.Line(999999), "999999");
  (void)lines.Undo();
  EXPECT_EQ(lines.Text(), "typed\n 9");
  (void)lines.Redo();
  // Redo has to bring back the whole list, not just its count or its last line.
  EXPECT_EQ(lines.Lines().Lines(), many);
}

// Assigning a text splits it as Replace does, as one step of Undo.
TEST(EditableLinesTest, AssignTextSplitsAtLineFeedsAsOneStep) {
  const struct {
    const char* text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"5", {"5"}},
      {"5\n", {"5", ""}},
      {"\n\n7\n 8", {"", "", "7", " 8"}},
      {"\xC3\xA9\r\n3", {"\xC3\xA9\r", "3"}},
  };
  for (const auto& c : cases) {
    EditableLines lines;
    (void)lines.Replace({0, 0}, {0, 0}, "typed");
    lines.AssignText(c.text);
    EXPECT_EQ(lines.Lines().Lines(), c.lines) << c.text;
    // Joining the lines gives back the very same text, so a line feed at the end has to leave an
    // empty last line and a carriage return has to stay.
    EXPECT_EQ(lines.Text(), c.text);
    (void)lines.Undo();
    EXPECT_EQ(lines.Text(), "typed");
  }
}

TEST(EditableLinesTest, PlacesOutsideTheTextChangeNothing) {
  EditableLines lines;
  lines.Assign({"ab"});
  // Column 2 is the end of "ab" and still valid, column 3 is not. The next two calls try a missing
  // line and a reversed range.
  EXPECT_THROW((void)lines.Replace({0, 3}, {0, 3}, "x"), std::out_of_range);
  EXPECT_THROW((void)lines.Replace({1, 0}, {1, 0}, "x"), std::out_of_range);
  EXPECT_THROW((void)lines.Replace({0, 2}, {0, 1}, "x"), std::out_of_range);
  EXPECT_EQ(lines.Text(), "ab");
  (void)lines.Undo();
  // One Undo takes back Assign and leaves nothing, so the refused edits added no step.
  EXPECT_FALSE(lines.CanUndo());
}

// A line feed ends a line here and does not start another: "a\n" is one line and an empty text
// none, where AssignText gives two and one.
TEST(SplitLinesTest, SplitsAtLineFeedsOnly) {
  EXPECT_EQ(SplitLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitLines("a\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitLines("a\r\n\nb"), (std::vector<std::string>{"a\r", "", "b"}));
  EXPECT_EQ(SplitLines("\n\n"), (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace targetsum
