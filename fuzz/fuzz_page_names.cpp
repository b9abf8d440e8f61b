// Page names: the fuzz input is a folder's file names, one per NUL-separated
// piece. The natural order is a strict weak order on any names, and the
// folder's pages are found (by the editor and by the batch command) without
// a crash, each page once, in page order.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "typeset_bubbles/batch_run.h"
#include "velmora/model/natural_order.h"
#include "velmora/model/page_files.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> names = fuzz_support::split_nul(data, size);
  if (names.size() > 64) names.resize(64);

  std::vector<velmora::NatKey> keys;
  for (const auto& n : names) {
    keys.push_back(velmora::_nat_key(n));
    for (char32_t c : velmora::decode_name(n)) {
      int d = velmora::decimal_digit_value(c);
      if (d < -1 || d > 9) std::abort();
    }
    if (auto page = typeset::page_from_name(n); page && (*page < 0 || *page > 999)) std::abort();
  }
  for (const auto& a : keys) {
    if (a < a) std::abort();
    for (const auto& b : keys) {
      if (a < b && b < a) std::abort();
      for (const auto& c : keys)
        if (a < b && b < c && !(a < c)) std::abort();
    }
  }

  // The same names as files of a folder (names a file system cannot hold are left out).
  const fs::path dir = fuzz_support::scratch_dir() / "pages";
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  for (const auto& n : names) {
    if (n.empty() || n == "." || n == ".." || n.size() > 200 || n.find('/') != std::string::npos) continue;
    std::ofstream(dir / n, std::ios::binary);
  }
  const std::vector<velmora::PageImage> pages = velmora::list_page_images(dir.string());
  std::vector<int> numbers;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i > 0 && pages[i].page <= pages[i - 1].page) std::abort();
    numbers.push_back(pages[i].page);
    (void)velmora::edits_json_path_for(dir.string(), pages[i].page);
    (void)velmora::legacy_paths(dir.string(), pages[i].page);
    (void)velmora::original_path_for(dir.string(), pages[i].page);
  }
  if (velmora::pages_saved(dir.string(), numbers).size() != numbers.size()) std::abort();
  (void)velmora::build_targets(dir.string());
  (void)velmora::find_yaml_in(dir.string());
  try {
    for (const auto& p : typeset::folder_pages(dir.string())) {
      (void)typeset::page_from_name(p);
      (void)typeset::default_output_path(p);
    }
  } catch (const std::runtime_error&) {
  }
  return 0;
}
