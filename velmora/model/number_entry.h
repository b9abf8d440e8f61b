// Reading numbers from the raw text of numeric fields, in C++ rather than Tcl
// (Tcl would read "010" as octal and accept "0x10").
#pragma once

#include <optional>
#include <string_view>

namespace velmora {

// A decimal number with optional surrounding white space, sign, fraction and
// exponent ("7", "-0.5", ".5", "7.", "1e2"); nullopt for anything else (empty
// text, a lone sign or point, letters, infinities).
std::optional<double> parse_number_text(std::string_view text);

// The same read through an integer variable: a fraction is cut toward zero.
std::optional<double> parse_integer_text(std::string_view text);

}  // namespace velmora
