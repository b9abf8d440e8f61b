#include "velmora/model/records.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/shape_tables.h"

namespace velmora {
namespace {

// The field, or null when it is absent or null.
const Json* field(const Json& rec, const char* key) {
  if (!rec.is_object()) return nullptr;
  auto it = rec.find(key);
  if (it == rec.end() || it->is_null()) return nullptr;
  return &*it;
}

[[noreturn]] void bad(const char* key, const char* what) {
  throw RecordError(std::string("「") + key + "」" + what);
}

// Coordinates and sizes of page pixels stay well inside int.
constexpr double kCoordLimit = 1 << 28;

double number_of(const Json& v, const char* key) {
  if (!v.is_number()) bad(key, "が数ではありません");
  double d = v.get<double>();
  if (!std::isfinite(d)) bad(key, "が有限の数ではありません");
  return d;
}

double real_field(const Json& rec, const char* key, double dflt) {
  const Json* v = field(rec, key);
  return v ? number_of(*v, key) : dflt;
}

// A number read as a whole number, a fraction cut toward zero.
long long whole(const Json& v, const char* key, double limit) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(limit)) bad(key, "が大きすぎます");
    long long n = v.is_number_unsigned() ? static_cast<long long>(v.get<uint64_t>()) : v.get<long long>();
    if (static_cast<double>(n) > limit || static_cast<double>(n) < -limit) bad(key, "が大きすぎます");
    return n;
  }
  double d = std::trunc(number_of(v, key));
  if (d > limit || d < -limit) bad(key, "が大きすぎます");
  return static_cast<long long>(d);
}

int int_field(const Json& rec, const char* key, int dflt) {
  const Json* v = field(rec, key);
  return v ? static_cast<int>(whole(*v, key, kCoordLimit)) : dflt;
}

bool bool_field(const Json& rec, const char* key, bool dflt) {
  const Json* v = field(rec, key);
  if (!v) return dflt;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return number_of(*v, key) != 0;
  bad(key, "が true / false ではありません");
}

std::string string_field(const Json& rec, const char* key) {
  const Json* v = field(rec, key);
  if (!v) return {};
  if (!v->is_string()) bad(key, "が文字列ではありません");
  return v->get<std::string>();
}

raster::Rgb color_field(const Json& rec, const char* key, raster::Rgb dflt) {
  const Json* v = field(rec, key);
  if (!v) return dflt;
  if (!v->is_array() || v->size() != 3) bad(key, "が [r, g, b] ではありません");
  uint8_t c[3];
  for (size_t i = 0; i < 3; ++i) {
    long long n = whole((*v)[i], key, kCoordLimit);
    c[i] = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
  }
  return {c[0], c[1], c[2]};
}

}  // namespace

const char* record_kind_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::Text: return "text";
    case RecordKind::Wipe: return "wipe";
    case RecordKind::Bubble: return "bubble";
  }
  return "text";
}

RecordKind record_kind(const Json& rec) {
  if (!rec.is_object()) return RecordKind::Text;
  if (auto it = rec.find("kind"); it != rec.end() && it->is_string()) {
    const std::string& k = it->get_ref<const std::string&>();
    if (k == "text") return RecordKind::Text;
    if (k == "wipe") return RecordKind::Wipe;
    if (k == "bubble") return RecordKind::Bubble;
  }
  return rec.contains("shape") ? RecordKind::Bubble : RecordKind::Text;
}

raster::BoxI record_box(const Json& rec) {
  const Json* v = field(rec, "box");
  if (!v) throw RecordError("「box」がありません");
  if (!v->is_array() || v->size() != 4) bad("box", "が [x, y, w, h] ではありません");
  int b[4];
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<int>(whole((*v)[i], "box", kCoordLimit));
  return {b[0], b[1], b[2], b[3]};
}

Lettering record_lettering(const Json& rec, const ReplayDefaults& defaults) {
  Lettering l;
  l.text = string_field(rec, "text");
  if (!bool_field(rec, "auto", true)) {
    int size = int_field(rec, "size", 0);
    l.force_size = size == 0 ? 20 : size;
    l.overflow = true;
  }
  l.color = color_field(rec, "color", {20, 20, 20});
  l.emph_color = color_field(rec, "emph_color", defaults.emph_color);
  l.bold = bool_field(rec, "bold", false);
  l.font_path = string_field(rec, "font_path");
  if (l.font_path.empty()) {
    // No font of its own: the current face, its index included unless the
    // record names one.
    l.font_path = defaults.font_path;
    l.font_index = int_field(rec, "font_index", defaults.font_index);
  } else {
    l.font_index = int_field(rec, "font_index", 0);
  }
  return l;
}

