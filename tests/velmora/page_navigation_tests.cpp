// Opening folders, the page list and its filter, moving between pages, clearing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "velmora/model/settings.h"
#include "window_fixture.h"

using namespace velmora_test;
using testing::ElementsAre;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::write_text;
using velmora::Answer;

namespace {

// Four pages; pages 2 and 4 need regenerating.
void make_flagged_folder(const fs::path& dir) {
  // The fixed "P00" prefix gives three digits only while p stays below 10.
  for (int p = 1; p <= 4; ++p) write_page(dir / ("P00" + std::to_string(p) + ".png"));
  // Page 4 has no issues on purpose: an entry counts as flagged without them. The list is found
  // because it lies in the folder under this name.
  write_text(dir / "repair_list.json",
             R"({"targets":[{"page":2,"verdict":"regen","issues":["セリフ違い","抜け"]},)"
             R"({"page":4,"verdict":"regen"}]})");
}

TEST_F(WindowTest, StartingWithAFolderOpensItsFirstFlaggedPage) {
  TempDir dir, other;
  make_flagged_folder(dir.path());
  write_page(other / "P001.png");
  // The settings must be on disk before the window starts, so that the folder given at the start
  // really competes with a remembered one that could be opened.
  velmora::save_settings(settings_path(), {{"last_folder", other.str()}});
  open_dir(dir.path());

  // ElementsAre pins the whole log and its order; an added, missing or moved line fails here.
  EXPECT_THAT(view.log,
              ElementsAre("🔤 フォント: GenEiAntiqueNv6-M.ttf", "📂 " + dir.str(),
                          "   全 4 ページを読み込みました（うち検品の指摘あり 2 ページ）",
                          "   セリフ: （script.yaml が見つかりません）", "📄 一覧: 指摘のあるページだけ 2 件",
                          "📖 Page 2 を開きました（P002.png / セリフ 0件 / 既存の編集 0件）"));
  EXPECT_EQ(w->folder.images_dir, dir.str());  // the remembered folder was not opened
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("🚨 P002", "🚨 P004"));
  // Row numbers count within the filtered list, so row 0 is page 2, and the label below reads "1 /
  // 2" although the folder has four pages.
  EXPECT_EQ(view.selected["lst_pages"], 0);
  EXPECT_EQ(view.vars["var_only_flagged"], "1");
  EXPECT_TRUE(view.enabled["chk_only"]);
  EXPECT_EQ(view.text["lbl_legend"], velmora::LEGEND_FLAGGED);
  EXPECT_EQ(view.text["lbl_page"], "1 / 2　🚨 P002.png");
  EXPECT_EQ(view.content["txt_issues"], "セリフ違い\n抜け");
  EXPECT_EQ(view.text["btn_save"], "💾 保存（P002.png）");
  EXPECT_FALSE(view.enabled["btn_undo"]);
  ASSERT_FALSE(w->images.committed.empty());
  EXPECT_EQ(w->images.committed.width(), 40);
  EXPECT_FALSE(view.shown.empty());  // the page was drawn
}

TEST_F(WindowTest, AFailingFontFinderIsLoggedAndStartGoesOn) {
  // The window is built by hand here because the font finder has to be replaced after construction
  // and before start(), which calls it.
  w = std::make_unique<velmora::Orinaka>(view, dialogs, sched, velmora::CommandLine{}, settings_path());
  w->find_default_font = []() -> std::string { throw std::runtime_error("日本語フォントが見つかりませんでした。"); };
  w->start();
  EXPECT_THAT(view.log, ElementsAre("⚠️ フォントが見つかりません: 日本語フォントが見つかりませんでした。"));
  // With no font found the path stays empty, and start() returns normally in spite of the
  // exception.
  EXPECT_EQ(w->style.font_path, "");
}

// Without a list there is nothing to filter by: the box is unticked and disabled, and each row
// gets the neutral mark.
TEST_F(WindowTest, AFolderWithoutInspectionListListsAllPagesUnfiltered) {
  TempDir dir;
  for (const char* p : {"P001.png", "P002.png", "P003.png"}) write_page(dir / p);
  write_text(dir / "script.yaml", "page: 1\npanels:\n  - panel_id: 1\n    dialogue:\n      - text: こんにちは\n");
  open_dir(dir.path());
  // Skips the first log line, the one about the font.
  EXPECT_THAT(view.log_since(1),
              ElementsAre("📂 " + dir.str(), "   全 3 ページを読み込みました（repair_list.json なし）",
                          "   セリフ: " + (dir / "script.yaml").string(), "📄 一覧: 全ページ 3 件",
                          "📖 Page 1 を開きました（P001.png / セリフ 1件 / 既存の編集 0件）"));
  EXPECT_EQ(view.vars["var_only_flagged"], "0");
  EXPECT_FALSE(view.enabled["chk_only"]);
  EXPECT_EQ(view.text["lbl_legend"], velmora::LEGEND_ALL);
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("・ P001", "・ P002", "・ P003"));
  EXPECT_EQ(view.content["txt_issues"], "（指摘なし）");
  ASSERT_EQ(w->page.texts.size(), 1u);
  EXPECT_EQ(w->page.texts[0].text, "こんにちは");
}

