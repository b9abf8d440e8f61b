// Small Unicode helpers over UTF-8 strings: white space, trimming, lower case.
#pragma once

#include <string>
#include <string_view>

namespace typeset {

// Unicode white space: tab to carriage return, the file/group/record/unit
// separators U+001C..U+001F, space, U+0085, no-break space, and the space
// separators of the other scripts up to the ideographic space U+3000.
bool is_unicode_space(char32_t c);

// `s` without leading and trailing Unicode white space. `s` must be valid UTF-8.
std::string trim_unicode(std::string_view s);
// `s` without leading Unicode white space.
std::string_view trim_unicode_left(std::string_view s);

// `s` in lower case, character by character (full Unicode simple case mapping
// when the C.UTF-8 locale is present, ASCII otherwise). `s` must be valid UTF-8.
std::string lower_unicode(std::string_view s);

}  // namespace typeset