Erasing record_erasing(const Json& rec) {
  Erasing e;
  e.color = color_field(rec, "erase", {255, 255, 255});
  std::string mask = string_field(rec, "mask_png");
  if (!mask.empty()) e.mask_png = std::move(mask);
  return e;
}

shapes::BubbleOptions bubble_engine_args(const Json& f) {
  shapes::BubbleOptions o;
  o.line_width = int_field(f, "line_width", 3);
  o.tail_width = int_field(f, "tail_width", 26);
  o.tail_style = string_field(f, "tail_style");
  o.body.corner_ratio = real_field(f, "corner_ratio", shapes::CORNER_RATIO);
  o.body.lobe_size = real_field(f, "lobe_size", shapes::LOBE_RATIO);
  o.body.spike_depth = real_field(f, "spike_depth", shapes::SHOUT_INNER);
  o.body.oval_power = real_field(f, "oval_power", shapes::OVAL_POWER);
  if (int n = int_field(f, "lobes", 0); n != 0) o.body.lobes = n;
  if (int n = int_field(f, "spikes", 0); n != 0) o.body.spikes = n;
  if (const Json* s = field(f, "seed")) {
    // The seed is kept whole: any stored integer reaches the engine unchanged.
    if (s->is_number_unsigned())
      o.body.seed = static_cast<int64_t>(s->get<uint64_t>());
    else if (s->is_number_integer())
      o.body.seed = s->get<int64_t>();
    else
      o.body.seed = whole(*s, "seed", 9.0e15);
  }
  return o;
}

std::string record_shape(const Json& rec) {
  std::string s = string_field(rec, "shape");
  return s.empty() ? "normal" : s;
}

std::optional<raster::PointD> record_tail(const Json& rec) {
  const Json* v = field(rec, "tail");
  if (!v || (v->is_array() && v->empty())) return std::nullopt;
  if (!v->is_array() || v->size() != 2) bad("tail", "が [x, y] ではありません");
  return raster::PointD{static_cast<double>(whole((*v)[0], "tail", kCoordLimit)),
                        static_cast<double>(whole((*v)[1], "tail", kCoordLimit))};
}

raster::Rgb record_fill(const Json& rec) { return color_field(rec, "fill", {255, 255, 255}); }
raster::Rgb record_line(const Json& rec) { return color_field(rec, "line", {20, 20, 20}); }

namespace {

Json rgb(raster::Rgb c) { return Json::array({c.r, c.g, c.b}); }

void add_lettering(Json& rec, const LetteringFields& l) {
  rec["text"] = l.text;
  rec["auto"] = l.auto_size;
  rec["size"] = l.size;
  rec["color"] = rgb(l.color);
  rec["emph_color"] = rgb(l.emph_color);
  rec["bold"] = l.bold;
  rec["font_path"] = l.font_path;
  rec["font_index"] = l.font_index;
}

}  // namespace

Json make_text_record(const char* mode, const raster::BoxI& box, raster::Rgb erase,
                      const std::optional<std::string>& mask_png, const LetteringFields& lettering) {
  Json rec = Json::object();
  rec["kind"] = "text";
  rec["mode"] = mode;
  rec["box"] = Json::array({box.x, box.y, box.w, box.h});
  rec["erase"] = rgb(erase);
  rec["mask_png"] = mask_png ? Json(*mask_png) : Json(nullptr);
  add_lettering(rec, lettering);
  return rec;
}

Json make_bubble_record(const raster::BoxI& box, const std::optional<std::array<int, 2>>& tail, int64_t seed,
                        raster::Rgb fill, raster::Rgb line, const LetteringFields& lettering,
                        const Json& shape_params, const Json& text_layout) {
  Json rec = Json::object();
  rec["kind"] = "bubble";
  rec["box"] = Json::array({box.x, box.y, box.w, box.h});
  rec["tail"] = tail ? Json::array({(*tail)[0], (*tail)[1]}) : Json(nullptr);
  rec["seed"] = seed;
  rec["fill"] = rgb(fill);
  rec["line"] = rgb(line);
  add_lettering(rec, lettering);
  for (const Json* part : {&shape_params, &text_layout})
    for (auto it = part->begin(); it != part->end(); ++it) rec[it.key()] = it.value();
  return rec;
}

raster::BoxI text_box_of(const shapes::BuiltBubble& built, const Json& rec) {
  double sx = real_field(rec, "text_scale", 1.0);
  double sy = real_field(rec, "text_scale_y", sx);
  int dx = int_field(rec, "text_dx", 0), dy = int_field(rec, "text_dy", 0);
  return shapes::adjust_text_box(shapes::text_box(built), sx, dx, dy, sy);
}

}  // namespace velmora