TEST_F(WindowTest, AnUnreadableScriptIsLoggedAndThePageOpensWithoutLines) {
  TempDir dir;
  write_page(dir / "P001.png");
  // The bracket is never closed, so the YAML parser fails. The page must still open, with zero
  // lines.
  write_text(dir / "script.yaml", "page: [1\n");
  open_dir(dir.path());
  EXPECT_THAT(view.log, testing::Contains(HasSubstr("⚠️ セリフを読めません: ")));
  EXPECT_THAT(view.log.back(), HasSubstr("/ セリフ 0件 /"));
}

TEST_F(WindowTest, FilterOffKeepsThePageAndFilterOnGoesToTheFirstFlaggedPage) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  // A step moves by one entry of the filtered list, from page 2 straight to page 4; page 3 is not
  // in it.
  w->go(1);
  ASSERT_EQ(open_page(), 4);

  // A click changes the value first and runs the handler afterwards, so the tests need both calls
  // in this order.
  w->set_control("var_only_flagged", "0");  // the click on the check box
  w->apply_page_filter();
  EXPECT_EQ(open_page(), 4);
  // idx is a position in the current list, not a page number. Page 4 was entry 1 of the filtered
  // list and is entry 3 of the full one, so the filter has to work it out again to stay on the
  // page.
  EXPECT_EQ(w->page.idx, 3);
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("・ P001", "🚨 P002", "・ P003", "🚨 P004"));
  EXPECT_EQ(view.selected["lst_pages"], 3);
  EXPECT_EQ(view.text["lbl_legend"], velmora::LEGEND_ALL);
  EXPECT_EQ(view.text["lbl_page"], "4 / 4　🚨 P004.png");

  // Page 3 is not flagged, so it drops out when the filter comes back on. With the open page gone
  // from the list, the first flagged page is opened instead.
  w->go(-1);
  ASSERT_EQ(open_page(), 3);
  EXPECT_EQ(view.text["lbl_page"], "3 / 4　 P003.png");
  size_t mark = view.log.size();
  w->set_control("var_only_flagged", "1");
  w->apply_page_filter();
  EXPECT_EQ(open_page(), 2);
  EXPECT_EQ(view.log_since(mark).front(), "📄 一覧: 指摘のあるページだけ 2 件");
}

TEST_F(WindowTest, SteppingPastTheEndsOnlyLogs) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  w->go(1);
  size_t mark = view.log.size();
  w->go(1);
  EXPECT_THAT(view.log_since(mark), ElementsAre("（これ以上ページがありません）"));
  EXPECT_EQ(open_page(), 4);
  // The first step back goes from page 4 to page 2, and the second runs into the start of the
  // list.
  w->go(-1);
  w->go(-1);
  EXPECT_EQ(view.log.back(), "（これ以上ページがありません）");
  EXPECT_EQ(open_page(), 2);
}

TEST_F(WindowTest, PickingTheOpenRowDoesNothingAndAnotherRowOpensIt) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  size_t mark = view.log.size();
  // The handler reads the selected row, which is still row 0, the open page. Reopening it would
  // add log lines, so an unchanged log size shows that nothing happened.
  w->on_pick_page();
  EXPECT_EQ(view.log.size(), mark);
  view.selected["lst_pages"] = 1;
  w->on_pick_page();
  EXPECT_EQ(open_page(), 4);
}

