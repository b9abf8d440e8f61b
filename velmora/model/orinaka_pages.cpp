// Folder opening, the page list and its filter, page navigation and clearing.
#include <filesystem>
#include <system_error>

#include "raster/codecs.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/page_files.h"
#include "velmora/model/settings.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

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
  if (saved) return "✅";
  if (t.verdict == "regen") return "🚨";
  if (t.verdict == "minor") return "⚠️";
  return "・";
}

constexpr const char* kSaveQuestionTitle = "保存しますか？";
constexpr const char* kSaveQuestion = "このページの修正がまだ保存されていません。\n保存しますか？";

}  // namespace

// ---- page files (reading side) -----------------------------------------------------

std::string Orinaka::_edits_json_path_for(int page) const { return edits_json_path_for(images_dir, page); }

std::string Orinaka::_original_path_for(int page) const { return original_path_for(images_dir, page); }

std::vector<std::string> Orinaka::_legacy_paths(int page) const { return legacy_paths(images_dir, page); }

std::optional<EditList> Orinaka::_load_edits_json(const std::string& path) {
  return load_edits_json(path, [this](const std::string& line) { log(line); });
}

std::pair<std::optional<EditList>, std::vector<std::string>> Orinaka::_load_legacy_edits(int page) {
  return load_legacy_edits(images_dir, page, [this](const std::string& line) { log(line); });
}

// ---- folder ---------------------------------------------------------------------------

void Orinaka::on_pick_folder() {
  std::error_code ec;
  std::string initial = !images_dir.empty() && fs::is_directory(fs::path(images_dir), ec) ? images_dir : "";
  auto chosen = dialogs_.choose_folder("ページ画像（.jpg/.png）が入っているフォルダを選んでください", initial);
  if (chosen && !chosen->empty()) load_folder(*chosen);
}

void Orinaka::load_folder(const std::string& d) {
  auto [work, list_used] = build_targets(d, repair_list);
  if (work.empty()) {
    dialogs_.show_warning("見つかりません", "画像（.jpg / .jpeg / .png）が1枚もありません:\n" + d);
    return;
  }
  images_dir = d;
  all_targets = std::move(work);
  _reset_session_state();
  close_page();
  if (!_yaml_from_arg) yaml_path = find_yaml_in(d);
  int flagged = 0;
  for (const auto& t : all_targets) flagged += t.flagged() ? 1 : 0;
  log("📂 " + d);
  log("   全 " + std::to_string(all_targets.size()) + " ページを読み込みました" +
      (list_used.empty() ? std::string("（repair_list.json なし）")
                         : "（うち検品の指摘あり " + std::to_string(flagged) + " ページ）"));
  log("   セリフ: " + (yaml_path.empty() ? std::string("（script.yaml が見つかりません）") : yaml_path));
  put_control("var_only_flagged", flagged > 0 ? "1" : "0");
  view_.set_enabled("chk_only", flagged > 0);
  idx = -1;
  apply_page_filter(true);
}

void Orinaka::_reset_session_state() {
  edits_by_page.clear();
  legacy_by_page.clear();
  unsaved_pages.clear();
  edits = std::make_shared<EditList>();
  region.reset();
  editing_idx.reset();
  view_.set_text("btn_apply", "✅ 適用");
  history.clear();
  redo_stack.clear();
  _pending.reset();
  _last_tag.reset();
  _update_undo_redo_buttons();
  dirty = false;
}

void Orinaka::close_page() {
  idx = -1;
  base_img.reset();
  committed.reset();
  preview.reset();
  cur_path.clear();
  base_path.clear();
  region.reset();
  editing_idx.reset();
  _drag.reset();
  _built.reset();
  _built_key.reset();
  _auto_tbox.reset();
  _last_text_box.reset();
  texts.clear();
  view_.canvas_clear();
  _photo.reset();
  // Until another page opens, nothing of the page that was open stays on show.
  view_.set_text("lbl_page", NO_FOLDER_LABEL);
  view_.set_text_content("txt_issues", "");
  view_.set_text("btn_save", "💾 保存");
}

