// Folder opening, the page list and its filter, page navigation and clearing.
#include <filesystem>
#include <system_error>

#include "raster/codecs.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/page_files.h"
#include "velmora/model/page_source.h"
#include "velmora/model/settings.h"
#include "velmora/model/ui_names.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Opens a folder of page images, keeps the list of its pages and moves between them. load_folder
// fills folder.all_targets, apply_page_filter copies either all of them or just the flagged ones
// into folder.targets, and load_target opens one entry of that second list. page.idx, the rows of
// the list widget and the navigation steps are all positions in folder.targets, so they lose their
// meaning when the filter changes. go_to and the filter ask about unsaved changes before leaving a
// page; load_target itself asks nothing. Records are cached by page number in
// records.edits_by_page until the session state is reset.
std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

// The error_code overload makes a path that cannot be queried count as "not a file" instead of
// throwing.
bool is_file(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(path), ec);
}

const char* verdict_mark(const std::string& verdict) {
  if (verdict == "regen") return "🚨";
  if (verdict == "minor") return "⚠️";
  return "";
}

// The page-list mark: saved by the editor, else the inspection's verdict.
std::string mark_of(const Target& t, bool saved) {
  // Saved wins over the verdict: a "regen" page that has been saved shows ✅, not 🚨.
  if (saved) return "✅";
  if (t.verdict == "regen") return "🚨";
  if (t.verdict == "minor") return "⚠️";
  return "・";
}

constexpr const char* kSaveQuestionTitle = "保存しますか？";
constexpr const char* kSaveQuestion = "このページの修正がまだ保存されていません。\n保存しますか？";

}  // namespace

// ---- folder ---------------------------------------------------------------------------

void Orinaka::on_pick_folder() {
  std::error_code ec;
  // A remembered folder that has since gone is not offered as the starting point; the dialog then
  // gets an empty one.
  std::string initial = !folder.images_dir.empty() && fs::is_directory(fs::path(folder.images_dir), ec) ? folder.images_dir : "";
  auto chosen = dialogs_.choose_folder("ページ画像（.jpg/.png）が入っているフォルダを選んでください", initial);
  if (chosen && !chosen->empty()) load_folder(*chosen);
}

void Orinaka::load_folder(const std::string& d) {
  // Recovery runs before build_targets lists the folder, because it can complete or remove files
  // there. Its messages are held back so that they follow the folder's own log lines.
  const std::vector<std::string> recovered = _finish_interrupted_saves(d);
  auto [work, list_used] = build_targets(d, folder.repair_list);
  if (work.empty()) {
    for (const std::string& line : recovered) log(line);
    dialogs_.show_warning("見つかりません", "画像（.jpg / .jpeg / .png）が1枚もありません:\n" + d);
    // Nothing has been assigned to folder yet, so a folder without images leaves the one that was
    // open as it was.
    return;
  }
  folder.images_dir = d;
  folder.all_targets = std::move(work);
  _reset_session_state();
  close_page();
  // A script path marked as coming from the argument survives a change of folder; otherwise it is
  // looked up afresh for each one.
  if (!folder._yaml_from_arg) folder.yaml_path = find_yaml_in(d);
  int flagged = 0;
  for (const auto& t : folder.all_targets) flagged += t.flagged() ? 1 : 0;
  log("📂 " + d);
  log("   全 " + std::to_string(folder.all_targets.size()) + " ページを読み込みました" +
      (list_used.empty() ? std::string("（repair_list.json なし）")
                         : "（うち検品の指摘あり " + std::to_string(flagged) + " ページ）"));
  log("   セリフ: " + (folder.yaml_path.empty() ? std::string("（script.yaml が見つかりません）") : folder.yaml_path));
  for (const std::string& line : recovered) log(line);
  // The box has to be set before apply_page_filter, which reads it to choose the list.
  put_control(ui::var_only_flagged, flagged > 0 ? "1" : "0");
  view_.set_enabled(ui::chk_only, flagged > 0);
  page.idx = -1;
  apply_page_filter(true);
}

