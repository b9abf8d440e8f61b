// A small page with something to erase, and its records replayed onto it with the
// test font as the editor's current one.
#pragma once

#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

#include "support/test_support.h"
#include "velmora/model/records.h"
#include "velmora/model/replay.h"

namespace replay_page {

inline constexpr raster::Rgb kPaper{236, 232, 220};

inline raster::RgbImage page(int w = 240, int h = 200) {
  raster::RgbImage img(w, h);
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    img.data()[3 * i] = kPaper.r;
    img.data()[3 * i + 1] = kPaper.g;
    img.data()[3 * i + 2] = kPaper.b;
  }
  // Something to erase: dark strokes across the page.
  for (int y = 20; y < 180; y += 9)
    for (int x = 10; x < 230; ++x) std::memset(img.at(x, y), 30, 3);
  return img;
}

inline velmora::ReplayDefaults defaults() {
  velmora::ReplayDefaults d;
  d.font_path = testing_support::kIpaexGothic;
  return d;
}

inline velmora::EditList list(std::initializer_list<velmora::Json> records) {
  velmora::EditList out;
  for (const velmora::Json& r : records) out.push_back(velmora::make_record(r));
  return out;
}

inline raster::RgbImage replayed(const velmora::EditList& edits, std::optional<int> skip = std::nullopt,
                                 std::vector<velmora::ReplayFailure>* failures = nullptr,
                                 const velmora::ReplayDefaults& d = defaults()) {
  velmora::Replayer r;
  raster::RgbImage out;
  auto f = r.replay(page(), edits, skip, d, out);
  if (failures) *failures = f;
  return out;
}

}  // namespace replay_page