TEST_F(WindowTest, CancelOnLeavingAChangedPageKeepsEverything) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();
  // The region and the history entry are put in by hand, so that a cancelled page change which
  // still dropped either of them would be noticed below.
  w->page.region = velmora::Region{};
  w->page.region->box = {1, 1, 5, 5};  // a text rectangle
  w->hist.history.emplace_back();
  // The list widget has already moved its selection by the time the handler runs. On Cancel the
  // handler therefore has to set it back, or the highlighted row and the open page would disagree.
  view.selected["lst_pages"] = 1;  // the user clicked the next row
  dialogs.yes_no_cancel = {Answer::Cancel};
  w->on_pick_page();

  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "保存しますか？");
  EXPECT_EQ(dialogs.asked[0].message, "このページの修正がまだ保存されていません。\n保存しますか？");
  EXPECT_EQ(open_page(), 2);
  EXPECT_TRUE(w->page.region.has_value());
  EXPECT_EQ(w->hist.history.size(), 1u);
  EXPECT_TRUE(w->page.dirty);
  EXPECT_EQ(view.selected["lst_pages"], 0);  // the selection is back on the open page
}

// Answering No skips the save but does not discard. The edits stay in records.edits_by_page under
// the page number, and the number stays in unsaved_pages until a save or a reset.
TEST_F(WindowTest, NoKeepsTheEditsInMemoryForTheReturn) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  w->go(1);  // page 4
  apply_something();
  dialogs.yes_no_cancel = {Answer::No};
  w->go(-1);
  EXPECT_EQ(open_page(), 2);
  EXPECT_FALSE(w->page.dirty);

  w->go(1);  // not changed: no question
  EXPECT_EQ(open_page(), 4);
  EXPECT_EQ(w->page.edits->size(), 1u);
  EXPECT_EQ(w->page.edits, w->records.edits_by_page.at(4));  // one list object per page
  // dirty means changed since the page was opened. The edits carried in memory do not set it
  // again; unsaved_pages is what remembers that page 4 still differs from the disk.
  EXPECT_FALSE(w->page.dirty);
  EXPECT_EQ(w->records.unsaved_pages, std::set<int>{4});
  EXPECT_EQ(view.text["lbl_page"], "2 / 2　🚨 P004.png　✏️1件");
  EXPECT_THAT(view.log.back(), HasSubstr("既存の編集 1件"));
}

TEST_F(WindowTest, YesSavesThePageBeforeMovingOn) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();
  size_t mark = view.log.size();
  dialogs.yes_no_cancel = {Answer::Yes};
  w->go(1);
  EXPECT_EQ(open_page(), 4);
  // Opening the next page logs lines of its own, so only the presence of these two is checked.
  EXPECT_THAT(view.log_since(mark),
              testing::IsSupersetOf({"🗄 前の版を 旧版/ へ退避: P002_old.png",
                                     "💾 保存しました: P002.png（編集1件 / 記録 P002.edits.json）"}));
  // The mark of page 2 changes although page 4 is now open: the rows are brought up to date after
  // the save.
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("✅ P002", "🚨 P004"));
  EXPECT_TRUE(w->records.unsaved_pages.empty());
  EXPECT_TRUE(fs::exists(dir / "旧版" / "P002_old.png"));
  // The saved page is the replay: the record's white square is in it.
  raster::RgbImage saved = raster::read_image((dir / "P002.png").string());
  // The first pixel lies inside the white square of the edit, the second outside it. Together they
  // show that the edit was drawn and that the rest of the page was not painted over.
  EXPECT_EQ(saved.at(2, 3)[0], 255);
  EXPECT_EQ(saved.at(10, 10)[0], 200);
}

TEST_F(WindowTest, ASaveThatFailsInTheQuestionKeepsTheEditsAndTheFiles) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();
  // The rename step is replaced, so the save fails after it has begun. What it had put on disk by
  // then has to be taken away again, which the checks at the end look for.
  w->file_ops.rename = [](const std::string& from, const std::string&) {
    throw std::runtime_error(from + ": refused");
  };
  dialogs.yes_no_cancel = {Answer::Yes};
  w->go(1);
  EXPECT_EQ(open_page(), 4);  // the page change goes on
  ASSERT_EQ(dialogs.asked.back().kind, "error");
  EXPECT_EQ(dialogs.asked.back().title, "保存エラー");
  EXPECT_THAT(dialogs.asked.back().message, HasSubstr("refused"));
  // The edits are still held in memory for page 2 and the page counts as unsaved, so going back to
  // it allows another try at saving.
  EXPECT_EQ(w->records.edits_by_page.at(2)->size(), 1u);
  EXPECT_EQ(w->records.unsaved_pages, std::set<int>{2});
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("🚨 P002", "🚨 P004"));
  // The archive folder did not exist before the save. After a failed save it must not exist
  // either, and no record file may claim edits that the page image does not contain.
  EXPECT_FALSE(fs::exists(dir / "旧版"));
  EXPECT_FALSE(fs::exists(dir / "P002.edits.json"));
  // Looks for temporary files with .saving in the name, in the page folder itself; the iterator
  // does not go into subfolders.
  for (const auto& e : fs::directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".saving"), std::string::npos) << e.path();
}

