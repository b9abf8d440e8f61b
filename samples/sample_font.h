// The face the sample pictures are lettered with: the one font discovery finds,
// else IPAex Gothic, which the install script puts on every machine.
#pragma once

#include <exception>
#include <string>

#include "typeset_bubbles/font_discovery.h"

namespace samples {

inline std::string pick_font() {
  try {
    return typeset::find_font();
  } catch (const std::exception&) {
    return "/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf";
  }
}

}  // namespace samples