void Orinaka::on_clear_session() {
  std::string msg;
  if (dirty || !unsaved_pages.empty()) msg += "保存していない編集があります。破棄してよければ続けます。\n";
  msg +=
      "開いているフォルダ・セリフ・編集の記録と、「前回開いたフォルダ」の記憶をすべて忘れて、"
      "起動直後の状態に戻します。\n（保存済みのファイルは残ります）\n\nよろしいですか？";
  if (!dialogs_.ask_ok_cancel("まっさらにしますか？", msg)) return;
  _reset_session_state();
  images_dir.clear();
  yaml_path.clear();
  _yaml_from_arg = false;
  repair_list.clear();
  all_targets.clear();
  targets.clear();
  close_page();
  save_settings(settings_file_, nlohmann::ordered_json::object());
  view_.set_list_rows("lst_pages", {});
  _refresh_text_list(false);
  put_control("var_only_flagged", "0");
  view_.set_enabled("chk_only", false);
  view_.set_text("lbl_legend", LEGEND_ALL);
  view_.set_text("lbl_zoom", "");
  log("🆕 まっさらにしました（フォルダ・セリフ・編集の記録・前回フォルダの記憶を破棄）");
}

// ---- page list --------------------------------------------------------------------------

bool Orinaka::ask_save_before_leaving() {
  Answer a = dialogs_.ask_yes_no_cancel(kSaveQuestionTitle, kSaveQuestion);
  if (a == Answer::Cancel) return false;
  if (a == Answer::Yes) on_save();
  // Left without a save (No, or a save that did not happen): the applied
  // records stay in memory and the page counts among the unsaved ones.
  if (dirty && !edits->empty() && idx >= 0 && idx < static_cast<int>(targets.size()))
    unsaved_pages.insert(targets[idx].page);
  return true;
}

void Orinaka::apply_page_filter(bool initial) {
  if (all_targets.empty()) return;
  std::optional<int> keep_page;
  if (!initial && idx >= 0 && idx < static_cast<int>(targets.size())) {
    if (dirty && !ask_save_before_leaving()) {
      // The click already flipped the box: flip it back.
      put_control("var_only_flagged", ticked("var_only_flagged") ? "0" : "1");
      return;
    }
    keep_page = targets[idx].page;
  }
  std::vector<Target> list;
  bool filtered = false;
  if (ticked("var_only_flagged")) {
    for (const auto& t : all_targets)
      if (t.flagged()) list.push_back(t);
    filtered = !list.empty();
  }
  if (!filtered) list = all_targets;
  targets = std::move(list);
  view_.set_text("lbl_legend", filtered ? LEGEND_FLAGGED : LEGEND_ALL);
  log(std::string("📄 一覧: ") + (filtered ? "指摘のあるページだけ" : "全ページ") + " " +
      std::to_string(targets.size()) + " 件");
  int open = 0;
  if (keep_page) {
    for (size_t i = 0; i < targets.size(); ++i)
      if (targets[i].page == *keep_page) open = static_cast<int>(i);
  }
  idx = -1;
  refresh_page_list();
  if (!targets.empty()) load_target(open);
}

std::string Orinaka::_page_mark(const Target& t) const {
  return mark_of(t, pages_saved(images_dir, {t.page}).front());
}

std::string Orinaka::_page_tag(const Target& t) const {
  if (!t.file.empty()) return fs::path(t.file).stem().string();
  return page_code(t.page);
}

void Orinaka::refresh_page_list() {
  // Every mark from the disk as it is now, with one listing of the folder.
  std::vector<int> pages;
  pages.reserve(targets.size());
  for (const auto& t : targets) pages.push_back(t.page);
  std::vector<bool> saved = pages_saved(images_dir, pages);
  std::vector<std::string> rows;
  rows.reserve(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) rows.push_back(mark_of(targets[i], saved[i]) + " " + _page_tag(targets[i]));
  view_.set_list_rows("lst_pages", rows);
  if (idx >= 0 && idx < static_cast<int>(targets.size())) view_.select_list_row("lst_pages", idx);
}

void Orinaka::on_pick_page() {
  int row = view_.selected_list_row("lst_pages");
  if (row < 0 || row == idx) return;
  go_to(row);
}

