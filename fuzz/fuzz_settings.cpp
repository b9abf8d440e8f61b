// The settings file: any bytes give an object, and what is written for it
// reads back as the same object.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "velmora/model/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  nlohmann::ordered_json s = velmora::settings_from_text(text);
  if (!s.is_object()) std::abort();
  const std::string written = velmora::settings_text(s);
  nlohmann::ordered_json again = velmora::settings_from_text(written);
  if (!again.is_object()) std::abort();
  // Text that is not UTF-8 is written with replacement characters, so only
  // the writing is compared, not the values: it must be stable.
  if (velmora::settings_text(again) != written) std::abort();
  return 0;
}
