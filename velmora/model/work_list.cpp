/*
 * Turns a page folder into a work list: directory entries are filtered to page images, numbered
 * from their names or by natural order, then merged with an optional inspection list keyed by page
 * number. build_targets drives that path: list_page_images supplies the entries with their file
 * paths, and the inspection text then overwrites the findings or adds entries without a file. The
 * list is applied to a copy that replaces the original only at the end, so a bad list changes
 * nothing. The page script is chosen separately, by file name and type alone.
 */
#include "velmora/model/work_list.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <system_error>
#include <type_traits>
#include <variant>

#include "raster/file_io.h"
#include "velmora/model/json_nesting.h"
#include "velmora/model/natural_order.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Rank of a page-image extension (0 .jpg, 1 .jpeg, 2 .png), or -1.
int ext_rank(const std::string& ext) {
  // The index in PAGE_IMAGE_EXTS doubles as the preference between files of one page, so
  // reordering that array changes which file wins.
  std::string e = ascii_lower(ext);
  for (size_t i = 0; i < PAGE_IMAGE_EXTS.size(); ++i)
    if (e == PAGE_IMAGE_EXTS[i]) return static_cast<int>(i);
  return -1;
}

// P/p, one to three digits of any script, optionally "_typeset": the page number.
std::optional<int> page_number_of(const std::string& stem, bool& typeset) {
  std::u32string s = decode_name(stem);
  typeset = false;
  static const std::u32string kTypeset = U"_typeset";
  // The suffix is cut before the length test, so P012_typeset becomes P012 and gives page 12; the
  // match is case-sensitive.
  if (s.size() > kTypeset.size() && s.compare(s.size() - kTypeset.size(), kTypeset.size(), kTypeset) == 0) {
    s.resize(s.size() - kTypeset.size());
    typeset = true;
  }
  if (s.size() < 2 || s.size() > 4 || (s[0] != U'P' && s[0] != U'p')) return std::nullopt;
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) {
    int d = decimal_digit_value(s[i]);
    if (d < 0) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

struct Listed {
  std::string name, stem;
  int ext_rank;
};

// Page-image files of the folder in listing order, derived files left out.
std::vector<Listed> image_files(const std::string& folder) {
  std::vector<Listed> out;
  std::error_code ec;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    fs::path name = it->path().filename();
    int rank = ext_rank(name.extension().string());
    if (rank < 0) continue;
    std::string stem = name.stem().string();
    if (is_derived_stem(stem)) continue;
    out.push_back({name.string(), stem, rank});
  }
  return out;
}

std::string join(const std::string& folder, const std::string& name) {
  return (fs::path(folder) / name).string();
}

// A whole number for "page": a number (cut toward zero) or a text of decimal digits.
std::optional<int> page_of(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned()) {
      auto u = v.get<uint64_t>();
      if (u > static_cast<uint64_t>(std::numeric_limits<int>::max())) return std::nullopt;
      return static_cast<int>(u);
    }
    auto i = v.get<int64_t>();
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) return std::nullopt;
    return static_cast<int>(i);
  }
  if (v.is_number_float()) {
    // The cut comes before the range test: 3.9 becomes page 3 and -0.5 becomes page 0.
    double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
      return std::nullopt;
    return static_cast<int>(d);
  }
  if (v.is_string()) {
    std::u32string s = decode_name(v.get<std::string>());
    size_t b = 0, e = s.size();
    auto space = [](char32_t c) { return c == U' ' || (c >= U'\t' && c <= U'\r'); };
    while (b < e && space(s[b])) ++b;
    while (e > b && space(s[e - 1])) --e;
    bool neg = false;
    // One sign is allowed after leading blanks and needs a digit behind it: " +12 " gives 12,
    // while "+" alone gives nothing.
    if (b < e && (s[b] == U'+' || s[b] == U'-')) neg = s[b++] == U'-';
    if (b == e) return std::nullopt;
    int64_t n = 0;
    for (size_t i = b; i < e; ++i) {
      int d = decimal_digit_value(s[i]);
      if (d < 0) return std::nullopt;
      n = n * 10 + d;
      // Tested after each digit, so n is within int range before the next multiplication and the
      // int64_t can't overflow however long the text is.
      if (n > std::numeric_limits<int>::max()) return std::nullopt;
    }
    return static_cast<int>(neg ? -n : n);
  }
  return std::nullopt;
}

