#include "velmora/model/replay.h"

#include <algorithm>
#include <cstring>

#include "bubble_shapes/build_bubble.h"
#include "raster/utf8.h"
#include "typeset_bubbles/unicode_text.h"
#include "velmora/model/mask_codec.h"

namespace velmora {
namespace {

bool blank(const std::string& text) {
  for (char32_t c : raster::utf8_decode(text))
    if (!typeset::is_unicode_space(c)) return false;
  return true;
}

// Pixel bounds, exclusive ends; empty when x1 <= x0 or y1 <= y0.
raster::Bounds clip(const raster::BoxI& b, const raster::RgbImage& img) {
  const long long x0 = std::max<long long>(0, b.x), y0 = std::max<long long>(0, b.y);
  const long long x1 = std::min<long long>(img.width(), static_cast<long long>(b.x) + b.w);
  const long long y1 = std::min<long long>(img.height(), static_cast<long long>(b.y) + b.h);
  if (x1 <= x0 || y1 <= y0) return {};
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1), static_cast<int>(y1)};
}

raster::Bounds unite(const raster::Bounds& a, const raster::Bounds& b) {
  if (a.width() <= 0 || a.height() <= 0) return b;
  if (b.width() <= 0 || b.height() <= 0) return a;
  return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

raster::Bounds runs_bounds(const typeset::RunMask& m) {
  if (m.runs.empty()) return {};
  raster::Bounds b{m.width, m.runs.front().y, 0, m.runs.back().y + 1};
  for (const typeset::Run& r : m.runs) {
    b.x0 = std::min(b.x0, r.x0);
    b.x1 = std::max(b.x1, r.x1);
  }
  return b;
}

void fill_span(uint8_t* p, int n, raster::Rgb c) {
  for (int i = 0; i < n; ++i, p += 3) {
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
}

void copy_rows(const raster::RgbImage& img, const raster::Bounds& b, std::vector<uint8_t>& into) {
  const size_t row = static_cast<size_t>(b.width()) * 3;
  into.resize(row * static_cast<size_t>(b.height()));
  for (int y = b.y0; y < b.y1; ++y)
    std::memcpy(into.data() + row * static_cast<size_t>(y - b.y0), img.at(b.x0, y), row);
}

void put_rows(raster::RgbImage& img, const raster::Bounds& b, const std::vector<uint8_t>& from) {
  const size_t row = static_cast<size_t>(b.width()) * 3;
  for (int y = b.y0; y < b.y1; ++y)
    std::memcpy(img.at(b.x0, y), from.data() + row * static_cast<size_t>(y - b.y0), row);
}

}  // namespace

std::optional<typeset::DrawResult> draw_record_text(raster::RgbImage& img, const raster::BoxI& box, const Json& rec,
                                                    const ReplayDefaults& defaults) {
  Lettering l = record_lettering(rec, defaults);
  if (l.text.empty() || blank(l.text)) return std::nullopt;
  typeset::TextBox tb{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                      static_cast<double>(box.h)};
  return typeset::draw_text_in_box(img, tb, l.text, l.font_path, l.force_size, l.overflow, l.color, l.font_index,
                                   l.bold, l.emph_color);
}

void Replayer::apply(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults) {
  switch (record_kind(rec)) {
    case RecordKind::Bubble: apply_bubble(img, rec, defaults); break;
    case RecordKind::Text: apply_erase(img, rec, true, defaults); break;
    case RecordKind::Wipe: apply_erase(img, rec, false, defaults); break;
  }
}

void Replayer::apply_bubble(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults) {
  const raster::BoxI box = record_box(rec);
  shapes::BubbleOptions opt = bubble_engine_args(rec);
  opt.canvas_size = shapes::SizeI{img.width(), img.height()};
  const shapes::BoxD body{static_cast<double>(box.x), static_cast<double>(box.y), static_cast<double>(box.w),
                          static_cast<double>(box.h)};
  const raster::Rgb fill = record_fill(rec), line = record_line(rec);
  const std::string shape = record_shape(rec);
  const std::optional<raster::PointD> tail = record_tail(rec);
  // Read every lettering field before drawing: a field that cannot be read
  // fails the record whole.
  record_lettering(rec, defaults);
  try {
    if (spare_)
      spare_ = shapes::rebuild_bubble(std::move(*spare_), body, shape, tail, opt);
    else
      spare_ = shapes::build_bubble(body, shape, tail, opt);
  } catch (...) {
    spare_.reset();  // a failed rebuild has consumed it
    throw;
  }
  shapes::paste_bubble(img, *spare_, fill, line);
  // From here the bubble stays even when its lettering fails.
  draw_record_text(img, text_box_of(*spare_, rec), rec, defaults);
}

void Replayer::apply_erase(raster::RgbImage& img, const Json& rec, bool letter, const ReplayDefaults& defaults) {
  const raster::BoxI box = record_box(rec);
  const Erasing erasing = record_erasing(rec);
  const bool letters = letter && !blank(record_lettering(rec, defaults).text);
  std::optional<typeset::RunMask> mask;
  if (erasing.mask_png) mask = decode_mask_runs(*erasing.mask_png, MaskSize{img.width(), img.height()});

  const raster::Bounds boxb = clip(box, img);
  const raster::Bounds painted = mask ? runs_bounds(*mask) : boxb;
  // The pixels the record may touch, kept to be put back when its lettering fails.
  const raster::Bounds touched = letters ? unite(painted, boxb) : raster::Bounds{};
  if (touched.width() > 0 && touched.height() > 0) copy_rows(img, touched, saved_);

  if (mask) {
    for (const typeset::Run& r : mask->runs) fill_span(img.at(r.x0, r.y), r.x1 - r.x0, erasing.color);
  } else {
    for (int y = boxb.y0; y < boxb.y1; ++y) fill_span(img.at(boxb.x0, y), boxb.width(), erasing.color);
  }
  if (!letters) return;
  try {
    draw_record_text(img, box, rec, defaults);
  } catch (...) {
    if (touched.width() > 0 && touched.height() > 0) put_rows(img, touched, saved_);
    throw;
  }
}

std::vector<ReplayFailure> Replayer::replay(const raster::RgbImage& base, const EditList& edits,
                                            std::optional<int> skip, const ReplayDefaults& defaults,
                                            raster::RgbImage& out) {
  out = base;
  std::vector<ReplayFailure> failures;
  for (size_t i = 0; i < edits.size(); ++i) {
    if (skip && static_cast<size_t>(*skip) == i) continue;
    try {
      apply(out, *edits[i], defaults);
    } catch (const std::exception& e) {
      failures.push_back({static_cast<int>(i), e.what()});
    } catch (...) {
      failures.push_back({static_cast<int>(i), "unknown error"});
    }
  }
  return failures;
}

std::string replay_failure_line(const ReplayFailure& f) {
  return "⚠️ " + std::to_string(f.index + 1) + "件目の編集を再現できませんでした: " + f.error;
}

}  // namespace velmora
