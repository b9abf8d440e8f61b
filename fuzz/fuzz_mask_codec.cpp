// A record's mask: the fuzz input is the mask's image bytes (PNG, or a JPEG
// written by another tool), given to the reader in Base64 as a record holds
// it, for a page of the size its header says and for one of another size.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/image_size.h"

#include "raster/base64.h"
#include "velmora/model/mask_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!fuzz_support::worth_decoding(data, size)) return 0;
  const std::string text = raster::base64_encode(data, size);
  auto any = velmora::decode_mask_runs(text, std::nullopt);
  if (any) {
    const velmora::MaskSize own{any->width, any->height};
    auto fitted = velmora::decode_mask_runs(text, own);
    if (!fitted || fitted->runs.size() != any->runs.size()) std::abort();
    for (const auto& r : fitted->runs)
      if (r.x0 < 0 || r.x1 > fitted->width || r.x0 >= r.x1 || r.y < 0 || r.y >= fitted->height) std::abort();
    // Small masks only: as a full image the mask costs its whole area.
    if (static_cast<long long>(own.width) * own.height <= (1 << 22)) {
      auto m = velmora::decode_mask(text, own);
      if (!m || m->width() != own.width || m->height() != own.height) std::abort();
      auto back = velmora::encode_mask(*m);
      if (!back) std::abort();
      auto again = velmora::decode_mask_runs(*back, own);
      if (!again || again->runs.size() != fitted->runs.size()) std::abort();
    }
  }
  (void)velmora::decode_mask_runs(text, velmora::MaskSize{64, 48});
  // Base64 as another tool may wrap or break it.
  (void)velmora::decode_mask_runs(std::string(reinterpret_cast<const char*>(data), size), velmora::MaskSize{64, 48});
  return 0;
}
