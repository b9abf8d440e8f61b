// Records and the picture of the page: replay into the committed image and the
// preview drawn over it.
#include "velmora/model/mask_codec.h"
#include "velmora/model/orinaka.h"

namespace velmora {

ReplayDefaults Orinaka::replay_defaults() const { return {style.font_path, style.font_index, style.emph_color}; }

std::optional<std::string> Orinaka::_encode_mask(const raster::Mask* mask) const {
  if (!mask) return std::nullopt;
  return encode_mask(*mask);
}

std::optional<raster::Mask> Orinaka::_decode_mask(const Json& text) const {
  if (!text.is_string()) return std::nullopt;
  std::optional<MaskSize> expected;
  if (!images.base_img.empty()) expected = MaskSize{images.base_img.width(), images.base_img.height()};
  return decode_mask(text.get_ref<const std::string&>(), expected);
}

void Orinaka::rebuild_committed(std::optional<int> skip_idx) {
  if (images.base_img.empty()) return;
  for (const ReplayFailure& f : replayer_.replay(images.base_img, *page.edits, skip_idx, replay_defaults(),
                                                 images.committed))
    log(replay_failure_line(f));
}

void Orinaka::render_preview() {
  if (images.committed.empty()) return;
  // The region being edited is composed over the committed image here.
  blit(images.committed);
  draw_overlay();
}

}  // namespace velmora
