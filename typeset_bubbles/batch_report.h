// What the batch command prints: its messages, the report rows, and a
// recorder that keeps a page's lines (standard output and error interleaved)
// until they can be printed in page order.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace typeset {

// One lettered (or failed) bubble: its number in reading order (from 1), the
// line's text, the size used (none when the line did not fit) and the note.
struct ReportRow {
  int n = 0;
  std::string text;
  std::optional<int> size;
  std::string note;
  friend bool operator==(const ReportRow&, const ReportRow&) = default;
};

inline constexpr const char* NOTE_TOO_SMALL = "枠が小さすぎて入りません";
inline constexpr size_t REPORT_HEAD_CHARS = 22;  // characters of a line shown in a row
inline constexpr size_t REPORT_NOTE_WIDTH = 14;  // a note is padded to this many characters

// "{cols}列 × 最大{rows}字".
std::string fit_note(int cols, int rows);
// The first 22 characters of `text`, followed by "…" when it is longer.
std::string text_head(const std::string& text);
// `s` padded with spaces on the right to at least `width` characters.
std::string pad_right(const std::string& s, size_t width);
// The printed row, without a line feed:
// "    ✓ #{n} {size}px {note, padded to 14} 「{head}」" or "    ✗ #{n} {note}: 「{head}」".
std::string format_report_row(const ReportRow& row);

// The messages, without line feeds. `page` is none when it is not known.
std::string msg_font(const std::string& font_path);
std::string msg_need_image();
std::string msg_page_header(std::optional<int> page, const std::string& file_name);
std::string msg_no_page_number();
std::string msg_page_not_in_script(int page);
std::string msg_written(const std::string& out_path);
std::string msg_detected(size_t bubbles, size_t lines);
std::string msg_count_mismatch(size_t bubbles, size_t lines);
std::string msg_debug_image(const std::string& path);

// Lines for standard output and standard error, kept in the order written.
class Console {
 public:
  void out(const std::string& line) { pieces_.push_back({false, line + "\n"}); }
  void err(const std::string& line) { pieces_.push_back({true, line + "\n"}); }
  // Writes every line to its stream in order, flushing one stream before the
  // other is written so that a terminal shows them interleaved as recorded.
  void replay(std::ostream& out, std::ostream& err) const;
  bool empty() const { return pieces_.empty(); }

 private:
  struct Piece {
    bool to_err;
    std::string text;
  };
  std::vector<Piece> pieces_;
};

}  // namespace typeset