TEST_F(WindowTest, CancelOnTheFilterPutsTheCheckBoxBack) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();
  // The box already shows the new value when the question comes up. Cancel has to restore it in
  // the view and in the value that ticked() reads, otherwise the box would say "all pages" over a
  // list that is still filtered.
  w->set_control("var_only_flagged", "0");
  dialogs.yes_no_cancel = {Answer::Cancel};
  w->apply_page_filter();
  EXPECT_EQ(view.vars["var_only_flagged"], "1");
  EXPECT_TRUE(w->ticked("var_only_flagged"));
  EXPECT_EQ(w->folder.targets.size(), 2u);
  EXPECT_EQ(open_page(), 2);
}

TEST_F(WindowTest, AFolderWithoutPagesWarnsAndLeavesTheOpenFolderAlone) {
  TempDir dir, empty;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();
  dialogs.folders = {empty.str()};
  w->on_pick_folder();
  // The folder chooser is recorded as a question too, so the two entries are the chooser and then
  // the warning.
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[0].message, dir.str());  // the chooser starts in the open folder
  EXPECT_EQ(dialogs.asked[1].kind, "warning");
  EXPECT_EQ(dialogs.asked[1].title, "見つかりません");
  EXPECT_EQ(dialogs.asked[1].message, "画像（.jpg / .jpeg / .png）が1枚もありません:\n" + empty.str());
  // The new folder has to be checked for images before the working state is dropped; in the other
  // order an empty folder would cost the user the open page and its edits.
  EXPECT_EQ(w->folder.images_dir, dir.str());
  EXPECT_EQ(open_page(), 2);
  EXPECT_TRUE(w->page.dirty);
  EXPECT_EQ(w->page.edits->size(), 1u);
}

TEST_F(WindowTest, OpeningAnotherFolderDropsTheWorkingStateWithoutAsking) {
  TempDir dir, other;
  make_flagged_folder(dir.path());
  write_page(other / "P007.png");
  open_dir(dir.path());
  apply_something();
  // Only the chooser gets an answer. The open page is changed at this point, and its edits go away
  // with the old folder.
  dialogs.folders = {other.str()};
  w->on_pick_folder();
  EXPECT_EQ(w->folder.images_dir, other.str());
  EXPECT_EQ(open_page(), 7);
  EXPECT_TRUE(w->records.unsaved_pages.empty());
  // The single entry is the list for page 7. Had the entry of page 2 survived, a later folder with
  // a page 2 could have shown edits that belong to another image.
  EXPECT_EQ(w->records.edits_by_page.size(), 1u);
  EXPECT_FALSE(w->page.dirty);
  EXPECT_GE(view.clears, 1);
}

TEST_F(WindowTest, APageNamedOnlyByTheListCannotBeOpened) {
  TempDir dir;
  write_page(dir / "P001.png");
  // Page 9 has an entry in the list but no image. It still gets a row, and because it is the only
  // flagged page it is the one tried first.
  write_text(dir / "repair_list.json", R"({"targets":[{"page":9,"verdict":"minor"}]})");
  open_dir(dir.path());
  EXPECT_EQ(view.log.back(), "⚠️ Page 9: 画像が見つかりません");
  // An idx of -1 means that no page is open.
  EXPECT_EQ(w->page.idx, -1);
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("⚠️ P009"));

  w->set_control("var_only_flagged", "0");
  w->apply_page_filter();
  EXPECT_EQ(open_page(), 1);
  // With the filter off the rows are P001 and P009, so row 1 is the page without an image.
  view.selected["lst_pages"] = 1;
  w->on_pick_page();
  EXPECT_EQ(view.log.back(), "⚠️ Page 9: 画像が見つかりません");
  EXPECT_EQ(open_page(), 1);             // the open page stays open
  EXPECT_EQ(view.selected["lst_pages"], 1);  // and the picked row stays selected
}

