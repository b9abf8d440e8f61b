// The page script (script.yaml) as anyone may write it: every page reader on
// any bytes ends in lines or a ScriptError, never a crash or a hang.
#include <cstdint>
#include <cstdlib>

#include "fuzz/fuzz_support.h"
#include "typeset_bubbles/page_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz_support::write_scratch("script.yaml", data, size);
  for (int page : {1, 2}) {
    try {
      auto texts = typeset::load_page_texts(path, page);
      auto lines = typeset::load_page_dialogue(path, page);
      // Both readers see the same pages and the same number of lines.
      if (texts.has_value() != lines.has_value()) std::abort();
      if (texts && texts->size() != lines->size()) std::abort();
      if (lines)
        for (const auto& e : *lines) {
          if (e.text.empty()) std::abort();  // texts are never empty
          (void)typeset::script_value_text(e.speaker);
          (void)typeset::script_value_text(e.panel);
        }
    } catch (const typeset::ScriptError&) {
    }
  }
  return 0;
}