void Orinaka::_reset_session_state() {
  records = PageRecords{};
  hist = History{};
  // The open page's records, region, re-edited record and unsaved state go
  // with the folder's working state; close_page drops the rest of the page.
  page = OpenPage{};
  view_.set_text(ui::btn_apply, APPLY_LABEL);
  _update_undo_redo_buttons();
}

void Orinaka::close_page() {
  page = OpenPage{};
  images.clear();
  view_.canvas_clear();
  canvas._photo.reset();
  // Until another page opens, nothing of the page that was open stays on show.
  view_.set_text(ui::lbl_page, NO_FOLDER_LABEL);
  view_.set_text_content(ui::txt_issues, "");
  view_.set_text(ui::btn_save, SAVE_LABEL);
}

void Orinaka::on_clear_session() {
  std::string msg;
  if (page.dirty || !records.unsaved_pages.empty()) msg += "保存していない編集があります。破棄してよければ続けます。\n";
  msg +=
      "開いているフォルダ・セリフ・編集の記録と、「前回開いたフォルダ」の記憶をすべて忘れて、"
      "起動直後の状態に戻します。\n（保存済みのファイルは残ります）\n\nよろしいですか？";
  // Everything below discards state, so the question comes first and Cancel changes nothing.
  if (!dialogs_.ask_ok_cancel("まっさらにしますか？", msg)) return;
  _reset_session_state();
  folder.images_dir.clear();
  folder.yaml_path.clear();
  folder._yaml_from_arg = false;
  folder.repair_list.clear();
  folder.all_targets.clear();
  folder.targets.clear();
  close_page();
  save_settings(settings_file_, nlohmann::ordered_json::object());
  view_.set_list_rows(ui::lst_pages, {});
  _refresh_text_list(false);
  put_control(ui::var_only_flagged, "0");
  view_.set_enabled(ui::chk_only, false);
  view_.set_text(ui::lbl_legend, LEGEND_ALL);
  view_.set_text(ui::lbl_zoom, "");
  log("🆕 まっさらにしました（フォルダ・セリフ・編集の記録・前回フォルダの記憶を破棄）");
}

// ---- page list --------------------------------------------------------------------------

bool Orinaka::ask_save_before_leaving() {
  // False means stay on the page, and only Cancel gives it.
  Answer a = dialogs_.ask_yes_no_cancel(kSaveQuestionTitle, kSaveQuestion);
  if (a == Answer::Cancel) return false;
  // No, or a save that failed: the applied records stay in memory, among the
  // unsaved pages, and the page change goes on.
  if (a == Answer::Yes) save_open_page();
  return true;
}

void Orinaka::apply_page_filter(bool initial) {
  if (folder.all_targets.empty()) return;
  std::optional<int> keep_page;
  // On the initial call folder.targets can still hold the previous folder's pages, so no page is
  // kept and nothing is asked. Otherwise the page number is remembered, since the index will not
  // fit the new list.
  if (!initial && page.idx >= 0 && page.idx < static_cast<int>(folder.targets.size())) {
    if (page.dirty && !ask_save_before_leaving()) {
      // The click already flipped the box: flip it back.
      put_control(ui::var_only_flagged, ticked(ui::var_only_flagged) ? "0" : "1");
      return;
    }
    keep_page = folder.targets[page.idx].page;
  }
  std::vector<Target> list;
  bool filtered = false;
  if (ticked(ui::var_only_flagged)) {
    for (const auto& t : folder.all_targets)
      if (t.flagged()) list.push_back(t);
    // If no page is flagged the filter would leave an empty list, so every page is shown and the
    // legend says so.
    filtered = !list.empty();
  }
  if (!filtered) list = folder.all_targets;
  folder.targets = std::move(list);
  view_.set_text(ui::lbl_legend, filtered ? LEGEND_FLAGGED : LEGEND_ALL);
  log(std::string("📄 一覧: ") + (filtered ? "指摘のあるページだけ" : "全ページ") + " " +
      std::to_string(folder.targets.size()) + " 件");
  // The first page opens when the kept one is not in the new list. With pages 3, 7 and 9 listed
  // and page 7 kept, open becomes 1; with page 5 kept it stays 0.
  int open = 0;
  if (keep_page) {
    for (size_t i = 0; i < folder.targets.size(); ++i)
      if (folder.targets[i].page == *keep_page) open = static_cast<int>(i);
  }
  // The old index is dropped before the rows are redrawn, or refresh_page_list could select an
  // unrelated row.
  page.idx = -1;
  refresh_page_list();
  if (!folder.targets.empty()) load_target(open);
}