TEST_F(WindowTest, AGoneImageIsLookedUpAgainAndAnUnreadableOneIsReported) {
  TempDir dir;
  write_page(dir / "P001.png");
  write_page(dir / "P002.png");
  open_dir(dir.path());
  fs::rename(dir / "P002.png", dir / "P002.jpg");  // renamed since the folder was opened
  // The content is broken on purpose. The message says the image cannot be opened, not that it is
  // missing, which shows that the renamed file was found; the path noted when the folder was
  // opened no longer exists.
  write_text(dir / "P002.jpg", "not an image");
  w->go(1);
  EXPECT_THAT(view.log.back(), HasSubstr("⚠️ Page 2: 画像を開けません（"));
  // A page that cannot be read must not replace the open one, so both the page number and its path
  // still belong to page 1.
  EXPECT_EQ(open_page(), 1);
  EXPECT_EQ(w->page.cur_path, (dir / "P001.png").string());
}

TEST_F(WindowTest, SavedPagesAreMarkedAndBuiltOnTheArchivedFirstVersion) {
  TempDir dir;
  make_flagged_folder(dir.path());
  // The record holds keys such as "future" and "shape" that other versions may write. They must
  // come through reading unchanged, or saving the page again would lose them.
  write_text(dir / "P002.edits.json",
             R"({"schema":"tobirako.studio/1","base_image":"P002.png","edits":[)"
             R"({"kind":"text","box":[1,2,3,4],"future":{"x":1}},{"shape":"oval","box":[0,0,9,9]}]})");
  // The archived version has its own colour, so the first byte of the base image tells which file
  // was loaded: 10 can only come from here.
  write_page(dir / "旧版" / "P004_old.png", 40, 30, {10, 20, 30});
  open_dir(dir.path());
  // Either trace of a save is enough for the mark: page 2 has a record file, page 4 only an
  // archived image.
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("✅ P002", "✅ P004"));
  EXPECT_EQ(view.text["lbl_page"], "1 / 2　🚨 P002.png　✏️2件");
  ASSERT_EQ(w->page.edits->size(), 2u);
  EXPECT_EQ((*w->page.edits)[0]->dump(), R"({"kind":"text","box":[1,2,3,4],"future":{"x":1}})");

  w->go(1);
  EXPECT_THAT(view.log, testing::Contains("🗄 土台は原本 旧版/P004_old.png を使います"));
  // The two paths differ on purpose. Edits are drawn on the archived original, so that they are
  // not laid over a page that already contains them, while cur_path still names the page file that
  // a save writes.
  EXPECT_EQ(w->page.base_path, (dir / "旧版" / "P004_old.png").string());
  EXPECT_EQ(w->page.cur_path, (dir / "P004.png").string());
  EXPECT_EQ(w->images.base_img.data()[0], 10);
  EXPECT_EQ(view.text["btn_save"], "💾 保存（P004.png）");
}

TEST_F(WindowTest, MarksAreWorkedOutFromTheDiskAtEveryRebuild) {
  TempDir dir;
  for (const char* p : {"scan_07.png", "scan_10.png", "scan_12.png"}) write_page(dir / p);
  // These pages are numbered by their place in the folder, not by the digits in their names:
  // scan_07 is page 1, scan_10 page 2 and scan_12 page 3. The entry for page 3 therefore marks
  // scan_12. Page 9 has no image to take a name from and is shown as P009.
  write_text(dir / "repair_list.json", R"({"targets":[{"page":3,"verdict":"minor"},{"page":9}]})");
  open_dir(dir.path());
  w->set_control("var_only_flagged", "0");
  w->apply_page_filter();
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("・ scan_07", "・ scan_10", "⚠️ scan_12", "・ P009"));
  // Saved since: a record file under the page's own stem, an archived first
  // version, and a record file for the page that has no image.
  write_text(dir / "scan_07.edits.json", R"({"edits":[]})");
  write_page(dir / "旧版" / "scan_12_old.png");
  write_text(dir / "P009.edits.json", R"({"edits":[]})");
  // The files above were written behind the window's back. Rebuilding the rows is enough to pick
  // them up, without opening the folder again.
  w->refresh_page_list();
  EXPECT_THAT(view.rows["lst_pages"], ElementsAre("✅ scan_07", "・ scan_10", "✅ scan_12", "✅ P009"));
  // Targets 1 and 2 are scan_10 and scan_12. The mark of a single page has to agree with the one
  // the rebuilt rows show.
  EXPECT_EQ(w->_page_mark(w->folder.targets[1]), "・");
  EXPECT_EQ(w->_page_mark(w->folder.targets[2]), "✅");
}

