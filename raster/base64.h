// Standard Base64 (RFC 4648 alphabet, "=" padding).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace raster {

std::string base64_encode(const uint8_t* data, size_t size);
inline std::string base64_encode(const std::vector<uint8_t>& b) { return base64_encode(b.data(), b.size()); }
// Decodes padded or unpadded Base64; ASCII whitespace is skipped. Null when malformed.
std::optional<std::vector<uint8_t>> base64_decode(std::string_view text);

}  // namespace raster
