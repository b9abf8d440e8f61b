/*
 * Renders the page images of one folder into another, several pages at a time. render_folder
 * checks both folders and picks the pages, then its workers call render_one, which reads, replays
 * and writes one page and returns its messages. Finished results wait in a shared table until
 * their turn, so the messages come out in page order.
 */
#include "velmora/model/render_folder.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "raster/codecs.h"
#include "typeset_bubbles/worker_pool.h"
#include "velmora/model/page_image_file.h"
#include "velmora/model/page_source.h"
#include "velmora/model/replay.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Messages are collected per page rather than written at once, since pages rendered at the same
// time would mix their lines.
struct PageResult {
  std::vector<std::string> lines;   // to `out`
  std::string error;                // to `err`; empty when the page went through
};

// Open and write failures end the page with `error`; records that fail to replay only add lines
// and leave the exit status alone.
PageResult render_one(const RenderOptions& o, const PageImage& p, Replayer& replayer) {
  PageResult r;
  const std::string name = fs::path(p.path).filename().string();
  // Held back until the page's own line exists, then listed under it.
  std::vector<std::string> read_notes;
  FoundRecords found = find_page_records(o.dir, p.page, [&](const std::string& line) { read_notes.push_back(line); });
  const EditList records = found.records ? std::move(*found.records) : EditList{};
  const std::string base_file = base_image_for(o.dir, p.page, p.path);
  raster::RgbImage base, image;
  try {
    base = raster::read_image(base_file);
  } catch (const std::exception& e) {
    r.error = "⚠️ " + name + ": 画像を開けません（" + e.what() + "）";
    return r;
  }
  ReplayDefaults defaults;
  defaults.font_path = o.font_path;
  std::vector<ReplayFailure> failures;
  layered::LayeredPage layers;
  if (o.layers)
    layers.groups = replayer.replay_layers(base, records, defaults, image, failures);
  else
    failures = replayer.replay(base, records, std::nullopt, defaults, image);
  const fs::path target = fs::path(o.out) / name;
  std::vector<std::string> layered_names;
  try {
    write_page_image(target.string(), image);
    if (o.layers) {
      // Plain pointers to locals of this function, which outlive the call that reads them.
      layers.base = &base;
      layers.merged = &image;
      layered_names = layered::write_layered_files(o.out, fs::path(name).stem().string(), layers, *o.layers);
    }
  } catch (const std::exception& e) {
    r.error = "⚠️ " + name + ": 書き出せません（" + e.what() + "）";
    return r;
  }
  std::string line = "✅ " + name + "（編集 " + std::to_string(records.size()) + "件";
  if (base_file != p.path) line += " / 土台 旧版/" + fs::path(base_file).filename().string();
  line += "）→ " + target.string();
  for (const std::string& n : layered_names) line += ", " + n;
  r.lines.push_back(line);
  for (const auto& note : read_notes) r.lines.push_back("   " + note);
  if (!found.legacy_files.empty()) r.lines.push_back("   " + takeover_line(found.legacy_files));
  for (const ReplayFailure& f : failures) r.lines.push_back(replay_failure_line(f));
  return r;
}

}  // namespace

int render_folder(const RenderOptions& o, std::ostream& out, std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(o.dir, ec)) {
    err << "⚠️ フォルダがありません: " << o.dir << "\n";
    return 1;
  }
  // equivalent compares the folders themselves, so another spelling of the path or a link to it is
  // caught too. Output keeps the page file names, so writing there would replace the page images.
  if (fs::exists(o.out, ec) && fs::equivalent(o.dir, o.out, ec)) {
    err << "⚠️ 書き出し先がページのフォルダと同じです: " << o.out << "\n";
    return 1;
  }
  std::vector<PageImage> pages = list_page_images(o.dir);
  if (o.page) {
    std::erase_if(pages, [&](const PageImage& p) { return p.page != *o.page; });
    if (pages.empty()) {
      err << "⚠️ Page " << *o.page << ": 画像が見つかりません\n";
      return 1;
    }
  } else if (pages.empty()) {
    err << "⚠️ 画像（.jpg / .jpeg / .png）が1枚もありません: " << o.dir << "\n";
    return 1;
  }
  // The error code is not consulted: the is_directory test decides, and accepts a folder that was
  // there before.
  fs::create_directories(o.out, ec);
  if (!fs::is_directory(o.out, ec)) {
    err << "⚠️ 書き出し先のフォルダを作れません: " << o.out << "\n";
    return 1;
  }

  // Pages are printed in page order as soon as every page before them is done.
  const unsigned jobs = static_cast<unsigned>(std::clamp(o.jobs, 1, 256));
  // One slot per page. If page 2 of 3 ends first it waits in results[1]; when page 1 ends, the
  // loop below prints both and `printed` becomes 2.
  std::vector<std::optional<PageResult>> results(pages.size());
  std::mutex mu;
  size_t printed = 0;
  int status = 0;
  typeset::parallel_for(pages.size(), jobs, [&](size_t i) {
    // Each page has its own Replayer, since replay changes its mask cache and bubble slots without
    // a lock.
    Replayer replayer;
    PageResult r = render_one(o, pages[i], replayer);
    // Taken after rendering, so only the hand-over is serial; it guards results, printed, status
    // and both streams.
    std::lock_guard lock(mu);
    results[i] = std::move(r);
    for (; printed < results.size() && results[printed]; ++printed) {
      for (const auto& line : results[printed]->lines) out << line << "\n";
      if (!results[printed]->error.empty()) {
        err << results[printed]->error << "\n";
        status = 1;
      }
      out.flush();
      results[printed].reset();
    }
  });
  return status;
}

}  // namespace velmora
