// Undo and redo on the History of a page: pushes with coalescing, the caps,
// the press-time snapshot, and what undo and redo hand back.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "velmora/model/history.h"

using namespace velmora;
using testing::ElementsAre;

namespace {

// A snapshot told apart by its dialogue text, with `records` edit records.
Snapshot snap(const std::string& text, int records = 0) {
  Snapshot s;
  s.text = text;
  // Only the number of records counts here, as the log lines report it: a state made with
  // `records` 2 reads 確定済み 2件 once it is restored. The records themselves are all alike.
  for (int i = 0; i < records; ++i) s.edits.push_back(make_record(Json{{"kind", "text"}}));
  return s;
}

// Lists a stack from its oldest entry to its newest, so one comparison checks order and size
// together. The last text is the state the next undo or redo hands back.
std::vector<std::string> texts(const std::vector<Snapshot>& stack) {
  std::vector<std::string> out;
  for (const Snapshot& s : stack) out.push_back(s.text);
  return out;
}

// Two regions built with the same arguments are equal in every member, so a drag case differs only
// in what it names.
Region bubble_at(raster::BoxI box, std::optional<PointI> tail) {
  Region r;
  r.kind = RegionKind::Bubble;
  r.box = box;
  r.tail = tail;
  return r;
}

// ---- coalescing ---------------------------------------------------------------

struct RunCase {
  const char* what;
  std::vector<const char*> tags;     // one push per tag; push i snapshots the state "i"
  std::vector<std::string> history;  // what the undo stack holds afterwards
};

// gtest finds this through the namespace of RunCase, so it has to stay beside the type. Without it
// a failing case would be printed as raw bytes instead of its description.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.what; }

class Coalescing : public testing::TestWithParam<RunCase> {};

// A push merges when its tag coalesces and equals the tag of the push before it. In the second
// case pushes 0 to 5 are arrow, arrow, typing, typing, typing, arrow: 1, 3 and 4 merge into the
// run they continue, which leaves 0, 2 and 5. The last arrow does not rejoin the first run.
TEST_P(Coalescing, KeepsTheStateBeforeEachRun) {
  History h;
  for (size_t i = 0; i < GetParam().tags.size(); ++i) push_step(h, GetParam().tags[i], snap(std::to_string(i)));
  EXPECT_EQ(texts(h.history), GetParam().history);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Coalescing,
    testing::Values(
        RunCase{"a run of arrows is one step", {TAG_ARROW, TAG_ARROW, TAG_ARROW}, {"0"}},
        RunCase{"arrows, typing, arrows are three steps",
                {TAG_ARROW, TAG_ARROW, TAG_TYPING, TAG_TYPING, TAG_TYPING, TAG_ARROW},
                {"0", "2", "5"}},
        RunCase{"text-area arrows are a run of their own",
                {TAG_ARROW, TAG_ARROW, TAG_ARROW_TEXT, TAG_ARROW_TEXT, TAG_ARROW},
                {"0", "2", "4"}},
        RunCase{"a step between two typing runs splits them", {TAG_TYPING, TAG_APPLY, TAG_TYPING}, {"0", "1", "2"}},
        RunCase{"tags that do not coalesce never merge", {TAG_MOVE_BOX, TAG_MOVE_BOX, TAG_PICK_LINE, TAG_PICK_LINE},
                {"0", "1", "2", "3"}},
        RunCase{"an unknown tag does not coalesce", {"何か", "何か"}, {"0", "1"}}));

// push_step also accepts a function in place of a snapshot and calls it only when the push really
// adds a step. Long typing runs therefore cost one snapshot, and the return value tells whether a
// step was added.
TEST(Coalescing, TakesNoSnapshotForAPushThatAddsNothing) {
  History h;
  int taken = 0;
  auto take = [&] {
    ++taken;
    return snap("s");
  };
  EXPECT_TRUE(push_step(h, TAG_TYPING, take));
  EXPECT_FALSE(push_step(h, TAG_TYPING, take));
  EXPECT_FALSE(push_step(h, TAG_TYPING, take));
  EXPECT_EQ(taken, 1);
  EXPECT_EQ(h.history.size(), 1u);
}

// A tag that does not coalesce is remembered as no tag at all, so the push after it has nothing to
// match and becomes a step of its own.
TEST(Coalescing, LastTagFollowsTheLastPushOnly) {
  History h;
  push_step(h, TAG_ARROW, snap("0"));
  EXPECT_EQ(h._last_tag, std::optional<std::string>(TAG_ARROW));
  push_step(h, TAG_RECALL, snap("1"));
  EXPECT_EQ(h._last_tag, std::nullopt);
}

// ---- caps ---------------------------------------------------------------------

TEST(Caps, TwoHundredAndOnePushesKeepTheNewestTwoHundred) {
  History h;
  // The loop runs to 200 inclusive, so it makes 201 pushes and "0" falls off the front. The tag
  // must be one that does not coalesce, or the whole loop would leave a single entry.
  for (int i = 0; i <= 200; ++i) push_step(h, TAG_APPLY, snap(std::to_string(i)));
  ASSERT_EQ(h.history.size(), HISTORY_MAX);
  EXPECT_EQ(h.history.front().text, "1");
  EXPECT_EQ(h.history.back().text, "200");

  for (int i = 0; i < 200; ++i) {
    HistoryMove m = undo_step(h, snap("now"));
    ASSERT_TRUE(m.restore) << "undo " << i;
  }
  // The 201st undo finds nothing left. It must not put "now" on the redo stack either, which the
  // size check below would not reveal by itself because that stack is already at its cap.
  HistoryMove last = undo_step(h, snap("now"));
  EXPECT_FALSE(last.restore);
  EXPECT_EQ(last.log_line, UNDO_EMPTY_LOG);
  EXPECT_EQ(h.redo_stack.size(), HISTORY_MAX);
}

// Full stacks on both sides: the stack that receives the current state drops
// its oldest entry.
TEST(Caps, UndoAndRedoDropTheOldestOfAFullStack) {
  History h;
  // The stacks are filled directly because a push empties the redo stack, so pushing alone can
  // never make both full.
  for (int i = 0; i < 200; ++i) {
    h.history.push_back(snap("h" + std::to_string(i)));
    h.redo_stack.push_back(snap("r" + std::to_string(i)));
  }
  // Takes "h199" off the undo stack and puts "u" on the redo stack, which already holds 200, so
  // "r0" is dropped.
  undo_step(h, snap("u"));
  EXPECT_EQ(h.redo_stack.size(), HISTORY_MAX);
  EXPECT_EQ(h.redo_stack.front().text, "r1");
  EXPECT_EQ(h.redo_stack.back().text, "u");

  h.history.push_back(snap("h199"));  // full again
  // Takes "u" back off the redo stack and puts "v" on the refilled undo stack, so this time "h0"
  // is dropped.
  redo_step(h, snap("v"));
  EXPECT_EQ(h.history.size(), HISTORY_MAX);
  EXPECT_EQ(h.history.front().text, "h1");
  EXPECT_EQ(h.history.back().text, "v");
}

// ---- undo and redo --------------------------------------------------------------

// Typing "abc" key by key: the editor pushes before each key takes effect.
TEST(UndoRedo, ATypingRunUndoesAndRedoesAsOneStep) {
  History h;
  Snapshot state = snap("", 2);
  for (char c : std::string("abc")) {
    // The snapshot is taken before the key is added, so the first push keeps "" and those made at
    // "a" and "ab" merge into it. Pushing after the change would leave no way back to the empty
    // text.
    push_step(h, TAG_TYPING, state);
    state.text += c;
  }
  HistoryMove back = undo_step(h, state);
  ASSERT_TRUE(back.restore);
  EXPECT_EQ(back.restore->text, "");
  EXPECT_EQ(back.log_line, "↩️ ひとつ戻しました（あと 0回戻せます／確定済み 2件）");
  // The restored snapshot becomes the current state, as redo_step will store whatever it is given
  // as the next undo step. That is why the undo stack ends up holding "" again.
  state = *back.restore;

  HistoryMove forward = redo_step(h, state);
  ASSERT_TRUE(forward.restore);
  EXPECT_EQ(forward.restore->text, "abc");
  EXPECT_EQ(forward.log_line, "↪️ ひとつやり直しました（あと 0回やり直せます／確定済み 2件）");
  EXPECT_THAT(texts(h.history), ElementsAre(""));
  EXPECT_TRUE(h.redo_stack.empty());
}

// Apply twice (each apply adds a record), undo both, redo both: the counts in
// the log lines are the steps left and the records of the restored state.
TEST(UndoRedo, StepsComeBackInOrderWithTheirCounts) {
  History h;
  push_step(h, TAG_APPLY, snap("before first", 0));
  push_step(h, TAG_APPLY, snap("before second", 1));
  Snapshot now = snap("after second", 2);

  HistoryMove u1 = undo_step(h, now);
  EXPECT_EQ(u1.restore->text, "before second");
  EXPECT_EQ(u1.log_line, "↩️ ひとつ戻しました（あと 1回戻せます／確定済み 1件）");
  // Each move is given the state the previous one restored. Passing `now` again would put "after
  // second" on the redo stack twice and lose "before second".
  HistoryMove u2 = undo_step(h, *u1.restore);
  EXPECT_EQ(u2.restore->text, "before first");
  EXPECT_EQ(u2.log_line, "↩️ ひとつ戻しました（あと 0回戻せます／確定済み 0件）");
  EXPECT_THAT(texts(h.redo_stack), ElementsAre("after second", "before second"));

  HistoryMove r1 = redo_step(h, *u2.restore);
  EXPECT_EQ(r1.restore->text, "before second");
  EXPECT_EQ(r1.log_line, "↪️ ひとつやり直しました（あと 1回やり直せます／確定済み 1件）");
  HistoryMove r2 = redo_step(h, *r1.restore);
  EXPECT_EQ(r2.restore->text, "after second");
  EXPECT_EQ(r2.log_line, "↪️ ひとつやり直しました（あと 0回やり直せます／確定済み 2件）");
  EXPECT_THAT(texts(h.history), ElementsAre("before first", "before second"));

  // A refused redo leaves the undo stack at two entries: the state passed in is dropped, not
  // stored.
  HistoryMove r3 = redo_step(h, *r2.restore);
  EXPECT_FALSE(r3.restore);
  EXPECT_EQ(r3.log_line, REDO_EMPTY_LOG);
  EXPECT_EQ(h.history.size(), 2u);
}

// The coalescing tags are included because the undo before them has ended any run: they too must
// add a step and drop the steps that could be redone.
TEST(UndoRedo, ANewStepAfterUndoEmptiesTheRedoStack) {
  for (const char* tag : {TAG_APPLY, TAG_ARROW, TAG_TYPING}) {
    History h;
    push_step(h, TAG_APPLY, snap("0"));
    push_step(h, TAG_APPLY, snap("1"));
    undo_step(h, snap("2"));
    undo_step(h, snap("1"));
    ASSERT_EQ(h.redo_stack.size(), 2u);
    EXPECT_TRUE(push_step(h, tag, snap("0'"))) << tag;
    EXPECT_TRUE(h.redo_stack.empty()) << tag;
    EXPECT_EQ(redo_step(h, snap("x")).log_line, REDO_EMPTY_LOG) << tag;
  }
}

// Undo ends a run: typing after an undo is a new step even with the same tag.
TEST(UndoRedo, UndoAndRedoEndACoalescingRun) {
  History h;
  push_step(h, TAG_TYPING, snap("a"));
  push_step(h, TAG_TYPING, snap("b"));
  // The two pushes merged into "a", so this undo restores "a" and leaves the undo stack empty. If
  // the typing tag survived it, the next push would merge into a step that no longer exists, and
  // the new typing could not be undone.
  undo_step(h, snap("ab"));
  EXPECT_EQ(h._last_tag, std::nullopt);
  EXPECT_TRUE(push_step(h, TAG_TYPING, snap("a")));
  push_step(h, TAG_TYPING, snap("ax"));
  undo_step(h, snap("axy"));
  // Now the same for redo: it brings back "axy", and typing that goes on from there must start a
  // step of its own.
  redo_step(h, snap("a"));
  EXPECT_EQ(h._last_tag, std::nullopt);
  EXPECT_TRUE(push_step(h, TAG_TYPING, snap("axy")));
}

TEST(UndoRedo, AnEmptyStackChangesNothing) {
  History h;
  // Set by hand, since a real typing push would also put an entry on the undo stack. A refused
  // undo changes no state, so it does not end the run in progress.
  h._last_tag = TAG_TYPING;
  HistoryMove m = undo_step(h, snap("now"));
  EXPECT_FALSE(m.restore);
  EXPECT_EQ(m.log_line, UNDO_EMPTY_LOG);
  EXPECT_TRUE(h.redo_stack.empty());
  EXPECT_EQ(h._last_tag, std::optional<std::string>(TAG_TYPING));
}

// ---- the press-time snapshot -------------------------------------------------------

TEST(Pending, IsPushedOnceWithoutCoalescing) {
  History h;
  // Leaves typing as the last tag, so the pending snapshot, pushed with the same tag, would be
  // merged away if it went through the coalescing rule.
  push_step(h, TAG_TYPING, snap("typed"));
  h.redo_stack.push_back(snap("redo"));
  h._pending = snap("press");
  EXPECT_TRUE(push_pending(h, TAG_TYPING));  // even a coalescing tag is pushed plainly
  EXPECT_THAT(texts(h.history), ElementsAre("typed", "press"));
  EXPECT_FALSE(h._pending);
  EXPECT_TRUE(h.redo_stack.empty());
  EXPECT_EQ(h._last_tag, std::nullopt);
  // The first call used up the pending snapshot, so a second one for the same press adds nothing.
  EXPECT_FALSE(push_pending(h, TAG_RECALL));
  EXPECT_EQ(h.history.size(), 2u);
}

struct DragCase {
  const char* what;
  std::optional<Region> at_press;
  std::optional<Region> at_release;
  // Also decides the redo stack: a drag that adds a step empties it, and one that changes nothing
  // keeps it.
  bool pushed;
};

void PrintTo(const DragCase& c, std::ostream* os) { *os << c.what; }

class RegionDragEnd : public testing::TestWithParam<DragCase> {};

// The region at release is compared with the one inside the press-time snapshot. The pending
// snapshot is cleared in both outcomes, so a later release can't push a state left over from an
// earlier press.
TEST_P(RegionDragEnd, PushesOnlyWhenBoxOrTailChanged) {
  History h;
  h.redo_stack.push_back(snap("redo"));
  Snapshot press = snap("press");
  press.region = GetParam().at_press;
  h._pending = press;
  EXPECT_EQ(push_pending_if_moved(h, GetParam().at_release), GetParam().pushed);
  EXPECT_FALSE(h._pending);
  EXPECT_EQ(h.history.size(), GetParam().pushed ? 1u : 0u);
  EXPECT_EQ(h.redo_stack.empty(), GetParam().pushed);
}

const raster::BoxI kBox{100, 50, 80, 60};

// The moved and resized cases differ by one pixel, as there is no tolerance at this point. A
// region or tail that is present on one side only counts as a change.
INSTANTIATE_TEST_SUITE_P(
    Drags, RegionDragEnd,
    testing::Values(
        DragCase{"released where it began", bubble_at(kBox, PointI{90, 200}), bubble_at(kBox, PointI{90, 200}), false},
        DragCase{"box moved", bubble_at(kBox, std::nullopt), bubble_at({101, 50, 80, 60}, std::nullopt), true},
        DragCase{"box resized", bubble_at(kBox, std::nullopt), bubble_at({100, 50, 80, 61}, std::nullopt), true},
        DragCase{"tail tip moved", bubble_at(kBox, PointI{90, 200}), bubble_at(kBox, PointI{90, 201}), true},
        DragCase{"tail appeared", bubble_at(kBox, std::nullopt), bubble_at(kBox, PointI{90, 200}), true},
        DragCase{"other members do not count",
                 [] {
                   Region r = bubble_at(kBox, std::nullopt);
                   r.seed = 7;
                   return r;
                 }(),
                 bubble_at(kBox, std::nullopt), false},
        DragCase{"region gone", bubble_at(kBox, std::nullopt), std::nullopt, true}));

// Without a snapshot from the press there is nothing to compare with or to push, whatever region
// is passed.
TEST(Pending, NoPressTimeSnapshotNoStep) {
  History h;
  EXPECT_FALSE(push_pending_if_moved(h, bubble_at(kBox, std::nullopt)));
  EXPECT_TRUE(h.history.empty());
}

}  // namespace