std::string Orinaka::_page_mark(const Target& t) const {
  return mark_of(t, pages_saved(folder.images_dir, {t.page}).front());
}

std::string Orinaka::_page_tag(const Target& t) const {
  // A file "pages/012.jpg" is listed as "012"; a target without a file is listed by its page
  // number's code.
  if (!t.file.empty()) return fs::path(t.file).stem().string();
  return page_code(t.page);
}

void Orinaka::refresh_page_list() {
  // Every mark from the disk as it is now, with one listing of the folder.
  std::vector<int> pages;
  pages.reserve(folder.targets.size());
  for (const auto& t : folder.targets) pages.push_back(t.page);
  // saved[i] belongs to targets[i], so pages must be filled in the same order and without skipping
  // any.
  std::vector<bool> saved = pages_saved(folder.images_dir, pages);
  std::vector<std::string> rows;
  rows.reserve(folder.targets.size());
  for (size_t i = 0; i < folder.targets.size(); ++i) rows.push_back(mark_of(folder.targets[i], saved[i]) + " " + _page_tag(folder.targets[i]));
  view_.set_list_rows(ui::lst_pages, rows);
  if (page.idx >= 0 && page.idx < static_cast<int>(folder.targets.size())) view_.select_list_row(ui::lst_pages, page.idx);
}

void Orinaka::on_pick_page() {
  int row = view_.selected_list_row(ui::lst_pages);
  // Selecting the row of the page already open is ignored, so it is not loaded again.
  if (row < 0 || row == page.idx) return;
  go_to(row);
}

void Orinaka::go(int step) {
  if (folder.targets.empty()) return;
  // With no page open idx is -1, so a step of 1 gives 0, the first page, while a step of -1 gives
  // -2 and is refused.
  int n = page.idx + step;
  if (n < 0 || n >= static_cast<int>(folder.targets.size())) {
    log("（これ以上ページがありません）");
    return;
  }
  go_to(n);
}

void Orinaka::go_to(int n) {
  if (n < 0 || n >= static_cast<int>(folder.targets.size())) return;
  if (page.dirty && page.idx >= 0 && !ask_save_before_leaving()) {
    // The click has already moved the selection; redrawing the list puts it back on the page that
    // stays open.
    refresh_page_list();
    return;
  }
  load_target(n);
}

// A null target empties the box, whereas a target without issues gets an explicit "none" text.
void Orinaka::set_issues_text(const Target* t) {
  std::string text;
  if (t) {
    for (const auto& issue : t->issues) text += (text.empty() ? "" : "\n") + issue;
    if (t->issues.empty()) text = "（指摘なし）";
  }
  view_.set_text_content(ui::txt_issues, text);
}

