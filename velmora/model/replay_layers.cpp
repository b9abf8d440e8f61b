// A page's records as layer groups, for the layered files.
#include <algorithm>
#include <thread>

#include "bubble_shapes/build_bubble.h"
#include "raster/placed_layer.h"
#include "typeset_bubbles/worker_pool.h"
#include "velmora/model/mask_codec.h"
#include "velmora/model/replay.h"

namespace velmora {
namespace {

// The erase colour over the box, clipped to a page of w x h.
raster::PlacedLayer box_layer(const raster::BoxI& b, int w, int h, raster::Rgb c) {
  // The edges are worked out in long long, so b.x + b.w cannot overflow an int. On a page 100
  // wide, a box with x = -5 and w = 20 gives x0 = 0 and x1 = 15, so 15 columns are filled.
  const long long x0 = std::max<long long>(0, b.x), y0 = std::max<long long>(0, b.y);
  const long long x1 = std::min<long long>(w, static_cast<long long>(b.x) + b.w);
  const long long y1 = std::min<long long>(h, static_cast<long long>(b.y) + b.h);
  raster::PlacedLayer layer;
  // A box wholly off the page, or with no width or height, gives a layer without pixels, which
  // add_layer then leaves out.
  if (x1 <= x0 || y1 <= y0) return layer;
  layer.x = static_cast<int>(x0);
  layer.y = static_cast<int>(y0);
  layer.pixels.reset(static_cast<int>(x1 - x0), static_cast<int>(y1 - y0));
  uint8_t* p = layer.pixels.data();
  for (size_t i = 0; i < layer.pixels.pixel_count(); ++i, p += 4) p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
  return layer;
}

void add_layer(layered::Group& group, const char* name, raster::PlacedLayer&& image) {
  raster::crop_to_content(image);
  if (image.pixels.empty()) return;
  group.layers.push_back(layered::Layer{name, true, std::move(image)});
}

}  // namespace

// The map is keyed by the text alone, so the stored size is compared too: a mask decoded for
// another page size counts as not decoded. Nothing is inserted here, so the threads of
// record_groups can look masks up at the same time.
const typeset::RunMask* Replayer::decoded_mask(const std::string& text, int w, int h) const {
  auto it = masks_.find(text);
  if (it == masks_.end() || it->second.w != w || it->second.h != h || !it->second.runs) return nullptr;
  return &*it->second.runs;
}

void Replayer::record_layers(const Json& rec, const ReplayDefaults& defaults, int w, int h,
                             layered::Group& group) const {
  if (record_kind(rec) == RecordKind::Bubble) {
    // A local one, not slots_, because several records are drawn at once on different threads.
    PreparedBubble p;
    prepare_bubble(rec, w, h, defaults, p);
    // prepare_bubble is noexcept and keeps its exception in p.error, so this has to come before
    // p.built is dereferenced.
    if (p.error) std::rethrow_exception(p.error);
    raster::PlacedLayer bubble = shapes::bubble_layer(*p.built, record_fill(rec), record_line(rec));
    raster::clip_to_page(bubble, w, h);
    // Added before the lettering is tried: if that throws, the group already holds the bubble,
    // which record_groups keeps.
    add_layer(group, layered::kBubbleLayerName, std::move(bubble));
    raster::PlacedLayer text;
    record_text_layer(w, h, p.text_box, rec, defaults, text);
    add_layer(group, layered::kTextLayerName, std::move(text));
    return;
  }
  const raster::BoxI box = record_box(rec);
  const Erasing erasing = record_erasing(rec);
  const typeset::RunMask* mask = nullptr;
  std::optional<typeset::RunMask> own;  // a mask the replay did not keep
  if (erasing.mask_png) {
    mask = decoded_mask(*erasing.mask_png, w, h);
    if (!mask && (own = decode_mask_runs(*erasing.mask_png, MaskSize{w, h}))) mask = &*own;
  }
  raster::PlacedLayer erase = mask ? typeset::runs_layer(mask->runs, erasing.color) : box_layer(box, w, h, erasing.color);
  // Both layers are drawn before either is added, so lettering that throws leaves no erase layer
  // in the group.
  raster::PlacedLayer text;
  if (record_kind(rec) == RecordKind::Text) record_text_layer(w, h, box, rec, defaults, text);
  add_layer(group, layered::kEraseLayerName, std::move(erase));
  add_layer(group, layered::kTextLayerName, std::move(text));
}

std::vector<layered::Group> Replayer::record_groups(const EditList& edits, const std::vector<ReplayFailure>& failures,
                                                    const ReplayDefaults& defaults, int w, int h) const {
  // Points into `failures`, by record index. Records that were drawn with a warning stay null and
  // get an ordinary group.
  std::vector<const ReplayFailure*> failed(edits.size(), nullptr);
  for (const ReplayFailure& f : failures)
    if (!f.drawn && f.index >= 0 && static_cast<size_t>(f.index) < edits.size()) failed[static_cast<size_t>(f.index)] = &f;
  // Sized beforehand so that each task writes only its own element; list order holds without a
  // lock, whichever task ends first.
  std::vector<layered::Group> groups(edits.size());
  typeset::parallel_for(edits.size(), std::max(1u, std::thread::hardware_concurrency()), [&](size_t i) {
    const Json& rec = *edits[i];
    layered::Group& g = groups[i];
    if (failed[i]) {
      g.name = replay_failure_line(*failed[i]);
      // What the record drew before it failed stays on the page: only a
      // bubble's own layer can be so.
      if (record_kind(rec) == RecordKind::Bubble) {
        // The lettering is expected to throw again here; what counts is the layer added before it
        // did.
        try {
          record_layers(rec, defaults, w, h, g);
        } catch (...) {
        }
        // Also drops a text layer, should the lettering succeed this time, since the replayed page
        // lacks it.
        if (!g.layers.empty() && g.layers.front().name == layered::kBubbleLayerName) g.layers.resize(1);
        else g.layers.clear();
      }
      g.visible = !g.layers.empty();
      return;
    }
    std::string text;
    // An unreadable lettering field only leaves the name without its text.
    try {
      text = record_lettering(rec, defaults).text;
    } catch (...) {
    }
    g.name = layered::group_name(static_cast<int>(i) + 1, record_kind_name(record_kind(rec)), text);
    try {
      record_layers(rec, defaults, w, h, g);
    } catch (...) {
      // The replay drew this record, so drawing it again does not fail; should
      // it, the group says so rather than holding half of it.
      g.layers.clear();
      g.visible = false;
    }
  });
  return groups;
}

std::vector<layered::Group> Replayer::replay_layers(const raster::RgbImage& base, const EditList& edits,
                                                    const ReplayDefaults& defaults, raster::RgbImage& merged,
                                                    std::vector<ReplayFailure>& failures) {
  // The replay has to come first: its failures decide how each group is made, and the masks it
  // keeps spare record_layers decoding them again.
  failures = replay(base, edits, std::nullopt, defaults, merged);
  return record_groups(edits, failures, defaults, base.width(), base.height());
}

}  // namespace velmora
