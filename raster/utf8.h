// UTF-8 <-> code points. Text is counted, cut and padded in code points.
#pragma once

#include <string>
#include <string_view>

namespace raster {

// True when `s` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view s);
// Decodes UTF-8; throws std::invalid_argument on malformed input.
std::u32string utf8_decode(std::string_view s);
std::string utf8_encode(std::u32string_view s);
std::string utf8_encode(char32_t c);
// Number of code points of well-formed UTF-8 (continuation bytes not counted).
size_t utf8_length(std::string_view s);
// The first `n` code points of `s` (all of it when shorter).
std::string utf8_prefix(std::string_view s, size_t n);

}  // namespace raster
