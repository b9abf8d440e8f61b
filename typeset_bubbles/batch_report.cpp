/*
 * Formats the batch command's messages and report rows, and plays recorded lines back to two
 * streams. Lengths are counted in UTF-8 characters, not bytes. The builders only return strings,
 * which a caller streams directly or records in a Console for replay.
 */
#include "typeset_bubbles/batch_report.h"

#include "raster/utf8.h"

namespace typeset {

std::string fit_note(int cols, int rows) {
  return std::to_string(cols) + "列 × 最大" + std::to_string(rows) + "字";
}

std::string text_head(const std::string& text) {
  if (raster::utf8_length(text) <= REPORT_HEAD_CHARS) return text;
  return raster::utf8_prefix(text, REPORT_HEAD_CHARS) + "…";
}

// A longer string comes back uncut, and that test also keeps the unsigned `width - n` from
// wrapping. The note for 3 columns of 8 has 9 characters, so width 14 adds 5 spaces.
std::string pad_right(const std::string& s, size_t width) {
  const size_t n = raster::utf8_length(s);
  return n >= width ? s : s + std::string(width - n, ' ');
}

std::string format_report_row(const ReportRow& row) {
  const std::string n = std::to_string(row.n);
  // A missing size alone selects the failure row, whose note is left unpadded.
  if (!row.size) return "    ✗ #" + n + " " + row.note + ": 「" + text_head(row.text) + "」";
  return "    ✓ #" + n + " " + std::to_string(*row.size) + "px " + pad_right(row.note, REPORT_NOTE_WIDTH) +
         " 「" + text_head(row.text) + "」";
}

std::string msg_font(const std::string& font_path) { return "フォント: " + font_path; }

std::string msg_need_image() { return "Error: --image か --image-dir のどちらかが必要です。"; }

std::string msg_page_header(std::optional<int> page, const std::string& file_name) {
  return "[Page " + (page ? std::to_string(*page) : std::string("?")) + "] " + file_name;
}

std::string msg_no_page_number() { return "  ページ番号を特定できません。--page で指定してください。"; }

std::string msg_page_not_in_script(int page) { return "  YAML に Page " + std::to_string(page) + " がありません。"; }

std::string msg_written(const std::string& out_path) { return "  → " + out_path; }

std::string msg_detected(size_t bubbles, size_t lines) {
  return "  フキダシ検出: " + std::to_string(bubbles) + " 個 / セリフ: " + std::to_string(lines) + " 件";
}

std::string msg_count_mismatch(size_t bubbles, size_t lines) {
  return "  ⚠️ 個数が一致しません（検出 " + std::to_string(bubbles) + " / セリフ " + std::to_string(lines) +
         "）。少ない方に合わせて流し込みます。";
}

std::string msg_debug_image(const std::string& path) { return "  デバッグ画像: " + path; }

void Console::replay(std::ostream& out, std::ostream& err) const {
  bool last_err = false;
  for (size_t i = 0; i < pieces_.size(); ++i) {
    const Piece& p = pieces_[i];
    // Flushes only when the stream changes: for out, out, err, `out` is flushed once, before the
    // third piece. The first piece has no predecessor to flush.
    if (i > 0 && p.to_err != last_err) (last_err ? err : out).flush();
    (p.to_err ? err : out) << p.text;
    last_err = p.to_err;
  }
  // The last stretch of lines has no switch after it, so it is flushed here.
  out.flush();
  err.flush();
}

}  // namespace typeset
