// The page's files: where they are, tracking unsaved pages, and saving.
#include <filesystem>

#include "export/layered_files.h"
#include "velmora/model/archive.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/page_files.h"
#include "velmora/model/page_image_file.h"
#include "velmora/model/record_file.h"
#include "velmora/model/save_journal.h"
#include "velmora/model/ui_names.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Writes the open page's image and edit record to disk, exports it in layers, and tracks which
// pages have unsaved records. save_open_page prepares the image bytes and the record text in
// memory, hands both to save_page_files, and updates the page's state only after that succeeds.
// The path helpers tie the general file functions to the open folder, and load_folder calls
// _finish_interrupted_saves before it lists the pages. Export writes its own files and leaves the
// unsaved state alone.
std::string file_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& n : names) out += (out.empty() ? "" : "、") + n;
  return out;
}

}  // namespace

std::string Orinaka::edits_json_path() const {
  // An empty save path gives an empty record path, not a file name built on nothing.
  return save_path().empty() ? std::string() : edits_json_path_beside(save_path());
}

std::string Orinaka::_edits_json_path_for(int page_no) const { return edits_json_path_for(folder.images_dir, page_no); }

std::string Orinaka::_original_path_for(int page_no) const { return original_path_for(folder.images_dir, page_no); }

std::vector<std::string> Orinaka::_legacy_paths(int page_no) const { return legacy_paths(folder.images_dir, page_no); }

std::optional<EditList> Orinaka::_load_edits_json(const std::string& path) {
  return load_edits_json(path, [this](const std::string& line) { log(line); });
}

std::pair<std::optional<EditList>, std::vector<std::string>> Orinaka::_load_legacy_edits(int page_no) {
  return load_legacy_edits(folder.images_dir, page_no, [this](const std::string& line) { log(line); });
}

// Puts the open page's list in the cache under its page number. The shared pointer is stored, not
// a copy, so later edits to the page show up there too. A page is in unsaved_pages after this call
// exactly when its list has records.
void Orinaka::_store_page_edits() {
  if (!page_open()) return;
  const int p = page_number();
  records.edits_by_page[p] = page.edits;
  if (page.edits->empty())
    records.unsaved_pages.erase(p);
  else
    records.unsaved_pages.insert(p);
}

// Returns the messages instead of logging them, so that load_folder can place them after its own
// lines.
std::vector<std::string> Orinaka::_finish_interrupted_saves(const std::string& d) {
  SaveRecovery r = recover_interrupted_saves(d, file_ops);
  std::vector<std::string> lines;
  if (!r.completed.empty()) lines.push_back("ℹ️ 中断されていた保存を完了しました: " + joined(r.completed));
  if (!r.removed.empty()) lines.push_back("ℹ️ 中断された保存の書きかけを片付けました: " + joined(r.removed));
  for (const std::string& p : r.problems) lines.push_back("⚠️ 中断された保存を片付けられません: " + p);
  return lines;
}

void Orinaka::on_save() { save_open_page(); }

void Orinaka::on_export() {
  if (images.base_img.empty() || !page_open()) return;
  const fs::path image(save_path());
  try {
    // Every record, a recalled one being changed as it was: what saving writes.
    raster::RgbImage merged;
    std::vector<ReplayFailure> failures;
    layered::LayeredPage layers;
    // Replays from the base image and not from committed, which lacks a record that is being
    // changed.
    layers.groups = replayer_.replay_layers(images.base_img, *page.edits, replay_defaults(), merged, failures);
    // layers only points to the base and merged images, so both must live until
    // write_layered_files returns.
    layers.base = &images.base_img;
    layers.merged = &merged;
    const std::vector<std::string> names =
        layered::write_layered_files(image.parent_path().string(), image.stem().string(), layers, layered::Formats::Both);
    std::string line;
    for (const std::string& n : names) line += (line.empty() ? "" : ", ") + n;
    log("📤 書き出し: " + line);
  } catch (const std::exception& e) {
    log(std::string("⚠️ 書き出し失敗: ") + e.what());
  }
}

// Returns true only when the files were written. Every failure returns before the dirty flag and
// unsaved_pages are touched, so the page still counts as unsaved.
bool Orinaka::save_open_page() {
  if (images.committed.empty() || !page_open()) return false;
  const int page_no = page_number();
  const std::string image_path = save_path();
  const std::string record_path = edits_json_path();

  std::vector<std::string> archived;
  try {
    PageSave save;
    save.folder = folder.images_dir;
    save.page = page_no;
    save.image_path = image_path;
    save.record_path = record_path;
    // While a recalled record is being changed the committed image leaves it
    // out; the page is written with every record, that one as it was, so the
    // image and the record file agree.
    if (page.editing_idx) {
      raster::RgbImage whole;
      replayer_.replay(images.base_img, *page.edits, std::nullopt, replay_defaults(), whole);
      save.image_bytes = encode_page_image(image_path, whole);
    } else {
      save.image_bytes = encode_page_image(image_path, images.committed);
    }
    // The record names its base image by file name alone, without the folder.
    save.record_text = record_file_text(page.base_path.empty() ? "" : file_name(page.base_path), *page.edits);
    // Comes last in the block: if encoding or building the record text throws, no file has been
    // handed over for writing.
    archived = save_page_files(save, file_ops);
  } catch (const RecordWriteError& e) {
    // A record that cannot be written also leaves a log line; other failures show just the dialog.
    log(std::string("⚠️ 編集の記録を書き出せません: ") + e.what());
    dialogs_.show_error("保存エラー", e.what());
    return false;
  } catch (const std::exception& e) {
    dialogs_.show_error("保存エラー", e.what());
    return false;
  }

  page.dirty = false;
  records.unsaved_pages.erase(page_no);
  // The list of older record files for this page is emptied once its records have been written in
  // the current form.
  records.legacy_by_page[page_no].clear();
  // After a page's first save its untouched image is the archived first
  // version, whose pixels the base image in memory already holds.
  const std::string original = _original_path_for(page_no);
  // The page file now holds the edited image, so base_path must name the untouched one, or the
  // next save would record the wrong base. Without an original the path stays as it is.
  if (!original.empty() && original != page.base_path) page.base_path = original;
  if (!archived.empty()) log("🗄 前の版を 旧版/ へ退避: " + joined(archived));
  log("💾 保存しました: " + file_name(image_path) + "（編集" + std::to_string(page.edits->size()) + "件 / 記録 " +
      file_name(record_path) + "）");
  // The marks are read from disk, so the list can show the new save only after the files are
  // written.
  refresh_page_list();
  return true;
}

}  // namespace velmora
