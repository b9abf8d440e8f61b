// Saving the open page through the window: the files and log lines of a first
// and a later save, the earlier version's files, records kept as they were
// read, saving while a record is recalled, and reopening a saved page.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "raster/codecs.h"
#include "velmora/model/record_file.h"
#include "velmora/model/save_journal.h"
#include "window_fixture.h"

using namespace velmora_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;
using velmora::Json;

namespace {

// Erases x to x + 2 across and 2 to 5 down, with no text to letter. The tests probe inside it:
// pixel (2, 3) for x = 1 and (21, 3) for x = 20, where 255 means the record was applied and 200 is
// the bare page.
Json white_square(int x) { return {{"kind", "text"}, {"box", {x, 2, 3, 4}}, {"erase", {255, 255, 255}}}; }

// Each test fills `dir` with files, opens it as a folder and then saves through the window,
// checking the log, the window's state and the files on disk. apply() needs an open page, so
// open_dir() has to come first.
class SavingTest : public WindowTest {
 protected:
  TempDir dir;

  // Adds a record without going through the controls. The push comes before the rebuild so that
  // the committed image includes it, and the page is marked dirty so that the window sees unsaved
  // work.
  void apply(const Json& rec) {
    w->page.edits->push_back(velmora::make_record(rec));
    w->rebuild_committed();
    w->_store_page_edits();
    w->page.dirty = true;
  }
  std::vector<std::string> saved_lines(size_t from) const {
    std::vector<std::string> out;
    // Keeps the lines from index `from` on that begin with the archive or the save mark; rfind
    // with position 0 tests for a prefix. Other messages are dropped, so a test can compare the
    // save's lines exactly.
    for (const auto& l : view.log_since(from))
      if (l.rfind("🗄", 0) == 0 || l.rfind("💾", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(SavingTest, FirstAndSecondSaveOfAPage) {
  write_page(dir / "P001.png");
  open_dir(dir.path());
  apply(white_square(1));

  // Taken just before the save, so lines logged while opening the folder are left out of the
  // comparison.
  size_t mark = view.log.size();
  w->on_save();
  EXPECT_THAT(saved_lines(mark), ElementsAre("🗄 前の版を 旧版/ へ退避: P001_old.png",
                                             "💾 保存しました: P001.png（編集1件 / 記録 P001.edits.json）"));
  auto first = velmora::load_edits_json((dir / "P001.edits.json").string(), [](const std::string&) {});
  ASSERT_TRUE(first);
  EXPECT_THAT(read_text(dir / "P001.edits.json"), HasSubstr("\"base_image\": \"P001.png\""));
  // After the first save the window works from the archived original, since P001.png now has the
  // record painted in. Replaying onto the page file would apply the record twice.
  EXPECT_EQ(w->page.base_path, (dir / "旧版" / "P001_old.png").string());
  EXPECT_FALSE(w->page.dirty);
  EXPECT_TRUE(w->records.unsaved_pages.empty());
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("✅ P001"));

  apply(white_square(20));
  mark = view.log.size();
  w->on_save();
  EXPECT_THAT(saved_lines(mark),
              ElementsAre("🗄 前の版を 旧版/ へ退避: P001_old2.png、P001_old2.edits.json",
                          "💾 保存しました: P001.png（編集2件 / 記録 P001.edits.json）"));
  // The page saved last went to P001_old2.png, yet the base named here is still P001_old.png:
  // records are replayed onto the first version, not onto the latest archived one.
  EXPECT_THAT(read_text(dir / "P001.edits.json"), HasSubstr("\"base_image\": \"P001_old.png\""));
  // The first version stays the base: the untouched page, never re-encoded.
  raster::RgbImage base = raster::read_image((dir / "旧版" / "P001_old.png").string());
  // The archived page still has its original 200 where the saved page has 255 from the first
  // record.
  EXPECT_EQ(base.at(2, 3)[0], 200);
  raster::RgbImage saved = raster::read_image((dir / "P001.png").string());
  EXPECT_EQ(saved.at(2, 3)[0], 255);
  EXPECT_EQ(saved.at(21, 3)[0], 255);
}

TEST_F(SavingTest, ANumberWhoseImageIsGoneIsNotReusedWhileItsRecordFileStays) {
  write_page(dir / "P001.png");
  write_text(dir / "P001.edits.json", velmora::record_file_text("P001.png", {}));
  fs::create_directories(dir / "旧版");
  write_page(dir / "旧版" / "P001_old.png");
  // Number 2 is held by a record file alone, with no image beside it. An image and its record file
  // share one number, so the next free one is 3; taking 2 would overwrite this file.
  write_text(dir / "旧版" / "P001_old2.edits.json", "{}");
  open_dir(dir.path());
  size_t mark = view.log.size();
  w->on_save();
  EXPECT_THAT(saved_lines(mark), testing::Contains("🗄 前の版を 旧版/ へ退避: P001_old3.png、P001_old3.edits.json"));
  // A page without records is still written again, with an empty list.
  EXPECT_EQ(read_text(dir / "P001.edits.json"),
            "{\n \"schema\": \"tobirako.studio/1\",\n \"base_image\": \"P001_old.png\",\n \"edits\": []\n}");
}

TEST_F(SavingTest, TheEarlierVersionsRecordsAreTakenOverAndItsFilesClearedAway) {
  write_page(dir / "P001.jpg");
  write_page(dir / "P001_fixed.jpg");
  // The two files hold different squares, x = 1 and x = 20, so the order in which their records
  // are joined can be read from the box.
  write_text(dir / "P001_fixed.edits.json", velmora::record_file_text("P001.jpg", {velmora::make_record(white_square(1))}));
  write_text(dir / "P001_lettered.edits.json",
             velmora::record_file_text("P001.jpg", {velmora::make_record(white_square(20))}));
  open_dir(dir.path());
  EXPECT_THAT(view.log, testing::Contains("ℹ️ 旧バージョンの記録を引き継ぎました: P001_fixed.jpg、P001_fixed.edits.json、"
                                          "P001_lettered.edits.json（保存すると 旧版/ へ片付けます）"));
  ASSERT_EQ(w->page.edits->size(), 2u);
  EXPECT_EQ((*w->page.edits)[1]->at("box")[0], 20);  // fixed first, then lettered

  size_t mark = view.log.size();
  w->on_save();
  EXPECT_THAT(saved_lines(mark),
              ElementsAre("🗄 前の版を 旧版/ へ退避: P001_old.jpg、P001_fixed_old.jpg、P001_fixed_old.edits.json、"
                          "P001_lettered_old.edits.json",
                          "💾 保存しました: P001.jpg（編集2件 / 記録 P001.edits.json）"));
  for (const char* gone : {"P001_fixed.jpg", "P001_fixed.edits.json", "P001_lettered.edits.json"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
  // The page's entry remains but its list is empty, so a second save has no earlier files left to
  // archive; at() would throw if the entry itself were gone.
  EXPECT_TRUE(w->records.legacy_by_page.at(1).empty());
}

TEST_F(SavingTest, UnknownFieldsAndKeyOrderSurviveASave) {
  write_page(dir / "P001.png");
  // The keys are in neither alphabetical nor the editor's usual order, and note and weight are
  // fields the editor does not write in these tests. A save that rebuilt the records from known
  // fields, sorted the keys or printed 0.1 with more digits would change this text.
  const std::string stored =
      "{\n \"schema\": \"tobirako.studio/1\",\n \"base_image\": \"P001.png\",\n \"edits\": [\n  {\n"
      "   \"box\": [\n    1,\n    2,\n    3,\n    4\n   ],\n   \"kind\": \"wipe\",\n   \"note\": \"手で追加\",\n"
      "   \"weight\": 0.1,\n   \"erase\": [\n    9,\n    9,\n    9\n   ]\n  }\n ]\n}";
  write_text(dir / "P001.edits.json", stored);
  open_dir(dir.path());
  w->on_save();
  std::string again = read_text(dir / "P001.edits.json");
  // Compares from "edits" to the end, so the header before it may change without failing this
  // test.
  EXPECT_EQ(again.substr(again.find("\"edits\"")), stored.substr(stored.find("\"edits\"")));
}

TEST_F(SavingTest, SavingWhileARecordIsRecalledWritesEveryRecord) {
  write_page(dir / "P001.png");
  open_dir(dir.path());
  apply(white_square(1));
  apply(white_square(20));
  // Record 1 recalled: the committed image leaves it out while it is edited.
  w->page.editing_idx = 0;
  w->rebuild_committed(0);
  // Confirms the starting point: the recalled record really is missing from the committed image. A
  // save that wrote that image as it stands would leave 200 at this pixel and lose the record from
  // the page.
  ASSERT_EQ(w->images.committed.at(2, 3)[0], 200);
  w->on_save();
  raster::RgbImage saved = raster::read_image((dir / "P001.png").string());
  EXPECT_EQ(saved.at(2, 3)[0], 255);
  EXPECT_EQ(saved.at(21, 3)[0], 255);
  // The record file must hold both records too, not just the ones currently shown.
  EXPECT_EQ(velmora::load_edits_json((dir / "P001.edits.json").string(), {})->size(), 2u);
}

TEST_F(SavingTest, ReopeningASavedPageShowsTheSamePixels) {
  write_page(dir / "P001.png", 60, 40);
  open_dir(dir.path());
  apply({{"kind", "text"}, {"mode", "rect"}, {"box", {5, 5, 40, 30}}, {"erase", {250, 250, 250}}, {"text", "あ"},
         {"font_path", testing_support::kIpaexGothic}});
  const raster::RgbImage before = w->images.committed;
  // Makes sure the record changed something; otherwise the equalities below would hold even if
  // nothing were replayed.
  ASSERT_NE(before, raster::read_image((dir / "P001.png").string()));
  w->on_save();
  w->load_folder(dir.str());
  EXPECT_THAT(view.log, testing::Contains("🗄 土台は原本 旧版/P001_old.png を使います"));
  // The reopened image is made again from the archived original and the stored record, so equality
  // means the record file keeps all that the replay needs.
  EXPECT_EQ(w->images.committed, before);
  EXPECT_EQ(raster::read_image((dir / "P001.png").string()), before);  // PNG keeps every pixel

  // Without the archive the page file is the base again, its records replayed onto it.
  fs::remove_all(dir / "旧版");
  // With the archive gone the already lettered page serves as the base. The test checks the base
  // path and that the record is still listed, not the pixels.
  w->load_folder(dir.str());
  EXPECT_EQ(w->page.base_path, (dir / "P001.png").string());
  EXPECT_EQ(w->page.edits->size(), 1u);
}

TEST_F(SavingTest, ARecordFileThatCannotBeWrittenFailsTheSaveAndMovesNothing) {
  write_page(dir / "P001.png");
  open_dir(dir.path());
  apply(white_square(1));
  // The capture takes the working function before it is replaced, so other files are still written
  // for real. Matching any path that contains .edits.json also catches the temporary name the
  // record file is first written under.
  w->file_ops.write_synced = [real = w->file_ops.write_synced](const std::string& path, std::string_view bytes) {
    if (path.find(".edits.json") != std::string::npos) throw std::runtime_error(path + ": disk full");
    real(path, bytes);
  };
  size_t mark = view.log.size();
  w->on_save();
  // The whole log since the save is compared, so neither an archive line nor a saved line may
  // appear beside the failure.
  EXPECT_THAT(view.log_since(mark), ElementsAre(testing::StartsWith("⚠️ 編集の記録を書き出せません: ")));
  EXPECT_EQ(dialogs.asked.back().title, "保存エラー");
  // The page stays dirty so the edit still counts as unsaved, and the lack of an archive folder
  // shows that no rename had begun when the write failed.
  EXPECT_TRUE(w->page.dirty);
  EXPECT_FALSE(fs::exists(dir / "旧版"));
  EXPECT_EQ(raster::read_image((dir / "P001.png").string()).at(2, 3)[0], 200);
}

TEST_F(SavingTest, OpeningAFolderFinishesAKilledSaveAndClearsAwayAnUnfinishedOne) {
  // Page 1: killed after its journal, before any rename. Page 2: killed while
  // writing its new files.
  write_page(dir / "P001.png");
  // The unfinished save's image is white while the page beside it has the default grey, so the
  // pixel at (2, 3) tells which one ended up as P001.png.
  write_page(dir / "P001.png.saving", 40, 30, {255, 255, 255});
  write_text(dir / "P001.edits.json.saving", velmora::record_file_text("P001.png", {}));
  const std::string d = dir.str();
  // There are three moves because page 1 had no record file before this save and so has none to
  // archive.
  write_text(dir / "P001.png.saving.journal",
             velmora::save_journal_text(d, {{d + "/P001.png", d + "/旧版/P001_old.png"},
                                            {d + "/P001.png.saving", d + "/P001.png"},
                                            {d + "/P001.edits.json.saving", d + "/P001.edits.json"}}));
  write_page(dir / "P002.png");
  // Page 2 has no journal, so this cut file is removed instead of taking the page's name, and the
  // page keeps its 200 pixels.
  write_text(dir / "P002.png.saving", "half an im");
  open_dir(dir.path());
  EXPECT_THAT(view.log, testing::Contains("ℹ️ 中断されていた保存を完了しました: P001.png"));
  EXPECT_THAT(view.log, testing::Contains("ℹ️ 中断された保存の書きかけを片付けました: P002.png.saving"));
  EXPECT_THAT(view.log, testing::Contains("🗄 土台は原本 旧版/P001_old.png を使います"));
  EXPECT_EQ(raster::read_image((dir / "P001.png").string()).at(2, 3)[0], 255);
  EXPECT_EQ(raster::read_image((dir / "P002.png").string()).at(2, 3)[0], 200);
  // Page 1 is listed as saved straight away, so the recovery has to run before the folder's pages
  // are listed.
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("✅ P001", "・ P002"));
  for (const char* gone : {"P001.png.saving", "P001.edits.json.saving", "P001.png.saving.journal", "P002.png.saving"})
    EXPECT_FALSE(fs::exists(dir / gone)) << gone;
}

TEST_F(SavingTest, AKilledSaveThatCannotBeFinishedIsNamedAndLeftAsItIs) {
  write_page(dir / "P001.png");
  const std::string d = dir.str();
  // The first rename could still be made, but the second has no source file. Making just the first
  // would leave the folder without a P001.png.
  const std::string journal = velmora::save_journal_text(
      d, {{d + "/P001.png", d + "/旧版/P001_old.png"}, {d + "/P001.png.saving", d + "/P001.png"}});
  write_text(dir / "P001.png.saving.journal", journal);  // its new image is gone
  open_dir(dir.path());
  EXPECT_THAT(view.log, testing::Contains("⚠️ 中断された保存を片付けられません: " + d +
                                          "/P001.png.saving.journal: the files no longer match it (" + d +
                                          "/P001.png.saving: missing, so " + d + "/P001.png cannot be made)"));
  EXPECT_EQ(read_text(dir / "P001.png.saving.journal"), journal);
  // No archive folder means the journal was checked as a whole before anything was moved. The page
  // then opens as usual despite the leftover.
  EXPECT_FALSE(fs::exists(dir / "旧版"));
  EXPECT_EQ(open_page(), 1);
}

}  // namespace
