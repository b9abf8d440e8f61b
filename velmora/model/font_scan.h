// The background scan of the installed Japanese fonts, and what its result does
// to the typeface list.
//
// Listing a machine's fonts takes a second or two, so the window starts one scan
// on a thread of its own (the only thread besides the UI's) and polls for the
// result on the UI thread:
//
//   start:  font_scan.start(_font_q);            // once per window, then poll once
//   poll:   if (auto r = _font_q.try_get()) {    // never waits
//             FontListFill fill = font_list_fill(*r, font_path, font_index);
//             ... log fill.log, show fill.names, select fill.selected,
//                 make fill.font_path / fill.font_index current ...
//           } else {
//             ... poll again FONT_POLL_MS later ...
//           }
//
// The scan thread touches no editor state: it runs the lister and puts exactly
// one FontScanResult into the queue, unless its FontScan was disowned first.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "typeset_bubbles/font_discovery.h"
#include "velmora/model/sync_queue.h"

namespace velmora {

// The font scan's one result: the entries, or the failure's text.
struct FontScanResult {
  std::vector<typeset::FontEntry> fonts;
  std::optional<std::string> error;
  // One flag per entry of `fonts` (or none at all): 1 for a face that has no
  // vertical forms of its own (no OpenType `vert` feature).
  std::vector<uint8_t> lacks_vert;
};

// The mark after the name of a face without vertical forms of its own.
inline constexpr const char* NO_VERT_MARK = "（縦組み字形なし）";

// 1 for each face that has no `vert` feature; a face that cannot be read counts as
// having one (its failure shows when it is used).
std::vector<uint8_t> faces_lacking_vert(const std::vector<typeset::FontEntry>& fonts);

// Lists the fonts; may throw. Runs on the scan thread.
using FontLister = std::function<std::vector<typeset::FontEntry>()>;

// The editor's lister: every installed Japanese face, the shipped typeface first.
std::vector<typeset::FontEntry> scan_installed_fonts();

// Milliseconds between two polls of the queue while the scan runs.
inline constexpr int FONT_POLL_MS = 120;
// The logged failure of a scan is this prefix followed by the failure's text.
inline constexpr const char* FONT_SCAN_FAILED = "⚠️ フォント一覧を作れませんでした: ";
// Name of the one entry left when nothing was found and there is no current font.
inline constexpr const char* NO_FONT_NAME = "（なし）";

// One scan thread and the link from it to the queue it fills.
//
// Lifetime: the thread never refers to the FontScan, only to a small shared
// link (a mutex, the queue's address or null, and whether the scan is done).
// disown() (also run by the destructor) clears the queue's address under that
// mutex, and then joins the thread when the scan is already done, or detaches
// it otherwise. It waits at most for a put in progress, never for the scan.
// After disown() the thread may go on reading font files, but it finds no
// queue to fill and ends on its own, freeing the link and the lister. The
// queue must outlive disown(): declare the FontScan after the queue it fills,
// or call disown() at the start of the owner's destructor.
class FontScan {
 public:
  FontScan() = default;
  ~FontScan();
  FontScan(const FontScan&) = delete;
  FontScan& operator=(const FontScan&) = delete;

  // Starts the scan: `lister` runs on a new thread, and its entries, or the
  // text of what it threw ("unknown error" for a non-standard exception), go
  // into `queue` as the one result. When no thread can be started the failure
  // is put at once. Only the first call starts a scan; later calls return false
  // and do nothing. `lister` (and whatever it holds) is owned by the thread.
  bool start(SyncQueue<FontScanResult>& queue, FontLister lister = scan_installed_fonts);

  bool started() const { return started_; }

  // Cuts the thread off from the queue (see above). Idempotent.
  void disown();

 private:
  struct Link;
  std::shared_ptr<Link> link_;
  std::thread thread_;
  bool started_ = false;
};

// The typeface list filled from a scan's result, for the current font
// (`font_path`, `font_index`).
struct FontListFill {
  std::vector<typeset::FontEntry> fonts;  // the window's `fonts`, in list order
  std::vector<std::string> names;         // the combo box's entries: the names, in list order
  int selected = 0;                       // the entry to select in the combo box
  std::string font_path;                  // the current font afterwards: the selected entry's
  int font_index = 0;
  std::vector<std::string> log;           // lines to log, in order
};

// A failure logs FONT_SCAN_FAILED with its text and counts as an empty list. An
// empty list becomes one entry: the current font's file name (NO_FONT_NAME
// without a current font), its path, index 0. The selected entry is the first
// one that is the current font (font_entry_position), else entry 0, and it
// becomes the current font. Last line: "🅰 この環境で使える日本語フォント {n}種を読み込みました".
FontListFill font_list_fill(const FontScanResult& result, const std::string& font_path, int font_index);

// Position of the first entry with the same absolute path (made absolute and
// normalised, links not followed) and the same face index; -1 when none. A path
// that cannot be made absolute, the empty one included, matches nothing.
int font_entry_position(const std::vector<typeset::FontEntry>& fonts, const std::string& path, int index);

}  // namespace velmora