// Null becomes an empty text and a string loses its JSON quotes; other values are written as
// compact JSON, so the number 3 gives "3". The replace handler keeps dump from throwing on invalid
// UTF-8.
std::string text_of(const nlohmann::json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

struct BadList {};

// A list value of an entry: absent gives empty; a text is one item; an array
// its items; anything else makes the list unusable.
std::vector<nlohmann::json> items_of(const nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end()) return {};
  if (it->is_array()) return std::vector<nlohmann::json>(it->begin(), it->end());
  if (it->is_string()) return {*it};
  throw BadList{};
}

}  // namespace

bool apply_inspection_text(const std::string& text, std::map<int, Target>& by_page) {
  // The JSON parser skips a leading byte-order mark by itself, so refusing one takes this test on
  // the raw text.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) return false;
  if (!json_nesting_within(text)) return false;
  nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return false;
  auto tg = doc.find("targets");
  // An object without targets is a valid list with no findings: it succeeds and leaves by_page as
  // it was.
  if (tg == doc.end()) return true;
  if (!tg->is_array()) return false;
  std::map<int, Target> out = by_page;
  try {
    for (const auto& e : *tg) {
      if (!e.is_object()) return false;
      auto pv = e.find("page");
      if (pv == e.end()) return false;
      std::optional<int> page = page_of(*pv);
      if (!page) return false;
      // Adds an entry with an empty file for a page the folder lacks; an existing entry keeps its
      // file. If a page is listed twice, the later entry replaces the verdict, label, issues and
      // panels.
      Target& t = out[*page];
      t.page = *page;
      t.verdict = e.contains("verdict") && e["verdict"].is_string() ? e["verdict"].get<std::string>() : "";
      t.label = e.contains("label") ? text_of(e["label"]) : "";
      t.issues.clear();
      for (const auto& item : items_of(e, "issues")) t.issues.push_back(text_of(item));
      t.panels = items_of(e, "panels");
    }
  } catch (const BadList&) {
    return false;
  }
  by_page = std::move(out);
  return true;
}

namespace {

// Applies the list at `path` to `by_page`; false when the list is unusable (nothing applied).
bool apply_inspection_list(const std::string& path, std::map<int, Target>& by_page) {
  std::string text;
  try {
    text = raster::read_file_text(path);
  } catch (const std::exception&) {
    return false;
  }
  return apply_inspection_text(text, by_page);
}

}  // namespace

// Lowercases first, then tests the _old ending with trailing digits removed and the other endings
// on the whole stem: P003_OLD12 is derived through p003_old, while P003_fixed2 is not derived.
bool is_derived_stem(const std::string& stem) {
  std::u32string s = decode_name(ascii_lower(stem));
  size_t end = s.size();
  while (end > 0 && decimal_digit_value(s[end - 1]) >= 0) --end;
  std::u32string head = s.substr(0, end);
  if (head.size() >= 4 && head.compare(head.size() - 4, 4, U"_old") == 0) return true;
  for (const char32_t* t : {U"_fixed", U"_lettered", U"_recovered"}) {
    std::u32string tail(t);
    if (s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0) return true;
  }
  return false;
}

bool is_page_image_name(const std::string& name) {
  fs::path p(name);
  return !p.has_parent_path() && ext_rank(p.extension().string()) >= 0 && !p.stem().empty() &&
         !is_derived_stem(p.stem().string());
}

