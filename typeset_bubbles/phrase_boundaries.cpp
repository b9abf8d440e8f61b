#include "typeset_bubbles/phrase_boundaries.h"

#include <array>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace typeset {

// third_party/budoux/ja.json, generated into the build folder by CMake.
extern const char kBudouxJaModel[];

namespace {

// The model by n-gram: each feature of 1, 2 or 3 code points (by its UTF-8) with its
// scores in every window of that length, so the text's n-grams are looked up once
// each, whatever window they fall in. Lookups take string_views into the text's own
// UTF-8 and allocate nothing.
struct FeatureHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
template <size_t Windows>
using FeatureMap = std::unordered_map<std::string, std::array<int64_t, Windows>, FeatureHash, std::equal_to<>>;

// The windows, numbered by where they sit around the gap before character i:
// UW1 = chars[i-3] ... UW6 = chars[i+2]; BW1 = chars[i-2, i-1] ... BW3 = chars[i, i+1];
// TW1 = chars[i-3, i-1] ... TW4 = chars[i, i+2].
enum { UW1, UW2, UW3, UW4, UW5, UW6 };
enum { BW1, BW2, BW3 };
enum { TW1, TW2, TW3, TW4 };
struct GroupName {
  std::string_view name;
  int length, window;
};
constexpr GroupName kGroups[] = {{"UW1", 1, UW1}, {"UW2", 1, UW2}, {"UW3", 1, UW3}, {"UW4", 1, UW4}, {"UW5", 1, UW5},
                                 {"UW6", 1, UW6}, {"BW1", 2, BW1}, {"BW2", 2, BW2}, {"BW3", 2, BW3}, {"TW1", 3, TW1},
                                 {"TW2", 3, TW2}, {"TW3", 3, TW3}, {"TW4", 3, TW4}};

// Scores are kept within the integers a double holds exactly, where the parser's own
// floating-point sums are exact too; 13 of them can then never overflow an int64.
constexpr int64_t kMaxScore = int64_t{1} << 53;

struct Model {
  FeatureMap<6> unigrams;
  FeatureMap<3> bigrams;
  FeatureMap<4> trigrams;
  // The sum of every score of the model, groups not looked up here included. The
  // parser starts each gap at -total / 2: a gap is a boundary where 2 * sum > total.
  int64_t total = 0;
};

Model load_model(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("BudouX model: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("BudouX model: not a JSON object");
  Model m;
  for (const auto& [name, features] : doc.items()) {
    if (!features.is_object()) throw std::runtime_error("BudouX model: group " + name + " is not an object");
    const GroupName* group = nullptr;
    for (const GroupName& g : kGroups)
      if (g.name == name) group = &g;
    for (const auto& [feature, score] : features.items()) {
      const std::string where = "BudouX model: " + name + "[" + feature + "]";
      if (!score.is_number_integer()) throw std::runtime_error(where + " is not an integer");
      if (score.is_number_unsigned() && score.get<uint64_t>() > static_cast<uint64_t>(kMaxScore))
        throw std::runtime_error(where + " is out of range");
      const int64_t v = score.get<int64_t>();
      if (v > kMaxScore || v < -kMaxScore) throw std::runtime_error(where + " is out of range");
      m.total += v;
      if (m.total > kMaxScore || m.total < -kMaxScore) throw std::runtime_error("BudouX model: scores sum out of range");
      if (!group) continue;
      if (group->length == 1) m.unigrams[feature][group->window] = v;
      if (group->length == 2) m.bigrams[feature][group->window] = v;
      if (group->length == 3) m.trigrams[feature][group->window] = v;
    }
  }
  return m;
}

const Model& model() {
  static const Model m = load_model(kBudouxJaModel);  // once per process; initialisation is thread-safe
  return m;
}

// Appends the UTF-8 of `c`; a code point that is not a scalar value becomes the byte
// 0xFF, which no model feature (valid UTF-8) contains.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c >= 0xD800 && c <= 0xDFFF) {
    out += '\xFF';
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += '\xFF';
  }
}

std::vector<size_t> boundaries(const Model& m, std::u32string_view text) {
  std::vector<size_t> result;
  const size_t n = text.size();
  if (n < 2) return result;

  // The text's UTF-8 and where each code point starts in it: the n-gram of code
  // points [a, b) is the bytes from at[a] to at[b].
  std::string utf8;
  utf8.reserve(n * 4);
  std::vector<size_t> at(n + 1);
  for (size_t i = 0; i < n; ++i) {
    at[i] = utf8.size();
    append_utf8(utf8, text[i]);
  }
  at[n] = utf8.size();

  // The scores of the n-gram starting at each code point (uni[k], bi[k], tri[k]).
  static constexpr std::array<int64_t, 6> kNone{};
  std::vector<const int64_t*> scores(3 * n, kNone.data());
  const int64_t** uni = scores.data();
  const int64_t** bi = uni + n;
  const int64_t** tri = bi + n;
  const auto look = [&](const auto& map, size_t a, size_t length, const int64_t*& out) {
    const auto it = map.find(std::string_view(utf8.data() + at[a], at[a + length] - at[a]));
    if (it != map.end()) out = it->second.data();
  };
  for (size_t k = 0; k < n; ++k) {
    look(m.unigrams, k, 1, uni[k]);
    if (k + 2 <= n) look(m.bigrams, k, 2, bi[k]);
    if (k + 3 <= n) look(m.trigrams, k, 3, tri[k]);
  }

  for (size_t i = 1; i < n; ++i) {
    int64_t sum = uni[i - 1][UW3] + uni[i][UW4] + bi[i - 1][BW2];
    if (i > 2) sum += uni[i - 3][UW1] + tri[i - 3][TW1];
    if (i > 1) sum += uni[i - 2][UW2] + bi[i - 2][BW1] + tri[i - 2][TW2];
    if (i + 1 < n) sum += uni[i + 1][UW5] + bi[i][BW3] + tri[i - 1][TW3];
    if (i + 2 < n) sum += uni[i + 2][UW6] + tri[i][TW4];
    if (2 * sum > m.total) result.push_back(i);
  }
  return result;
}

}  // namespace

std::vector<size_t> phrase_boundaries(std::u32string_view text) { return boundaries(model(), text); }

std::vector<size_t> _phrase_boundaries(std::u32string_view text, std::string_view model_json) {
  return boundaries(load_model(model_json), text);
}

}  // namespace typeset
