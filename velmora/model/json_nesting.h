// A bound on the nesting of JSON text read from outside. The files this
// program reads nest a few levels; a damaged or hostile file nesting
// thousands deep would make every later copy, comparison or write of the
// document recurse that deep, so such text is refused before it is parsed.
#pragma once

#include <string_view>

namespace velmora {

inline constexpr int kMaxJsonNesting = 64;

// True when no array or object of `text` is nested deeper than `limit`
// (brackets inside strings do not count). Says nothing about validity.
bool json_nesting_within(std::string_view text, int limit = kMaxJsonNesting);

}  // namespace velmora
