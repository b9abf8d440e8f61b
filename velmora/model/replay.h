// Replaying a page's records onto its base image. The image that the canvas
// shows under the region being edited, and the image that saving writes, is
// always the base image with every record applied oldest first, so saving any
// number of times never degrades a page.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bubble_shapes/build_bubble.h"
#include "export/layered_image.h"
#include "raster/image.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/mask_runs.h"
#include "velmora/model/records.h"

namespace velmora {

// Letters the record's text into `box` of `img` (changed in place), with the
// record's lettering fields and their defaults. Nothing, and nullopt, when the
// text is empty or only white space (no font is loaded then); otherwise what
// draw_text_in_box gives. Throws what the engine throws (a font that cannot be
// loaded) and RecordError for a field that cannot be read. The typesetting
// options are read only when there is text, so that in a bubble record they
// can fail the lettering alone. A fallback face that cannot be loaded does not
// fail the record: it is drawn without one, and `warning` (when given) gets why.
std::optional<typeset::DrawResult> draw_record_text(raster::RgbImage& img, const raster::BoxI& box, const Json& rec,
                                                    const ReplayDefaults& defaults, std::string* warning = nullptr);

// The same lettering drawn into `layer` for a page of w x h (see
// typeset::draw_text_layer); a fallback face that cannot be loaded is left out
// as in draw_record_text. Throws what draw_record_text throws.
std::optional<typeset::DrawResult> record_text_layer(int w, int h, const raster::BoxI& box, const Json& rec,
                                                     const ReplayDefaults& defaults, raster::PlacedLayer& layer);

// A bubble record's bubble, built before its turn comes to be composited.
struct PreparedBubble {
  std::optional<shapes::BuiltBubble> built;  // storage kept from use to use
  raster::BoxI text_box;
  std::exception_ptr error;                  // why it could not be built
};

// A record that could not be replayed: its index in the list and why. With
// `drawn`, the record was drawn, and `error` says what it had to do without.
struct ReplayFailure {
  int index = 0;
  std::string error;
  bool drawn = false;
  friend bool operator==(const ReplayFailure&, const ReplayFailure&) = default;
};

// Applies records in place, keeping the storage of what it builds from one
// record to the next (a built bubble, the pixels under an erase). One per
// thread: it is not safe to share.
class Replayer {
 public:
  // Applies one record to `img`. "bubble": builds the bubble clipped to the
  // image, composites it and letters its text box. "text" and "wipe": fills the
  // decoded mask, or the box when there is no usable mask, with the erase
  // colour; "text" then letters the box. Throws when the record cannot be
  // applied; `img` is then as it was, except that a bubble whose lettering
  // failed stays drawn.
  void apply(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults);

  // `out` becomes `base` with every record but `skip` applied in list order.
  // A record that fails is skipped and the next one goes on from the image as
  // it was; the failures are returned in list order. `out` keeps its storage
  // when it is large enough.
  std::vector<ReplayFailure> replay(const raster::RgbImage& base, const EditList& edits, std::optional<int> skip,
                                    const ReplayDefaults& defaults, raster::RgbImage& out);

  // The page as layered files hold it. `merged` becomes what replay gives (no
  // record skipped), and `failures` its failures. The groups, one per record in
  // list order, hold what each record draws, on transparency, bottom to top:
  // "塗り" (the erase colour over the mask or the box), "フキダシ" (the bubble),
  // "文字" (the lettering, its border included), each cropped to its pixels and
  // left out when it has none. A group is named by layered::group_name with the
  // record's number, kind and text; a record that failed gives an empty hidden
  // group named by its failure line, except that a bubble whose lettering failed
  // keeps its bubble, which stays on the page. Stacking the layers over `base`
  // gives `merged` within 2 a channel.
  std::vector<layered::Group> replay_layers(const raster::RgbImage& base, const EditList& edits,
                                            const ReplayDefaults& defaults, raster::RgbImage& merged,
                                            std::vector<ReplayFailure>& failures);

 private:
  // The groups of replay_layers for records already replayed onto a page of w x h.
  std::vector<layered::Group> record_groups(const EditList& edits, const std::vector<ReplayFailure>& failures,
                                            const ReplayDefaults& defaults, int w, int h) const;
  // One record's layers; throws when the record cannot be drawn, after putting in
  // `group` the layers drawn until then.
  void record_layers(const Json& rec, const ReplayDefaults& defaults, int w, int h, layered::Group& group) const;

  void apply_bubble(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults);
  // Builds the record's bubble for a w x h image into `p`, or keeps why not.
  static void prepare_bubble(const Json& rec, int w, int h, const ReplayDefaults& defaults, PreparedBubble& p) noexcept;
  // Composites a prepared bubble and letters its text box.
  static void finish_bubble(raster::RgbImage& img, const Json& rec, const ReplayDefaults& defaults,
                            const PreparedBubble& p, std::string* warning);
  void apply_erase(raster::RgbImage& img, const Json& rec, bool letter, const ReplayDefaults& defaults);

  // The decoded mask of a record's text for an image of w x h; null when the
  // text gives no usable mask.
  const typeset::RunMask* mask_of(const std::string& text, int w, int h);
  // The same for a mask already decoded; null when it was not (or is not usable).
  const typeset::RunMask* decoded_mask(const std::string& text, int w, int h) const;
  // Decodes, on the helper threads too, every mask of `edits` not decoded yet.
  void decode_masks(const EditList& edits, std::optional<int> skip, int w, int h);

  // Bubbles are built into these, one ahead of the one being composited.
  PreparedBubble slots_[2];
  std::vector<uint8_t> saved_;
  std::string warning_;  // of the record being applied
  // Masks decoded from their text. Decoding inflates a page-sized image
  // whatever the area, while painting the runs costs only the area, so a
  // page's masks are decoded once, not at every replay after an apply or an
  // undo. The result depends on nothing but the text and the page size.
  struct Decoded {
    int w = 0, h = 0;
    std::optional<typeset::RunMask> runs;
  };
  std::unordered_map<std::string, Decoded> masks_;
};

// The failure line of the operation log for record `index` (shown counted from 1);
// for a record that was drawn, the warning line.
std::string replay_failure_line(const ReplayFailure& f);

}  // namespace velmora
