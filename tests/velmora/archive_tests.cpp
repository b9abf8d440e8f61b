// Archiving a page's old files and saving a page: where every file ends up,
// and that a failure at any step leaves the folder exactly as it was.
#include "velmora/model/archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>

#include "support/test_support.h"
#include "folder_tree.h"
#include "velmora/model/save_journal.h"

using namespace velmora;
using testing_support::TempDir;

namespace fs = std::filesystem;

namespace {

using folder_tree::Tree;
using folder_tree::tree_of;
using folder_tree::plant;

// Builds a save for page 1, so image names need the P001 stem. The record file takes that stem:
// "P001.png" gives "P001.edits.json" beside it, and "P001.PNG" gives the same record name.
PageSave page_save(const TempDir& dir, const std::string& image_name, const std::string& image_bytes = "NEW",
                   const std::string& record_text = "REC") {
  PageSave s;
  s.folder = dir.str();
  s.page = 1;
  s.image_path = (dir / image_name).string();
  s.record_path = (dir / (fs::path(image_name).stem().string() + ".edits.json")).string();
  s.image_bytes.assign(image_bytes.begin(), image_bytes.end());
  s.record_text = record_text;
  return s;
}

// Real file operations, but the `nth` one whose description contains
// `pattern` fails: "write {path}", "rename {from} -> {to}", "mkdir {path}",
// "sync {path}". Removals are only recorded, as "remove {path}".
FileOps failing_at(const std::string& pattern, std::vector<std::string>* calls = nullptr, int nth = 1) {
  FileOps real = real_file_ops();
  FileOps ops = real;
  // The lambda below is copied into several operations. Sharing the counter through a pointer
  // makes `nth` count matches over all of them together; a plain captured int would count
  // separately in each copy.
  auto seen = std::make_shared<int>(0);
  auto check = [pattern, calls, nth, seen](const std::string& what) {
    // Recorded before the possible throw, so a refused call also appears in the list.
    if (calls) calls->push_back(what);
    // The counter goes up only on a match, and only the match numbered `nth` throws. Later matches
    // go through, so with nth 1 a second "sync" during the undo still works. An empty pattern
    // never fails and leaves a pure recorder.
    if (!pattern.empty() && what.find(pattern) != std::string::npos && ++*seen == nth)
      throw std::runtime_error(what + ": refused by the test");
  };
  // In each wrapper the check comes before the real operation, so a refused step has changed
  // nothing on disk.
  ops.write_synced = [=](const std::string& p, std::string_view b) {
    check("write " + p);
    real.write_synced(p, b);
  };
  ops.rename = [=](const std::string& from, const std::string& to) {
    check("rename " + from + " -> " + to);
    real.rename(from, to);
  };
  ops.make_dir = [=](const std::string& p) {
    check("mkdir " + p);
    real.make_dir(p);
  };
  ops.sync_dir = [=](const std::string& p) {
    check("sync " + p);
    real.sync_dir(p);
  };
  // Does not go through the check, so a pattern that also fits a removal neither fails it nor uses
  // up a count.
  ops.remove = [=](const std::string& p) {
    if (calls) calls->push_back("remove " + p);
    return real.remove(p);
  };
  return ops;
}

TEST(SavePageFiles, MovesTheOldFilesUnderTheFirstFreeNumberAndWritesTheNewOnes) {
  struct Case {
    const char* label;
    const char* image;
    Tree before;
    std::vector<std::string> archived;
    Tree after;  // besides the new image and record file
  };
  // A number counts as free only if neither the image nor the record name is taken in the archive.
  // With only P001_old2.edits.json and P001_old.png there, the next pair gets 3; with only the 2s
  // there, it gets 1. Each stem is numbered separately, which is why P001_fixed can take 1 while
  // P001_lettered takes 2. In the .jpg case the stray P001_lettered_old.jpg blocks number 1
  // although only a record file is moving.
  const Case cases[] = {
      {"first save",
       "P001.png",
       {{"P001.png", "v1"}},
       {"P001_old.png"},
       {{"旧版/", ""}, {"旧版/P001_old.png", "v1"}}},
      {"second save",
       "P001.png",
       {{"P001.png", "v2"}, {"P001.edits.json", "r2"}, {"旧版/P001_old.png", "v1"}},
       {"P001_old2.png", "P001_old2.edits.json"},
       {{"旧版/", ""}, {"旧版/P001_old.png", "v1"}, {"旧版/P001_old2.png", "v2"}, {"旧版/P001_old2.edits.json", "r2"}}},
      {"a record file of 2 without its image",
       "P001.png",
       {{"P001.png", "v3"}, {"P001.edits.json", "r3"}, {"旧版/P001_old.png", "v1"}, {"旧版/P001_old2.edits.json", "r2"}},
       {"P001_old3.png", "P001_old3.edits.json"},
       {{"旧版/", ""},
        {"旧版/P001_old.png", "v1"},
        {"旧版/P001_old2.edits.json", "r2"},
        {"旧版/P001_old3.png", "v3"},
        {"旧版/P001_old3.edits.json", "r3"}}},
      {"a freed number 1 is used again",
       "P001.png",
       {{"P001.png", "v3"}, {"P001.edits.json", "r3"}, {"旧版/P001_old2.png", "v2"}, {"旧版/P001_old2.edits.json", "r2"}},
       {"P001_old.png", "P001_old.edits.json"},
       {{"旧版/", ""},
        {"旧版/P001_old.png", "v3"},
        {"旧版/P001_old.edits.json", "r3"},
        {"旧版/P001_old2.png", "v2"},
        {"旧版/P001_old2.edits.json", "r2"}}},
      {"earlier-version files go too",
       "P001.jpg",
       {{"P001.jpg", "v1"}, {"P001_fixed.jpg", "f"}, {"P001_fixed.edits.json", "fr"}, {"P001_lettered.edits.json", "lr"}},
       {"P001_old.jpg", "P001_fixed_old.jpg", "P001_fixed_old.edits.json", "P001_lettered_old.edits.json"},
       {{"旧版/", ""},
        {"旧版/P001_old.jpg", "v1"},
        {"旧版/P001_fixed_old.jpg", "f"},
        {"旧版/P001_fixed_old.edits.json", "fr"},
        {"旧版/P001_lettered_old.edits.json", "lr"}}},
      {"only the first earlier image moves; a missing one stands in as .jpg",
       "P001.PNG",
       {{"P001.PNG", "v1"},
        {"P001_fixed.jpeg", "f1"},
        {"P001_fixed.png", "f2"},
        {"P001_lettered.edits.json", "lr"},
        {"旧版/P001_lettered_old.jpg", "stray"}},
       {"P001_old.PNG", "P001_fixed_old.jpeg", "P001_lettered_old2.edits.json"},
       {{"P001_fixed.png", "f2"},
        {"旧版/", ""},
        {"旧版/P001_old.PNG", "v1"},
        {"旧版/P001_fixed_old.jpeg", "f1"},
        {"旧版/P001_lettered_old.jpg", "stray"},
        {"旧版/P001_lettered_old2.edits.json", "lr"}}},
      {"a page whose image has gone still gets its files",
       "P001.png",
       {},
       {},
       {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    plant(dir.path(), c.before);
    PageSave save = page_save(dir, c.image);
    // The result holds bare file names in the order of the moves: the page's own image and record
    // file first, then the fixed files, then the lettered ones.
    EXPECT_EQ(save_page_files(save), c.archived) << c.label;
    Tree expected = c.after;
    // Added to every case, because the new pair is written even when there was nothing to archive.
    // The image keeps the exact spelling of its extension.
    expected[c.image] = "NEW";
    expected[fs::path(c.image).stem().string() + ".edits.json"] = "REC";
    EXPECT_EQ(tree_of(dir.path()), expected) << c.label;
  }
}

TEST(SavePageFiles, WritesEverythingAndTheJournalBeforeMovingAndSyncsEachStep) {
  TempDir dir;
  plant(dir.path(), {{"P001.png", "v1"}, {"P001.edits.json", "r1"}, {"P001_fixed.jpg", "f"}});
  std::vector<std::string> calls;
  FileOps ops = failing_at("", &calls);
  std::string journal;
  // Keeps a copy of the journal text, since the file is removed before the save returns. The
  // init-capture copies the recording function before the assignment replaces it; calling through
  // `ops` instead would make the lambda call itself.
  ops.write_synced = [inner = ops.write_synced, &journal](const std::string& p, std::string_view b) {
    if (p.find(".journal") != std::string::npos) journal = std::string(b);
    inner(p, b);
  };
  save_page_files(page_save(dir, "P001.png"), ops);
  const std::string d = dir.str(), a = d + "/旧版";
  // The order is the point here. Both new files and the journal are written, and the page folder
  // synced, before the first rename, so an interrupted save has a full plan on disk. The archive
  // moves are synced before the new files take the old names, and the journal goes last, after the
  // final sync.
  EXPECT_THAT(calls, testing::ElementsAre("write " + d + "/P001.png.saving", "write " + d + "/P001.edits.json.saving",
                                          "write " + d + "/P001.png.saving.journal", "sync " + d, "mkdir " + a,
                                          "sync " + d, "rename " + d + "/P001.png -> " + a + "/P001_old.png",
                                          "rename " + d + "/P001.edits.json -> " + a + "/P001_old.edits.json",
                                          "rename " + d + "/P001_fixed.jpg -> " + a + "/P001_fixed_old.jpg",
                                          "sync " + a, "sync " + d,
                                          "rename " + d + "/P001.png.saving -> " + d + "/P001.png",
                                          "rename " + d + "/P001.edits.json.saving -> " + d + "/P001.edits.json",
                                          "sync " + d, "remove " + d + "/P001.png.saving.journal"));
  // Every rename, in order, relative to the page folder.
  EXPECT_EQ(journal,
            "{\n \"journal\": \"velmora save\",\n \"moves\": [\n  [\n   \"P001.png\",\n   \"旧版/P001_old.png\"\n  ],\n"
            "  [\n   \"P001.edits.json\",\n   \"旧版/P001_old.edits.json\"\n  ],\n"
            "  [\n   \"P001_fixed.jpg\",\n   \"旧版/P001_fixed_old.jpg\"\n  ],\n"
            "  [\n   \"P001.png.saving\",\n   \"P001.png\"\n  ],\n"
            "  [\n   \"P001.edits.json.saving\",\n   \"P001.edits.json\"\n  ]\n ]\n}");
}

TEST(SavePageFiles, AFailureAtAnyStepLeavesEveryFileAsItWas) {
  enum class Error { Save, Record };
  struct Case {
    const char* label;
    std::string fault;  // see failing_at; "{d}" stands for the page folder
    // Counts substring matches, so "sync {d}" also matches the sync of "{d}/旧版". With the archive
    // folder already there and no sync for making it, the matches are: after the journal 1,
    // archive folder 2, page folder after the archive 3, last 4. Changing archive_exists can
    // therefore shift which step a number hits.
    int nth;
    bool archive_exists;
    Error error;
  };
  // The trailing " -> " ties a pattern to the source of a rename. "P001.png -> " fits the move of
  // the old image, but not "P001.png.saving -> " nor a move back out of the archive, which ends in
  // P001.png.
  const Case cases[] = {
      {"writing the new image", "write", 1, false, Error::Save},
      {"writing the record file", "edits.json.saving", 1, true, Error::Record},
      {"writing the journal", "saving.journal", 1, false, Error::Save},
      {"syncing the page folder after the journal", "sync {d}", 1, true, Error::Save},
      {"making the archive folder", "mkdir", 1, false, Error::Save},
      {"syncing the page folder after making the archive", "sync {d}", 2, false, Error::Save},
      {"moving the old image into the archive", "P001.png -> ", 1, true, Error::Save},
      {"moving the old record file after its image", "P001.edits.json -> ", 1, false, Error::Save},
      {"moving the last earlier-version file", "P001_lettered.edits.json -> ", 1, true, Error::Save},
      {"syncing the archive folder", "sync {d}/旧版", 1, true, Error::Save},
      {"syncing the page folder after the archive", "sync {d}", 3, true, Error::Save},
      {"renaming the new image into place", "P001.png.saving -> ", 1, true, Error::Save},
      {"renaming the new record file into place", "P001.edits.json.saving -> ", 1, false, Error::Save},
      {"syncing the page folder last", "sync {d}", 4, true, Error::Save},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::string fault = c.fault;
    // The temporary folder has a new path in each case, so the placeholder can only be filled in
    // here; 3 is the length of "{d}".
    if (auto at = fault.find("{d}"); at != std::string::npos) fault.replace(at, 3, dir.str());
    Tree before = {{"P001.png", "old image"},
                   {"P001.edits.json", "old records"},
                   {"P001_fixed.jpg", "fixed"},
                   {"P001_lettered.edits.json", "lettered"}};
    // Takes number 1 for the page's own pair, so the interrupted save has to use number 2 and must
    // leave this file alone.
    if (c.archive_exists) before["旧版/P001_old.png"] = "first";
    plant(dir.path(), before);
    // The folder entry is expected only where the archive was there beforehand. In the other cases
    // the tree must come back without it, so a folder made by the failed save has to be removed
    // again.
    if (c.archive_exists) before["旧版/"] = "";
    try {
      save_page_files(page_save(dir, "P001.png"), failing_at(fault, nullptr, c.nth));
      ADD_FAILURE() << c.label << ": no exception";
    } catch (const RecordWriteError& e) {
      // Handlers are tried in order, so the specific type has to stay ahead of std::runtime_error
      // for a record failure to be told apart from other failures.
      EXPECT_EQ(c.error, Error::Record) << c.label << ": " << e.what();
      EXPECT_THAT(e.what(), testing::HasSubstr("P001.edits.json.saving")) << c.label;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(c.error, Error::Save) << c.label << ": " << e.what();
      EXPECT_THAT(e.what(), testing::HasSubstr("refused by the test")) << c.label;
      // The undo adds this phrase for each file it could not return, so its absence shows that the
      // undo itself succeeded.
      EXPECT_THAT(e.what(), testing::Not(testing::HasSubstr("not put back"))) << c.label;
    }
    // Compares the whole tree, so a leftover .saving file or journal fails the case just as a lost
    // old file would.
    EXPECT_EQ(tree_of(dir.path()), before) << c.label;
  }
}

TEST(SavePageFiles, NamesWhatCouldNotBePutBack) {
  TempDir dir;
  plant(dir.path(), {{"P001.png", "old image"}});
  // Fails once the old image is already in the archive, so there is something to put back.
  FileOps ops = failing_at("P001.png.saving -> ");
  FileOps refusing = ops;
  refusing.rename = [ops](const std::string& from, const std::string& to) {
    // Looks at the source only. The forward move has this path as its target and passes; the move
    // back has it as its source and is refused.
    if (from.find("旧版/P001_old.png") != std::string::npos) throw std::runtime_error(from + ": stuck");
    ops.rename(from, to);
  };
  try {
    save_page_files(page_save(dir, "P001.png"), refusing);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("refused by the test"));
    EXPECT_THAT(e.what(), testing::HasSubstr("not put back: " + dir.str() + "/旧版/P001_old.png: stuck"));
  }
  // The old image stays where it got to; the new files and the journal stay
  // too, and the next open of the folder finishes the save from them.
  Tree left = tree_of(dir.path());
  EXPECT_TRUE(left.count("P001.png.saving.journal"));
  // Taken out after the check for its presence, so the comparison below need not spell out the
  // journal's text.
  left.erase("P001.png.saving.journal");
  EXPECT_EQ(left, (Tree{{"旧版/", ""},
                        {"旧版/P001_old.png", "old image"},
                        {"P001.png.saving", "NEW"},
                        {"P001.edits.json.saving", "REC"}}));
  // Of the three journalled moves the first has already happened. Recovery has to accept that its
  // source is gone and carry out the other two, both from .saving names.
  SaveRecovery r = recover_interrupted_saves(dir.str());
  EXPECT_THAT(r.completed, testing::ElementsAre("P001.png"));
  EXPECT_TRUE(r.problems.empty());
  EXPECT_EQ(tree_of(dir.path()),
            (Tree{{"旧版/", ""}, {"旧版/P001_old.png", "old image"}, {"P001.png", "NEW"}, {"P001.edits.json", "REC"}}));
}

TEST(ArchivePair, NothingToMoveMakesNoArchiveFolder) {
  TempDir dir;
  EXPECT_TRUE(archive_pair((dir / "P001.png").string(), (dir / "P001.edits.json").string()).empty());
  EXPECT_TRUE(tree_of(dir.path()).empty());
}

TEST(ArchivePair, OnItsOwnPutsBackItsImageWhenTheRecordFileCannotMove) {
  TempDir dir;
  // The empty archive folder is part of the starting state, so undoing the image's move must not
  // delete it.
  Tree before = {{"P001.png", "img"}, {"P001.edits.json", "rec"}, {"旧版/", ""}};
  plant(dir.path(), before);
  EXPECT_THROW(archive_pair((dir / "P001.png").string(), (dir / "P001.edits.json").string(),
                            failing_at("P001.edits.json -> ")),
               std::runtime_error);
  EXPECT_EQ(tree_of(dir.path()), before);
}

TEST(ArchiveLegacy, MovesEachSuffixUnderItsOwnStem) {
  TempDir dir;
  // Page 7 maps to the stem P007, and the P008 file checks that another page is left alone. One
  // suffix has only an image and the other only a record file, so neither needs its partner to be
  // moved.
  plant(dir.path(), {{"P007_lettered.png", "l"}, {"P007_fixed.edits.json", "f"}, {"P008_fixed.jpg", "other"}});
  EXPECT_THAT(archive_legacy(dir.str(), 7),
              testing::ElementsAre("P007_fixed_old.edits.json", "P007_lettered_old.png"));
  EXPECT_EQ(tree_of(dir.path()), (Tree{{"P008_fixed.jpg", "other"},
                                       {"旧版/", ""},
                                       {"旧版/P007_fixed_old.edits.json", "f"},
                                       {"旧版/P007_lettered_old.png", "l"}}));
}

TEST(RealFileOps, FailuresNameThePathAndTheReason) {
  TempDir dir;
  plant(dir.path(), {{"file", "x"}, {"folder/", ""}});
  const FileOps ops = real_file_ops();
  // The parent folder "no" is never created, so the file cannot be opened for writing.
  const std::string missing = (dir / "no" / "P001.png.saving").string();
  struct Case {
    const char* label;
    std::function<void()> call;
    std::string names;
  };
  const Case cases[] = {
      {"write into a missing folder", [&] { ops.write_synced(missing, "abc"); }, missing},
      {"rename of a missing file", [&] { ops.rename((dir / "gone").string(), (dir / "to").string()); },
       (dir / "gone").string() + ": cannot move to " + (dir / "to").string() + ": "},
      {"folder where a file is", [&] { ops.make_dir((dir / "file").string()); }, (dir / "file").string() + ": "},
      {"sync of a missing folder", [&] { ops.sync_dir((dir / "none").string()); }, (dir / "none").string() + ": "},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.label << ": no exception";
    } catch (const std::runtime_error& e) {
      EXPECT_THAT(e.what(), testing::StartsWith(c.names)) << c.label;
      // The prefix ends before the system's own wording, which differs between platforms, so only
      // the presence of more text is checked.
      EXPECT_GT(std::string(e.what()).size(), c.names.size()) << c.label << ": a reason follows";
    }
  }
  // A folder that already exists is no error, unlike a file of that name in the cases above.
  EXPECT_NO_THROW(ops.make_dir((dir / "folder").string()));
  EXPECT_TRUE(ops.remove((dir / "folder").string()));
  // True means that nothing is left at the path, not that something was deleted, so removing twice
  // does no harm.
  EXPECT_TRUE(ops.remove((dir / "not there").string()));
  // Also shows that the failed calls left nothing behind and that the file in the way of make_dir
  // kept its content.
  EXPECT_EQ(tree_of(dir.path()), (Tree{{"file", "x"}}));
}

}  // namespace
