// Clearing up after a killed save, state by state: what is finished, what is
// removed, and what is left alone because it is not the editor's or no longer
// matches its journal.
#include "velmora/model/save_journal.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/test_support.h"
#include "folder_tree.h"

using namespace velmora;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

using folder_tree::Tree;
using folder_tree::tree_of;
using folder_tree::plant;

// The second save of P001.png: its journal, with `dir` the page folder.
std::string journal_of(const TempDir& dir) {
  const std::string d = dir.str(), a = d + "/旧版";
  // The order matters: the old image and record file go to the archive before the new ones take
  // their names. Were a .saving file renamed first, it would replace the old version before that
  // was archived.
  return save_journal_text(d, {{d + "/P001.png", a + "/P001_old2.png"},
                               {d + "/P001.edits.json", a + "/P001_old2.edits.json"},
                               {d + "/P001.png.saving", d + "/P001.png"},
                               {d + "/P001.edits.json.saving", d + "/P001.edits.json"}});
}

// The folder before the save. A name ending in a slash stands for a directory and has empty
// contents. P001_old.png is taken by the first version, which is why this save archives to
// P001_old2.
const Tree kOld = {{"P001.png", "old"}, {"P001.edits.json", "old rec"}, {"旧版/", ""}, {"旧版/P001_old.png", "first"}};
// The folder once every rename is done: the contents kOld had under the page's names now sit under
// the old2 names, and the first version is untouched.
const Tree kNew = {{"P001.png", "new"},
                   {"P001.edits.json", "new rec"},
                   {"旧版/", ""},
                   {"旧版/P001_old.png", "first"},
                   {"旧版/P001_old2.png", "old"},
                   {"旧版/P001_old2.edits.json", "old rec"}};
// The new files as written beside the page before any rename. Their contents equal those of
// P001.png and P001.edits.json in kNew, so moved files can be told from old ones.
const Tree kTemps = {{"P001.png.saving", "new"}, {"P001.edits.json.saving", "new rec"}};

// When both trees hold a name, the entry of `a` stays, because insert does not overwrite. To
// change a file's contents, take it out with without() first.
Tree joined(Tree a, const Tree& b) {
  a.insert(b.begin(), b.end());
  return a;
}
// A name that is not in the tree is ignored, so a misspelt one would silently leave the tree as it
// was.
Tree without(Tree a, std::initializer_list<const char*> names) {
  for (const char* n : names) a.erase(n);
  return a;
}