void Orinaka::go(int step) {
  if (targets.empty()) return;
  int n = idx + step;
  if (n < 0 || n >= static_cast<int>(targets.size())) {
    log("（これ以上ページがありません）");
    return;
  }
  go_to(n);
}

void Orinaka::go_to(int n) {
  if (n < 0 || n >= static_cast<int>(targets.size())) return;
  if (dirty && idx >= 0 && !ask_save_before_leaving()) {
    refresh_page_list();
    return;
  }
  load_target(n);
}

void Orinaka::set_issues_text(const Target* t) {
  std::string text;
  if (t) {
    for (const auto& issue : t->issues) text += (text.empty() ? "" : "\n") + issue;
    if (t->issues.empty()) text = "（指摘なし）";
  }
  view_.set_text_content("txt_issues", text);
}

void Orinaka::load_target(int i) {
  if (i < 0 || i >= static_cast<int>(targets.size())) return;
  const Target t = targets[i];
  const std::string page = std::to_string(t.page);
  std::string image = !t.file.empty() && is_file(t.file) ? t.file : page_image_path(images_dir, t.page);
  if (image.empty()) {
    log("⚠️ Page " + page + ": 画像が見つかりません");
    return;
  }

  EditListPtr list;
  if (auto it = edits_by_page.find(t.page); it != edits_by_page.end()) {
    list = it->second;
  } else {
    std::optional<EditList> found = _load_edits_json(_edits_json_path_for(t.page));
    if (!found) {
      auto [legacy, files] = _load_legacy_edits(t.page);
      legacy_by_page[t.page] = files;
      if (!files.empty()) {
        std::string names;
        for (const auto& f : files) names += (names.empty() ? "" : "、") + file_name(f);
        log("ℹ️ 旧バージョンの記録を引き継ぎました: " + names + "（保存すると 旧版/ へ片付けます）");
      }
      found = std::move(legacy);
    }
    list = std::make_shared<EditList>(found ? std::move(*found) : EditList{});
    edits_by_page[t.page] = list;
  }

  std::string original = _original_path_for(t.page);
  std::string base_file = original.empty() ? image : original;
  ImagePtr opened;
  try {
    opened = std::make_shared<const raster::RgbImage>(raster::read_image(base_file));
  } catch (const std::exception& e) {
    log("⚠️ Page " + page + ": 画像を開けません（" + e.what() + "）");
    return;
  }

  idx = i;
  cur_path = image;
  base_path = base_file;
  base_img = std::move(opened);
  edits = list;
  editing_idx.reset();
  view_.set_text("btn_apply", "✅ 適用");
  region.reset();
  _drag.reset();
  history.clear();
  redo_stack.clear();
  _update_undo_redo_buttons();
  _pending.reset();
  _last_tag.reset();
  _built.reset();
  _built_key.reset();
  _auto_tbox.reset();
  _last_text_box.reset();
  dirty = false;

  if (!original.empty()) log("🗄 土台は原本 旧版/" + file_name(original) + " を使います");
  rebuild_committed();
  _update_page_label();
  set_issues_text(&t);
  view_.set_text("btn_save", "💾 保存（" + file_name(image) + "）");

  texts.clear();
  if (!yaml_path.empty()) {
    try {
      if (auto lines = typeset::load_page_dialogue(yaml_path, t.page)) texts = std::move(*lines);
    } catch (const std::exception& e) {
      log(std::string("⚠️ セリフを読めません: ") + e.what());
    }
  }
  _refresh_text_list(true);
  log("📖 Page " + page + " を開きました（" + file_name(image) + " / セリフ " + std::to_string(texts.size()) +
      "件 / 既存の編集 " + std::to_string(edits->size()) + "件）");
  refresh_page_list();
  _want_fit = true;
  fit_zoom();
  render_preview();
}

void Orinaka::_update_page_label() {
  if (idx < 0 || idx >= static_cast<int>(targets.size())) return;
  const Target& t = targets[idx];
  std::string label = std::to_string(idx + 1) + " / " + std::to_string(targets.size()) + "\u3000" +
                      verdict_mark(t.verdict) + " " + file_name(cur_path);
  if (!edits->empty()) label += "\u3000✏️" + std::to_string(edits->size()) + "件";
  view_.set_text("lbl_page", label);
}

}  // namespace velmora