// Dispatches on the type the script holds and requires the matching JSON kind, so a listed true
// does not equal a script's 1.
bool panel_id_equal(const nlohmann::json& listed, const typeset::ScriptValue& script_panel) {
  return std::visit(
      [&](const auto& v) -> bool {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, std::monostate>) {
          return listed.is_null();
        } else if constexpr (std::is_same_v<V, bool>) {
          return listed.is_boolean() && listed.get<bool>() == v;
        } else if constexpr (std::is_same_v<V, std::string>) {
          return listed.is_string() && listed.get<std::string>() == v;
        } else {
          if (!listed.is_number()) return false;
          // Two integers are compared as integers, because a double can't hold every value above
          // 2^53 exactly; a pair with a float in it is compared as doubles, so 3 equals 3.0.
          if (listed.is_number_integer() && std::is_same_v<V, std::int64_t>) {
            // The sign is tested first, since a negative v cast to uint64_t would wrap to a large
            // positive number.
            if (listed.is_number_unsigned()) return v >= 0 && listed.get<uint64_t>() == static_cast<uint64_t>(v);
            return listed.get<int64_t>() == static_cast<int64_t>(v);
          }
          return listed.get<double>() == static_cast<double>(v);
        }
      },
      script_panel);
}

std::vector<PageImage> list_page_images(const std::string& folder) {
  std::vector<Listed> files = image_files(folder);
  struct Best {
    int rank;
    size_t pos;
  };
  std::map<int, Best> best;  // page number -> best file so far
  for (size_t i = 0; i < files.size(); ++i) {
    bool typeset = false;
    std::optional<int> page = page_number_of(files[i].stem, typeset);
    if (!page) continue;
    // Adding 10 puts _typeset files behind plain ones, as extension ranks stop at 2: P005.png has
    // 2 and beats P005_typeset.jpg with 10.
    int rank = (typeset ? 10 : 0) + files[i].ext_rank;
    auto it = best.find(*page);
    // The strict comparison keeps the earlier file on a tie, such as P5.jpg and P005.jpg, both
    // page 5 with rank 0.
    if (it == best.end() || rank < it->second.rank) best[*page] = {rank, i};
  }
  std::vector<PageImage> out;
  if (!best.empty()) {
    for (const auto& [page, b] : best) out.push_back({page, join(folder, files[b.pos].name)});
    return out;
  }
  std::vector<std::pair<NatKey, size_t>> keyed;
  for (size_t i = 0; i < files.size(); ++i) keyed.emplace_back(_nat_key(files[i].name), i);
  // Keys are computed once per file, and the stable sort leaves names with equal keys in listing
  // order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  int n = 0;
  for (const auto& [key, i] : keyed) out.push_back({++n, join(folder, files[i].name)});
  return out;
}

std::string page_image_path(const std::string& folder, int page) {
  for (const auto& p : list_page_images(folder))
    if (p.page == page) return p.path;
  return {};
}

std::pair<std::vector<Target>, std::string> build_targets(const std::string& folder,
                                                          const std::string& list_path) {
  std::map<int, Target> by_page;
  for (const auto& p : list_page_images(folder)) {
    Target t;
    t.page = p.page;
    t.file = p.path;
    by_page[p.page] = std::move(t);
  }
  std::string path = list_path.empty() ? join(folder, "repair_list.json") : list_path;
  std::error_code ec;
  std::string used;
  // The returned path stays empty when the file is missing or its list was unusable, so a
  // non-empty path tells the caller that the list was applied.
  if (fs::exists(fs::path(path), ec) && apply_inspection_list(path, by_page)) used = path;
  std::vector<Target> out;
  out.reserve(by_page.size());
  for (auto& [page, t] : by_page) out.push_back(std::move(t));
  return {std::move(out), used};
}

std::string find_yaml_in(const std::string& folder) {
  std::error_code ec;
  for (const char* name : {"script.yaml", "script.yml"}) {
    fs::path p = fs::path(folder) / name;
    if (fs::is_regular_file(p, ec)) return p.string();
  }
  std::vector<std::string> names;
  fs::directory_iterator it(fs::path(folder), ec);
  if (ec) return {};
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code ec2;
    if (!it->is_regular_file(ec2)) continue;
    std::string name = it->path().filename().string();
    // Case-sensitive, unlike the image extensions: notes.YAML is not found.
    if (ends_with(name, ".yaml") || ends_with(name, ".yml")) names.push_back(name);
  }
  if (names.empty()) return {};
  // Names compare by byte value, so B.yaml comes before a.yml.
  return join(folder, *std::min_element(names.begin(), names.end()));
}

}  // namespace velmora