TEST(RecoverInterruptedSaves, FinishesAWholeJournalAndUndoesEverythingElse) {
  enum Journal { None, Cut, Whole };
  struct Case {
    const char* label;
    Tree files;
    Journal journal;
    Tree after;
    std::vector<std::string> completed, removed;
  };
  const std::string jn = "P001.png.saving.journal";
  // The whole journal is the turning point. Before it exists, or while it is cut short, the old
  // version stands and the new files are removed; once it is whole, the save is carried through
  // from whichever rename it had reached. The cases follow a save in time order, so each is a
  // moment at which it may be killed.
  const Case cases[] = {
      {"new files written, no journal yet", joined(kOld, kTemps), None, kOld, {}, {"P001.edits.json.saving", "P001.png.saving"}},
      {"only the image written, half", joined(kOld, {{"P001.png.saving", "ne"}}), None, kOld, {}, {"P001.png.saving"}},
      {"the journal cut short", joined(kOld, kTemps), Cut, kOld, {}, {jn, "P001.edits.json.saving", "P001.png.saving"}},
      {"the journal whole, nothing moved", joined(kOld, kTemps), Whole, kNew, {"P001.png"}, {}},
      {"the old image archived",
       joined(without(kOld, {"P001.png"}), joined(kTemps, {{"旧版/P001_old2.png", "old"}})), Whole, kNew, {"P001.png"}, {}},
      {"the new image in place, the record file not",
       joined(without(kNew, {"P001.edits.json"}), {{"P001.edits.json.saving", "new rec"}}), Whole, kNew, {"P001.png"}, {}},
      {"every rename done", kNew, Whole, kNew, {"P001.png"}, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    plant(dir.path(), c.files);
    const std::string j = journal_of(dir);
    // Dropping the last three bytes takes off the end of the text, as a write stopped midway
    // would.
    if (c.journal == Cut) testing_support::write_text(dir / jn, j.substr(0, j.size() - 3));
    if (c.journal == Whole) testing_support::write_text(dir / jn, j);
    SaveRecovery r = recover_interrupted_saves(dir.str());
    // No expected tree contains the journal, so this also checks that it is deleted once the
    // recovery is over.
    EXPECT_EQ(tree_of(dir.path()), c.after) << c.label;
    EXPECT_EQ(r.completed, c.completed) << c.label;
    // The lists are compared in order: a cut journal is reported before the new files it belonged
    // to.
    EXPECT_EQ(r.removed, c.removed) << c.label;
    EXPECT_TRUE(r.problems.empty()) << c.label << ": " << testing::PrintToString(r.problems);
    // Run again, as after a kill during the first run: nothing more to do.
    r = recover_interrupted_saves(dir.str());
    EXPECT_TRUE(r.completed.empty() && r.removed.empty() && r.problems.empty()) << c.label;
  }
}

TEST(RecoverInterruptedSaves, LeavesAJournalThatDoesNotMatchTheFilesOrIsNotOurs) {
  struct Case {
    const char* label;
    Tree files;
    std::string journal;  // "" for the save's own
    std::string problem;
  };
  // In the first case the journal is genuine but a rename can no longer be made: P001.png has been
  // archived and P001.png.saving is gone. The others have readable journals whose marker or paths
  // are not those of a save of P001, and they must be refused although the new files are there.
  const Case cases[] = {
      {"the new files gone after the old image was archived",
       joined(without(kOld, {"P001.png"}), {{"旧版/P001_old2.png", "old"}}), "",
       "P001.png.saving: missing, so "},
      {"a journal of another program", joined(kOld, kTemps), "{\"moves\": [[\"P001.png\", \"x\"]]}",
       "not a journal of this editor's saves"},
      {"a rename out of the folder", joined(kOld, kTemps),
       "{\"journal\": \"velmora save\", \"moves\": [[\"../P001.png\", \"P001.png\"]]}",
       "not a journal of this editor's saves"},
      // A journal names its own page's files only: one planted in a folder
      // from elsewhere moves nothing of another page.
      {"a rename of another page's image", joined(kOld, joined(kTemps, {{"P002.png", "two"}})),
       "{\"journal\": \"velmora save\", \"moves\": [[\"P002.png\", \"旧版/P002_old.png\"]]}",
       "not a journal of this editor's saves"},
      {"a page whose name only starts like this one's", joined(kOld, joined(kTemps, {{"P0010.png", "ten"}})),
       "{\"journal\": \"velmora save\", \"moves\": [[\"P0010.png\", \"旧版/P001_old9.png\"]]}",
       "not a journal of this editor's saves"},
      {"a rename into a folder other than the archive", joined(kOld, kTemps),
       "{\"journal\": \"velmora save\", \"moves\": [[\"P001.png\", \"x/P001.png\"]]}",
       "not a journal of this editor's saves"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Tree files = c.files;
    // The journal is added to the tree itself, so comparing the folder with `files` afterwards
    // shows that the refused journal is kept along with everything else.
    files["P001.png.saving.journal"] = c.journal.empty() ? journal_of(dir) : c.journal;
    plant(dir.path(), files);
    SaveRecovery r = recover_interrupted_saves(dir.str());
    EXPECT_EQ(tree_of(dir.path()), files) << c.label;
    ASSERT_EQ(r.problems.size(), 1u) << c.label;
    EXPECT_THAT(r.problems[0], testing::StartsWith(dir.str() + "/P001.png.saving.journal: ")) << c.label;
    EXPECT_THAT(r.problems[0], testing::HasSubstr(c.problem)) << c.label;
    // The .saving files must stay as well: with a journal that cannot be followed, they are
    // neither moved into place nor cleared away as leftovers.
    EXPECT_TRUE(r.completed.empty() && r.removed.empty()) << c.label;
  }
}

TEST(RecoverInterruptedSaves, TouchesNoFileThatIsNotASavesOwn) {
  TempDir dir;
  // Each entry comes close to a save's temporary file but misses in one respect, such as the
  // ending, the kind of page name, being a directory, or lying inside the archive.
  const Tree strangers = {{"notes.saving.txt", "mine"},
                          {"notes.txt.saving", "mine"},
                          {"P001_old.png.saving", "a derived name is never saved"},
                          {"P001.png.saving.journal.bak", "x"},
                          {"P002.png.saving/", ""},
                          {"旧版/", ""},
                          {"旧版/P001.png.saving", "never looked into"},
                          {"P001.png", "page"}};
  // These two are real leftovers without a journal, placed among the strangers so the test also
  // shows that clearing up ran. The upper-case extension counts as a page image too.
  plant(dir.path(), joined(strangers, {{"P003.JPG.saving", "cut"}, {"P003.edits.json.saving", "cut"}}));
  SaveRecovery r = recover_interrupted_saves(dir.str());
  EXPECT_THAT(r.removed, testing::ElementsAre("P003.JPG.saving", "P003.edits.json.saving"));
  EXPECT_EQ(tree_of(dir.path()), strangers);
}

TEST(SaveJournalText, RefusesAPathOutsideThePageFolder) {
  // The first path lies in a sibling folder and the second one level below the archive. Paths must
  // be directly in the page folder or directly in 旧版.
  EXPECT_THROW(save_journal_text("/a/b", {{"/a/c/P001.png", "/a/b/P001.png"}}), std::runtime_error);
  EXPECT_THROW(save_journal_text("/a/b", {{"/a/b/旧版/x/P001.png", "/a/b/P001.png"}}), std::runtime_error);
  const std::string text = save_journal_text("/a/b/", {{"/a/b/P001.png", "/a/b/旧版/P001_old.png"}});
  // The text is read back against a different folder, /c, and the moves come out under it. The
  // journal therefore does not depend on where the folder was when it was written, and the
  // trailing slash of "/a/b/" leaves no double slash behind.
  JournalRead read = read_save_journal("/c", text);
  ASSERT_EQ(read.state, JournalState::Whole);
  ASSERT_EQ(read.moves.size(), 1u);
  EXPECT_EQ(read.moves[0].from, "/c/P001.png");
  EXPECT_EQ(read.moves[0].to, "/c/旧版/P001_old.png");
}

}  // namespace
