/*
 * Runs the font lister on a thread and delivers one result through a queue, then turns that result
 * into the typeface list. The owner and the thread meet only in a shared Link, whose mutex decides
 * whether the result is delivered or dropped. The list functions further down use no thread state.
 */
#include "velmora/model/font_scan.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "typeset_bubbles/vertical_forms.h"

namespace fs = std::filesystem;

namespace velmora {

// Shared by the owner and the thread; whichever lets go last frees it.
struct FontScan::Link {
  // Guards both fields below.
  std::mutex mu;
  SyncQueue<FontScanResult>* queue = nullptr;  // null once disowned
  bool done = false;                           // the result has been handed over (or dropped)
};

std::vector<typeset::FontEntry> scan_installed_fonts() { return typeset::list_japanese_fonts(true); }

FontScan::~FontScan() { disown(); }

bool FontScan::start(SyncQueue<FontScanResult>& queue, FontLister lister) {
  if (started_) return false;
  // Set before the thread is tried, so a failed start also uses up the one scan.
  started_ = true;
  link_ = std::make_shared<Link>();
  link_->queue = &queue;
  try {
    // Captures the link and the lister by value and not `this`, so the FontScan may be destroyed
    // while the lister runs.
    thread_ = std::thread([link = link_, lister = std::move(lister)] {
      FontScanResult result;
      try {
        result.fonts = lister();
        result.lacks_vert = faces_lacking_vert(result.fonts);
      } catch (const std::exception& e) {
        // The lister may have succeeded and the `vert` check thrown, so the entries are dropped to
        // keep an error and a list from arriving together.
        result.fonts.clear();
        result.error = e.what();
      } catch (...) {
        result.fonts.clear();
        result.error = "unknown error";
      }
      std::lock_guard lock(link->mu);
      // The put happens under the lock, so disown() cannot return, and the queue cannot go away
      // after it, halfway through.
      if (link->queue) link->queue->put(std::move(result));
      link->done = true;
    });
  } catch (const std::system_error& e) {
    // With no thread to deliver it, the failure is put from the calling thread, and start() still
    // returns true.
    link_->queue = nullptr;
    FontScanResult failed;
    failed.error = e.what();
    queue.put(std::move(failed));
  }
  return true;
}

void FontScan::disown() {
  if (!link_) return;
  bool done;
  {
    std::lock_guard lock(link_->mu);
    link_->queue = nullptr;
    done = link_->done;
  }
  // A done thread has only its lambda's captures left to destroy.
  if (thread_.joinable()) {
    // A std::thread destroyed while joinable terminates the program, so it is either joined or
    // detached here.
    if (done) thread_.join();
    else thread_.detach();
  }
  // Makes a second call return at once. `started_` stays true, so no new scan can follow.
  link_.reset();
}

int font_entry_position(const std::vector<typeset::FontEntry>& fonts, const std::string& path, int index) {
  auto absolute = [](const std::string& p) -> std::optional<fs::path> {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    if (ec || a.empty()) return std::nullopt;
    return a.lexically_normal();
  };
  const std::optional<fs::path> wanted = absolute(path);
  if (!wanted) return -1;
  // The index is compared first, which spares making the path absolute for other faces. An entry
  // whose path fails to resolve never equals `wanted`.
  for (size_t i = 0; i < fonts.size(); ++i)
    if (fonts[i].index == index && absolute(fonts[i].path) == wanted) return static_cast<int>(i);
  return -1;
}

std::vector<uint8_t> faces_lacking_vert(const std::vector<typeset::FontEntry>& fonts) {
  std::vector<uint8_t> lacks(fonts.size(), 0);
  for (size_t i = 0; i < fonts.size(); ++i) {
    try {
      lacks[i] = typeset::has_vert_feature(fonts[i].path, fonts[i].index) ? 0 : 1;
    } catch (const std::exception&) {
      lacks[i] = 0;
    }
  }
  return lacks;
}

FontListFill font_list_fill(const FontScanResult& result, const std::string& font_path, int font_index) {
  FontListFill fill;
  if (result.error) fill.log.push_back(FONT_SCAN_FAILED + *result.error);
  else fill.fonts = result.fonts;
  // From here on `fill.fonts` holds at least one entry, which the access to the selected entry
  // depends on.
  if (fill.fonts.empty()) {
    std::string name = font_path.empty() ? std::string(NO_FONT_NAME) : fs::path(font_path).filename().string();
    fill.fonts.push_back({std::move(name), font_path, 0});
  }
  // The flags go by position, so they apply only when the sizes agree; the placeholder entry with
  // no flags is left unmarked.
  if (!result.error && result.lacks_vert.size() == fill.fonts.size())
    for (size_t i = 0; i < fill.fonts.size(); ++i)
      if (result.lacks_vert[i]) fill.fonts[i].name += NO_VERT_MARK;
  for (const typeset::FontEntry& e : fill.fonts) fill.names.push_back(e.name);
  fill.selected = std::max(0, font_entry_position(fill.fonts, font_path, font_index));
  const typeset::FontEntry& chosen = fill.fonts[static_cast<size_t>(fill.selected)];
  fill.font_path = chosen.path;
  fill.font_index = chosen.index;
  fill.log.push_back("🅰 この環境で使える日本語フォント " + std::to_string(fill.fonts.size()) +
                     "種を読み込みました");
  return fill;
}

}  // namespace velmora
