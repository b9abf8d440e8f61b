// Edit records: one applied change of a page, as a JSON map kept in its stored
// key order with unknown fields included, so that a record read from a file is
// written back unchanged. A record never changes once it is in a page's list,
// so lists share records and an undo snapshot copies only the list of pointers.
//
// Kinds: "text" (erase an area in a flat colour, then letter a box), "wipe"
// (erase only; read and replayed, never made by the editor) and "bubble" (draw
// a new speech bubble, then letter its text box). The readers below give each
// field with the default replay uses when it is absent; null counts as absent.
// A field that is present but cannot be read (a text where a number belongs, a
// box of three numbers) throws RecordError naming the field.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bubble_shapes/build_bubble.h"
#include "raster/image.h"
#include "velmora/model/lettering.h"

namespace velmora {

using EditRecord = std::shared_ptr<const Json>;
using EditList = std::vector<EditRecord>;
// One list object per page: the open page's `edits` and its entry in
// `edits_by_page` are the same object.
using EditListPtr = std::shared_ptr<EditList>;

inline EditRecord make_record(Json j) { return std::make_shared<const Json>(std::move(j)); }

enum class RecordKind { Text, Wipe, Bubble };

// "text", "wipe" or "bubble".
const char* record_kind_name(RecordKind kind);

// The record's "kind" when it is one of the three; otherwise (no kind, or any
// other value) a bubble when the record has a "shape" field, else a text record.
RecordKind record_kind(const Json& rec);

// A field that is there but cannot be read; what() names the field and why.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "box": [x, y, w, h]; required (RecordError when missing).
raster::BoxI record_box(const Json& rec);

// The erasing of text and wipe records.
struct Erasing {
  raster::Rgb color{255, 255, 255};     // "erase"
  std::optional<std::string> mask_png;  // present and not empty
};
Erasing record_erasing(const Json& rec);

// The arguments of build_bubble other than the box, the shape and the tail,
// from a bubble record or from a shape parameter set with a "seed":
// line_width and tail_width as integers (fractions cut toward zero; defaults
// 3 and 26), tail_style (null or empty: the shape's own), the four adjusters
// (defaults 0.28, 0.105, 0.7, 2.6), lobes and spikes (0 or null: automatic),
// seed (default 0). The canvas size is left for the caller.
shapes::BubbleOptions bubble_engine_args(const Json& fields);

// The shape of a bubble record ("normal" when absent) and its tail tip (none
// when absent, null or empty).
std::string record_shape(const Json& rec);
std::optional<raster::PointD> record_tail(const Json& rec);

// The fill and line colours of a bubble record.
raster::Rgb record_fill(const Json& rec);
raster::Rgb record_line(const Json& rec);

// ---- making records, fields in the order the record file keeps ----------------

// "kind", "mode", "box", "erase", "mask_png" (null without a mask), then the
// lettering, its options last.
Json make_text_record(const char* mode, const raster::BoxI& box, raster::Rgb erase,
                      const std::optional<std::string>& mask_png, const Lettering& lettering);

// "kind", "box", "tail" (null without one), "seed", "fill", "line", the
// lettering, then every key of `shape_params` and of `text_layout` in their order,
// then the lettering's options.
Json make_bubble_record(const raster::BoxI& box, const std::optional<std::array<int, 2>>& tail, int64_t seed,
                        raster::Rgb fill, raster::Rgb line, const Lettering& lettering,
                        const Json& shape_params, const Json& text_layout);

// The record's text box on its built bubble: the bubble's auto text box
// adjusted by "text_scale" (default 1.0), "text_scale_y" (default: the same as
// text_scale) and the shifts "text_dx", "text_dy" (default 0, as integers).
raster::BoxI text_box_of(const shapes::BuiltBubble& built, const Json& rec);

}  // namespace velmora
