// The inspection list (repair_list.json): any bytes either apply whole or are
// ignored whole, and whatever it lists can be shown and compared.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "velmora/model/work_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::map<int, velmora::Target> by_page;
  velmora::Target kept;
  kept.page = 3;
  kept.file = "P003.jpg";
  by_page[3] = kept;
  const std::map<int, velmora::Target> before = by_page;
  if (!velmora::apply_inspection_text(text, by_page)) {
    if (by_page != before) std::abort();  // an unusable list applies nothing
    return 0;
  }
  for (const auto& [page, t] : by_page) {
    if (t.page != page) std::abort();
    (void)t.flagged();
    for (const auto& p : t.panels) {
      (void)velmora::panel_id_equal(p, std::int64_t{1});
      (void)velmora::panel_id_equal(p, std::string("1"));
      (void)velmora::panel_id_equal(p, 1.5);
      (void)velmora::panel_id_equal(p, true);
      (void)velmora::panel_id_equal(p, std::monostate{});
      (void)p.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  return 0;
}