TEST_F(WindowTest, EarlierVersionRecordsAreTakenOverWhenThePageHasNone) {
  TempDir dir;
  write_page(dir / "P001.png");
  write_page(dir / "P001_fixed.jpg");
  // The page's own record is not valid JSON. It is reported and then treated like a missing one,
  // which lets the earlier version's records be used.
  write_text(dir / "P001.edits.json", "{broken");
  write_text(dir / "P001_fixed.edits.json", R"({"edits":[{"kind":"text","box":[1,1,1,1],"text":"a"}]})");
  write_text(dir / "P001_lettered.edits.json", R"({"edits":[{"kind":"bubble","box":[2,2,2,2]}]})");
  open_dir(dir.path());
  EXPECT_THAT(view.log, testing::Contains(HasSubstr("⚠️ P001.edits.json を読めません: ")));
  EXPECT_THAT(view.log, testing::Contains("ℹ️ 旧バージョンの記録を引き継ぎました: P001_fixed.jpg、"
                                          "P001_fixed.edits.json、P001_lettered.edits.json"
                                          "（保存すると 旧版/ へ片付けます）"));
  // The edits of both records are joined, first those of _fixed and then those of _lettered.
  ASSERT_EQ(w->page.edits->size(), 2u);
  EXPECT_EQ((*w->page.edits)[0]->at("text"), "a");
  EXPECT_EQ((*w->page.edits)[1]->at("kind"), "bubble");
  // The three are the _fixed image and the two record files. They are remembered for the page
  // because a save moves them into the archive folder.
  EXPECT_EQ(w->records.legacy_by_page.at(1).size(), 3u);
}

TEST_F(WindowTest, ARecordFileWithoutAnEditsListCountsAsNone) {
  TempDir dir;
  write_page(dir / "P001.png");
  // Valid JSON, but "edits" is an object where a list is expected, so the page counts as having no
  // record.
  write_text(dir / "P001.edits.json", R"({"edits":{"kind":"text"}})");
  write_text(dir / "P001_fixed.edits.json", R"({"edits":[{"kind":"text","box":[1,1,1,1]}]})");
  open_dir(dir.path());
  EXPECT_EQ(w->page.edits->size(), 1u);  // the earlier version's records were tried
  // An empty list is a list: nothing is taken over.
  TempDir dir2;
  write_page(dir2 / "P001.png");
  // The other side of the rule: a user who removed all edits and saved must not get the earlier
  // version's edits back.
  write_text(dir2 / "P001.edits.json", R"({"edits":[]})");
  write_text(dir2 / "P001_fixed.edits.json", R"({"edits":[{"kind":"text","box":[1,1,1,1]}]})");
  w->load_folder(dir2.str());
  EXPECT_EQ(w->page.edits->size(), 0u);
}

TEST_F(WindowTest, CommandLineScriptAndListServeEveryFolderUntilClearing) {
  TempDir a, b, given;
  for (const TempDir* d : {&a, &b})
    for (const char* p : {"P001.png", "P002.png", "P003.png"}) write_page(d->path() / p);
  write_text(a / "a.yaml", "page: 1\n");
  write_text(b / "script.yaml", "page: 1\n");
  // The three lists flag different pages, so the page that opens tells which list was used: 1 for
  // the one in a, 2 for the one in b, 3 for the one from the command line.
  write_text(a / "repair_list.json", R"({"targets":[{"page":1,"verdict":"regen"}]})");
  write_text(b / "repair_list.json", R"({"targets":[{"page":2,"verdict":"regen"}]})");
  write_text(given / "list.json", R"({"targets":[{"page":3,"verdict":"minor"}]})");
  write_text(given / "s.yaml", "page: 3\n");
  velmora::CommandLine cl;
  cl.dir = a.str();
  cl.yaml = (given / "s.yaml").string();
  cl.repair_list = (given / "list.json").string();
  open(cl);
  EXPECT_EQ(open_page(), 3);
  EXPECT_THAT(view.log, testing::Contains("   セリフ: " + cl.yaml));

  size_t mark = view.log.size();
  w->load_folder(b.str());  // the given script and list again, not the folder's own
  EXPECT_EQ(open_page(), 3);
  EXPECT_THAT(view.log_since(mark), testing::Contains("   セリフ: " + cl.yaml));

  dialogs.ok_cancel = {true};
  // Clearing also forgets the script and list paths from the command line; from here on each
  // folder is searched for its own.
  w->on_clear_session();
  mark = view.log.size();
  w->load_folder(b.str());  // after clearing, the folder's own
  EXPECT_EQ(open_page(), 2);
  EXPECT_THAT(view.log_since(mark), testing::Contains("   セリフ: " + (b / "script.yaml").string()));
}