// Opens a page in two stages: image path, records and pixels are fetched first, and only then is
// the open page replaced. An image that is missing or cannot be read therefore returns early with
// the current page still open.
void Orinaka::load_target(int i) {
  if (i < 0 || i >= static_cast<int>(folder.targets.size())) return;
  const Target t = folder.targets[i];
  const std::string page_no = std::to_string(t.page);
  // The target's own file is preferred while it exists; otherwise the image is looked up by page
  // number.
  std::string image = !t.file.empty() && is_file(t.file) ? t.file : page_image_path(folder.images_dir, t.page);
  if (image.empty()) {
    log("⚠️ Page " + page_no + ": 画像が見つかりません");
    return;
  }

  EditListPtr list;
  // Records in memory win over those on disk, as they may hold edits not yet saved. The list is
  // shared: page.edits and the cache point to the same object, so a change through one is seen
  // through the other.
  if (auto it = records.edits_by_page.find(t.page); it != records.edits_by_page.end()) {
    list = it->second;
  } else {
    FoundRecords found = find_page_records(folder.images_dir, t.page, [this](const std::string& line) { log(line); });
    records.legacy_by_page[t.page] = found.legacy_files;
    if (!found.legacy_files.empty()) log(takeover_line(found.legacy_files));
    list = std::make_shared<EditList>(found.records ? std::move(*found.records) : EditList{});
    records.edits_by_page[t.page] = list;
  }

  // The edits are replayed on this base, which may be an archived original and not the current
  // page image. cur_path and base_path are kept apart for that reason.
  std::string base_file = base_image_for(folder.images_dir, t.page, image);
  const bool archived_base = base_file != image;
  raster::RgbImage opened;
  try {
    opened = raster::read_image(base_file);
  } catch (const std::exception& e) {
    log("⚠️ Page " + page_no + ": 画像を開けません（" + e.what() + "）");
    return;
  }

  // Switch to the page: nothing of the page that was open carries over but
  // the settings that belong to the whole run.
  page = OpenPage{};
  page.idx = i;
  page.cur_path = image;
  page.base_path = base_file;
  page.edits = list;
  images.base_img = std::move(opened);
  // Undo steps write into the open page's edit list, so steps from the previous page must not
  // survive the switch.
  hist = History{};
  view_.set_text(ui::btn_apply, APPLY_LABEL);
  _update_undo_redo_buttons();

  if (archived_base) log("🗄 土台は原本 旧版/" + file_name(base_file) + " を使います");
  rebuild_committed();
  _update_page_label();
  set_issues_text(&t);
  view_.set_text(ui::btn_save, std::string(SAVE_LABEL) + "（" + file_name(image) + "）");

  page.texts.clear();
  if (!folder.yaml_path.empty()) {
    try {
      // Dialogue is optional: if it cannot be read, the page still opens, with an empty list.
      if (auto lines = typeset::load_page_dialogue(folder.yaml_path, t.page)) page.texts = std::move(*lines);
    } catch (const std::exception& e) {
      log(std::string("⚠️ セリフを読めません: ") + e.what());
    }
  }
  _refresh_text_list(true);
  log("📖 Page " + page_no + " を開きました（" + file_name(image) + " / セリフ " + std::to_string(page.texts.size()) +
      "件 / 既存の編集 " + std::to_string(page.edits->size()) + "件）");
  refresh_page_list();
  canvas._want_fit = true;
  fit_zoom();
  render_preview();
}

void Orinaka::_update_page_label() {
  if (page.idx < 0 || page.idx >= static_cast<int>(folder.targets.size())) return;
  const Target& t = folder.targets[page.idx];
  // The position counts within the filtered list. Index 2 of 30 targets with verdict "regen" and 4
  // edits reads "3 / 30", then 🚨 and the file name, then ✏️4件.
  std::string label = std::to_string(page.idx + 1) + " / " + std::to_string(folder.targets.size()) + "\u3000" +
                      verdict_mark(t.verdict) + " " + file_name(page.cur_path);
  if (!page.edits->empty()) label += "\u3000✏️" + std::to_string(page.edits->size()) + "件";
  view_.set_text(ui::lbl_page, label);
}

}  // namespace velmora
