// The live preview: the committed image with the region being edited composed
// on it (its erasing or its bubble, and its lettering). The preview is a
// buffer of the page's size kept from render to render: composing puts back
// only the pixels the last composition changed, so a keystroke costs the
// region's area, not a copy of the page.
#pragma once

#include <optional>
#include <string>

#include "bubble_shapes/build_bubble.h"
#include "raster/image.h"
#include "typeset_bubbles/draw_text.h"
#include "velmora/model/records.h"
#include "velmora/model/region.h"

namespace velmora {

// The key of a region's built bubble: box, tail, seed and the shape parameter
// set's (name, value) pairs sorted by name. A bubble is rebuilt only when it changes.
std::string built_bubble_key(const raster::BoxI& box, const std::optional<PointI>& tail, int64_t seed,
                             const Json& shape_params);

// What the region is composed with, read from the controls by the caller.
struct ComposeInput {
  const Region* region = nullptr;
  // Bubble regions: the built bubble, its colours, and its text box (the auto
  // text box adjusted by the text layout).
  const shapes::BuiltBubble* built = nullptr;
  raster::Rgb fill{255, 255, 255}, line{20, 20, 20};
  // Names the built bubble and its colours: while it stays the same, the
  // bubble's composited layers are kept.
  std::string bubble_key;
  raster::BoxI bubble_text_box;
  // Text regions: the erase colour.
  raster::Rgb erase{255, 255, 255};
  // The lettering: text already trimmed; no requested size with automatic size.
  std::string text;
  typeset::TextStyle style;
};

// What composing did.
struct Composed {
  raster::BoxI text_box;                     // where the text went
  bool lettered = false;                     // there was text to letter
  std::optional<typeset::DrawResult> drawn;  // the lettering's layout; none when it did not fit
};

class Preview {
 public:
  // The committed image changed (a replay, another page): the next
  // composition starts from a whole copy of it.
  void invalidate() { fresh_ = false; }

  // The preview buffer: `committed` with the region composed on it. Throws
  // what lettering throws (a font that cannot be loaded); the buffer is then
  // still the committed image with the region's erasing or bubble.
  const raster::RgbImage& compose(const raster::RgbImage& committed, const ComposeInput& in, Composed& out);

  const raster::RgbImage& image() const { return image_; }

 private:
  raster::RgbImage image_;
  bool fresh_ = false;       // image_ equals the committed image outside `changed_`
  raster::Bounds changed_;   // what the last composition changed
  shapes::BubbleLayers layers_;
  std::string layers_key_;   // what layers_ were made for; empty: nothing
};

}  // namespace velmora