// ---- clearing, closing and the settings file ---------------------------------------
TEST_F(WindowTest, AStartFolderWithoutPagesIsNeitherOpenNorRemembered) {
  TempDir empty;
  open_dir(empty.path());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "見つかりません");
  EXPECT_EQ(w->folder.images_dir, "");
  // With no folder open, closing writes nothing, so the settings file is not even created.
  EXPECT_TRUE(w->_on_close());
  EXPECT_FALSE(fs::exists(settings_path()));
}


TEST_F(WindowTest, ClearingForgetsEverythingAndWritesEmptySettings) {
  TempDir dir;
  make_flagged_folder(dir.path());
  velmora::CommandLine cl;
  cl.dir = dir.str();
  cl.repair_list = (dir / "repair_list.json").string();
  open(cl);
  apply_something();
  // The answers are used up in order: the first call is cancelled, the second confirmed.
  dialogs.ok_cancel = {false, true};
  w->on_clear_session();  // cancelled
  EXPECT_EQ(w->folder.images_dir, dir.str());
  w->on_clear_session();
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_EQ(dialogs.asked[1].title, "まっさらにしますか？");
  // The first sentence of the message is about unsaved edits, which apply_something() made; the
  // later ones say what is forgotten and that saved files stay.
  EXPECT_EQ(dialogs.asked[1].message,
            "保存していない編集があります。破棄してよければ続けます。\n"
            "開いているフォルダ・セリフ・編集の記録と、「前回開いたフォルダ」の記憶をすべて忘れて、起動直後の状態に戻します。\n"
            "（保存済みのファイルは残ります）\n\nよろしいですか？");
  EXPECT_EQ(w->folder.images_dir, "");
  EXPECT_EQ(w->folder.repair_list, "");
  EXPECT_EQ(w->page.idx, -1);
  EXPECT_TRUE(w->images.committed.empty());
  EXPECT_FALSE(w->page.dirty);
  EXPECT_TRUE(w->records.unsaved_pages.empty());
  EXPECT_TRUE(view.rows["lst_pages"].empty());
  EXPECT_EQ(view.text["lbl_page"], "（フォルダ未選択）");
  EXPECT_EQ(view.content["txt_issues"], "");
  EXPECT_EQ(view.vars["var_only_flagged"], "0");
  EXPECT_FALSE(view.enabled["chk_only"]);
  EXPECT_EQ(view.text["lbl_legend"], velmora::LEGEND_ALL);
  EXPECT_EQ(view.text["btn_save"], "💾 保存");
  EXPECT_EQ(view.text["lbl_zoom"], "");
  EXPECT_EQ(view.log.back(), "🆕 まっさらにしました（フォルダ・セリフ・編集の記録・前回フォルダの記憶を破棄）");
  // The file is emptied at once, not at closing, so the folder is forgotten even if the program
  // ends some other way.
  EXPECT_EQ(testing_support::read_text(settings_path()), "{}");

  w->go(1);  // nothing open: nothing happens
  EXPECT_EQ(w->page.idx, -1);
  // Closing after a clear must not write the folder back into the settings.
  EXPECT_TRUE(w->_on_close());
  EXPECT_EQ(testing_support::read_text(settings_path()), "{}");
  open();  // the next start opens nothing
  EXPECT_EQ(w->folder.images_dir, "");
}

TEST_F(WindowTest, ClosingRemembersTheFolderForTheNextStart) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  EXPECT_TRUE(w->_on_close());
  EXPECT_EQ(testing_support::read_text(settings_path()), "{\n \"last_folder\": \"" + dir.str() + "\"\n}");
  // Emptied so that index 1 below counts from the new start, right after the font line.
  view.log.clear();
  open();
  EXPECT_EQ(w->folder.images_dir, dir.str());
  EXPECT_EQ(view.log.at(1), "📂 " + dir.str());
}

TEST_F(WindowTest, AFolderGivenRelativeIsRememberedAbsolute) {
  TempDir base;
  write_page(base / "pages" / "P001.png");
  const fs::path old_cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is kept above and put back before other
  // code can depend on it.
  fs::current_path(base.path());
  open_dir("pages");
  EXPECT_EQ(w->folder.images_dir, "pages");
  // Closing has to happen while the working folder is still base: "pages" can be made absolute
  // only against the folder it was given from.
  EXPECT_TRUE(w->_on_close());
  fs::current_path(old_cwd);
  EXPECT_EQ(velmora::load_settings(settings_path()).at("last_folder"), (base / "pages").string());
  open();  // a start from another working folder still finds it
  EXPECT_EQ(w->folder.images_dir, (base / "pages").string());
}

