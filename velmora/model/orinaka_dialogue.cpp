// The dialogue box whose text is lettered into the region.
#include "typeset_bubbles/unicode_text.h"
#include "velmora/model/orinaka.h"
#include "velmora/model/ui_names.h"

namespace velmora {

void Orinaka::set_dialogue(const std::string& s) { view_.set_text_content(ui::txt_dialogue, s); }

std::string Orinaka::current_text() { return typeset::trim_unicode(view_.text_content(ui::txt_dialogue)); }

std::string Orinaka::_dialogue_text() {
  std::string s = view_.text_content(ui::txt_dialogue);
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

void Orinaka::_refresh_text_list(bool /*initial*/) {
  // The dialogue list is rebuilt here once it exists.
}

}  // namespace velmora
