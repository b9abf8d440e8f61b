/*
 * Translates between edit records stored as JSON and the typed values that replay and the bubble
 * engine take. The readers go through the helpers of velmora::fields for defaults and RecordError,
 * and none of them changes the record. The two makers insert keys one after another, and that
 * insertion order is the order the record file shows. text_box_of needs a bubble already built
 * from the same record.
 */
#include "velmora/model/records.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "bubble_shapes/bubble_text_box.h"
#include "bubble_shapes/shape_tables.h"
#include "velmora/model/record_fields.h"

namespace velmora {

using namespace fields;

const char* record_kind_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::Text: return "text";
    case RecordKind::Wipe: return "wipe";
    case RecordKind::Bubble: return "bubble";
  }
  // Reached only by a value outside the enumerators.
  return "text";
}

// A "kind" of another type or spelling falls through to the "shape" test: {"kind": "x", "shape":
// "normal"} is a bubble, {"kind": null} a text record. A record that is no object counts as text.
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
  // Fractions are cut before the cast: [10.9, -2.5, 100, 50] gives x 10 and y -2. The sign of w
  // and h is not tested here.
  for (size_t i = 0; i < 4; ++i) b[i] = static_cast<int>(whole((*v)[i], "box", kCoordLimit));
  return {b[0], b[1], b[2], b[3]};
}

Erasing record_erasing(const Json& rec) {
  Erasing e;
  e.color = color_field(rec, "erase", {255, 255, 255});
  std::string mask = string_field(rec, "mask_png");
  // An empty string leaves mask_png unset, so apply_erase fills the box instead.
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
  // Zero leaves the option as BubbleOptions initialises it.
  if (int n = int_field(f, "lobes", 0); n != 0) o.body.lobes = n;
  if (int n = int_field(f, "spikes", 0); n != 0) o.body.spikes = n;
  // The unsigned test comes first because is_number_integer is true for unsigned values too. The
  // cast wraps values above the int64_t range, so 18446744073709551615 becomes -1; a real number
  // such as 7.9 goes through whole and gives 7.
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
  // [] means no tail, as null does; an empty object is refused by the next check.
  if (!v || (v->is_array() && v->empty())) return std::nullopt;
  if (!v->is_array() || v->size() != 2) bad("tail", "が [x, y] ではありません");
  return raster::PointD{static_cast<double>(whole((*v)[0], "tail", kCoordLimit)),
                        static_cast<double>(whole((*v)[1], "tail", kCoordLimit))};
}

raster::Rgb record_fill(const Json& rec) { return color_field(rec, "fill", {255, 255, 255}); }
raster::Rgb record_line(const Json& rec) { return color_field(rec, "line", {20, 20, 20}); }

Json make_text_record(const char* mode, const raster::BoxI& box, raster::Rgb erase,
                      const std::optional<std::string>& mask_png, const Lettering& lettering) {
  Json rec = Json::object();
  rec["kind"] = "text";
  rec["mode"] = mode;
  rec["box"] = Json::array({box.x, box.y, box.w, box.h});
  rec["erase"] = rgb(erase);
  rec["mask_png"] = mask_png ? Json(*mask_png) : Json(nullptr);
  add_lettering(rec, lettering);
  add_lettering_options(rec, lettering);
  return rec;
}

Json make_bubble_record(const raster::BoxI& box, const std::optional<std::array<int, 2>>& tail, int64_t seed,
                        raster::Rgb fill, raster::Rgb line, const Lettering& lettering,
                        const Json& shape_params, const Json& text_layout) {
  Json rec = Json::object();
  rec["kind"] = "bubble";
  rec["box"] = Json::array({box.x, box.y, box.w, box.h});
  rec["tail"] = tail ? Json::array({(*tail)[0], (*tail)[1]}) : Json(nullptr);
  rec["seed"] = seed;
  rec["fill"] = rgb(fill);
  rec["line"] = rgb(line);
  add_lettering(rec, lettering);
  // Assigning through rec[key] overwrites a key that is already there without moving it: a "seed"
  // in shape_params replaces the argument at its early place, and text_layout wins over
  // shape_params on a shared key.
  for (const Json* part : {&shape_params, &text_layout})
    for (auto it = part->begin(); it != part->end(); ++it) rec[it.key()] = it.value();
  add_lettering_options(rec, lettering);
  return rec;
}

raster::BoxI text_box_of(const shapes::BuiltBubble& built, const Json& rec) {
  double sx = real_field(rec, "text_scale", 1.0);
  // A record with only a text_scale of 1.2 is scaled by 1.2 both ways.
  double sy = real_field(rec, "text_scale_y", sx);
  int dx = int_field(rec, "text_dx", 0), dy = int_field(rec, "text_dy", 0);
  return shapes::adjust_text_box(shapes::text_box(built), sx, dx, dy, sy);
}

}  // namespace velmora