TEST_F(WindowTest, ADeletedLastFolderIsIgnoredSilently) {
  TempDir dir;
  // The remembered path lies inside an existing folder but was never created, as if it had been
  // deleted since.
  velmora::save_settings(settings_path(), {{"last_folder", (dir / "gone").string()}});
  open();
  EXPECT_EQ(w->folder.images_dir, "");
  EXPECT_TRUE(dialogs.asked.empty());
  EXPECT_EQ(view.log.size(), 1u);  // the font line only
  EXPECT_TRUE(w->_on_close());     // closing with no folder leaves the file as it was
  EXPECT_THAT(testing_support::read_text(settings_path()), HasSubstr("gone"));
}

TEST_F(WindowTest, ClosingAsksAboutTheOpenPageThenTheOthers) {
  TempDir dir;
  // Pads to three digits by hand: 3 becomes P003 and 12 becomes P012.
  for (int p : {3, 5, 12}) write_page(dir / ("P" + std::string(p < 10 ? "00" : "0") + std::to_string(p) + ".png"));
  open_dir(dir.path());
  // Marked by hand, without real edits, because closing decides by these numbers.
  w->records.unsaved_pages = {3, 5, 12};
  w->go(1);  // page 5, unchanged since opened: not dirty
  ASSERT_EQ(open_page(), 5);

  dialogs.ok_cancel = {false};
  EXPECT_FALSE(w->_on_close());
  ASSERT_EQ(dialogs.asked.size(), 1u);
  EXPECT_EQ(dialogs.asked[0].title, "未保存のページがあります");
  EXPECT_EQ(dialogs.asked[0].message,
            "次のページに保存していない編集があります:\nP003、P012\n\n各ページを開いて「💾 保存」すると残ります。\n"
            "このまま閉じますか？");
  // A refused close must leave the settings alone, since the window stays open.
  EXPECT_FALSE(fs::exists(settings_path()));

  // A changed open page is asked about first. Cancel there ends the closing at once; the last
  // recorded question is still this one, so the list of other pages never came up.
  w->page.dirty = true;
  dialogs.yes_no_cancel = {Answer::Cancel};
  EXPECT_FALSE(w->_on_close());
  EXPECT_EQ(dialogs.asked.back().message, "このページに保存していない編集があります。保存しますか？");

  dialogs.yes_no_cancel = {Answer::No};
  dialogs.ok_cancel = {true};
  EXPECT_TRUE(w->_on_close());
  EXPECT_TRUE(fs::exists(settings_path()));
}

TEST_F(WindowTest, ClosingAfterASaveThatFailedListsTheOpenPageToo) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();  // page 2
  w->records.unsaved_pages.insert(4);
  // Writing fails as it would on a full disk, so answering Yes leads to an error instead of a
  // saved page.
  w->file_ops.write_synced = [](const std::string& path, std::string_view) {
    throw std::runtime_error(path + ": No space left on device");
  };
  dialogs.yes_no_cancel = {Answer::Yes};
  dialogs.ok_cancel = {false};
  EXPECT_FALSE(w->_on_close());
  // The three are the save question, the error and the list of unsaved pages.
  ASSERT_EQ(dialogs.asked.size(), 3u);
  EXPECT_EQ(dialogs.asked[1].title, "保存エラー");
  EXPECT_EQ(dialogs.asked[2].title, "未保存のページがあります");
  // Page 2 is listed because its save failed and it is still unsaved. Without it the user could
  // confirm the closing and lose those edits, believing they had been written.
  EXPECT_THAT(dialogs.asked[2].message, HasSubstr(":\nP002、P004\n"));
  EXPECT_FALSE(fs::exists(settings_path()));
  EXPECT_EQ(w->page.edits->size(), 1u);
}

TEST_F(WindowTest, ClosingWithASavedOpenPageAsksOnlyAboutTheOthers) {
  TempDir dir;
  make_flagged_folder(dir.path());
  open_dir(dir.path());
  apply_something();  // page 2
  w->records.unsaved_pages.insert(4);
  // This time the save succeeds and takes page 2 out of unsaved_pages before the list is made, so
  // P004 stands alone in it.
  dialogs.yes_no_cancel = {Answer::Yes};
  dialogs.ok_cancel = {true};
  EXPECT_TRUE(w->_on_close());
  ASSERT_EQ(dialogs.asked.size(), 2u);
  EXPECT_THAT(dialogs.asked[1].message, HasSubstr(":\nP004\n"));
  EXPECT_TRUE(fs::exists(dir / "P002.edits.json"));
}

}  // namespace
