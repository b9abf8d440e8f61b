// The record file (P001.edits.json) as a damaged download or another tool may
// leave it: reading never crashes, what was read is written back the same way
// every time, and replaying its records onto a small page either applies each
// record or reports it, never crashing, hanging or taking a page's memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "raster/image.h"
#include "velmora/model/record_file.h"
#include "velmora/model/replay.h"

namespace {

constexpr const char* kFont = "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";

// The base image the seeds' masks are made for: 64 x 48, paper with strokes.
raster::RgbImage base_page() {
  raster::RgbImage img(64, 48);
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    img.data()[3 * i] = 236;
    img.data()[3 * i + 1] = 232;
    img.data()[3 * i + 2] = 220;
  }
  for (int y = 4; y < 44; y += 6)
    for (int x = 2; x < 62; ++x) std::memset(img.at(x, y), 30, 3);
  return img;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const raster::RgbImage base = base_page();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::optional<velmora::EditList> edits = velmora::edits_from_text(text, "P001.edits.json", [](const std::string& line) {
    if (line.empty()) std::abort();
  });
  if (!edits) return 0;

  // Written, read back and written again: the same bytes.
  try {
    const std::string once = velmora::record_file_text("P001.jpg", *edits);
    auto again = velmora::edits_from_text(once, "P001.edits.json", [](const std::string&) { std::abort(); });
    if (!again || velmora::record_file_text("P001.jpg", *again) != once) std::abort();
  } catch (const std::invalid_argument&) {
    // A number that is not finite cannot be written; the editor reports it.
  }

  velmora::ReplayDefaults defaults;
  defaults.font_path = kFont;
  velmora::Replayer replayer;
  raster::RgbImage out;
  const auto failures = replayer.replay(base, *edits, std::nullopt, defaults, out);
  if (out.width() != base.width() || out.height() != base.height()) std::abort();
  for (const auto& f : failures) {
    if (f.index < 0 || static_cast<size_t>(f.index) >= edits->size() || f.error.empty()) std::abort();
    (void)velmora::replay_failure_line(f);
  }
  if (!edits->empty()) {
    // Every record but the first, as undoing it replays them.
    raster::RgbImage skipped;
    replayer.replay(base, *edits, 0, defaults, skipped);
  }
  return 0;
}
