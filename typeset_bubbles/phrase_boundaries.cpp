#include "typeset_bubbles/phrase_boundaries.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "raster/utf8.h"

namespace typeset {

// third_party/budoux/ja.json, generated into the build folder by CMake.
extern const char kBudouxJaModel[];

namespace {

// The model by n-gram: each feature of 1, 2 or 3 code points with its scores in every
// window of that length, so the text's n-grams are looked up once each, whatever
// window they fall in. A feature's key packs its code points, 21 bits each, into one
// integer, so a lookup hashes and compares one word and allocates nothing.
using Key = uint64_t;
constexpr Key kNoKey = ~Key{0};
// What a code point that is no Unicode scalar value packs as: above U+10FFFF, it is
// in no feature of the model.
constexpr char32_t kNoChar = 0x1FFFFF;

char32_t packable(char32_t c) { return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kNoChar : c; }
Key pack(Key key, char32_t c) { return key << 21 | packable(c); }

// Open addressing over a power-of-two table; the load stays at most one half.
template <size_t Windows>
class FeatureTable {
 public:
  using Scores = std::array<int64_t, Windows>;
  void reserve(size_t n) {
    size_t cap = 16;
    while (cap < 2 * n) cap *= 2;
    slots_.assign(cap, Slot{});
    mask_ = cap - 1;
  }
  Scores& at(Key k) {
    size_t i = home(k);
    while (slots_[i].key != kNoKey && slots_[i].key != k) i = (i + 1) & mask_;
    slots_[i].key = k;
    return slots_[i].scores;
  }
  // The scores of `k`, or null when the model has no such feature.
  const int64_t* find(Key k) const {
    for (size_t i = home(k);; i = (i + 1) & mask_) {
      if (slots_[i].key == k) return slots_[i].scores.data();
      if (slots_[i].key == kNoKey) return nullptr;
    }
  }

 private:
  struct Slot {
    Key key = kNoKey;
    Scores scores{};
  };
  size_t home(Key k) const { return static_cast<size_t>((k * 0x9E3779B97F4A7C15ULL) >> 32) & mask_; }
  std::vector<Slot> slots_{Slot{}};
  size_t mask_ = 0;
};

// The windows, numbered by where they sit around the gap before character i:
// UW1 = chars[i-3] ... UW6 = chars[i+2]; BW1 = chars[i-2, i-1] ... BW3 = chars[i, i+1];
// TW1 = chars[i-3, i-1] ... TW4 = chars[i, i+2].
enum { UW1, UW2, UW3, UW4, UW5, UW6 };
// Beside a code point's unigram scores: 1 when it is in some bigram or trigram of the
// model. An n-gram holding a code point without it is in no feature, so the text's
// n-grams are looked up only where all their code points have it.
constexpr int kInLonger = 6;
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
  FeatureTable<7> unigrams;
  FeatureTable<3> bigrams;
  FeatureTable<4> trigrams;
  // The sum of every score of the model, groups not looked up here included. The
  // parser starts each gap at -total / 2: a gap is a boundary where 2 * sum > total.
  int64_t total = 0;
};

// The key of a feature of `length` code points, or nothing when the feature is not
// that long (the parser could never match it) or not valid UTF-8.
std::optional<Key> feature_key(const std::string& feature, int length) {
  if (!raster::is_valid_utf8(feature)) return std::nullopt;
  const std::u32string cps = raster::utf8_decode(feature);
  if (cps.size() != static_cast<size_t>(length)) return std::nullopt;
  Key k = 0;
  for (char32_t c : cps) k = pack(k, c);
  return k;
}

Model load_model(std::string_view json) {
  nlohmann::json doc;
  try {
    doc = nlohmann::json::parse(json);
  } catch (const nlohmann::json::exception& e) {
    throw std::runtime_error(std::string("BudouX model: ") + e.what());
  }
  if (!doc.is_object()) throw std::runtime_error("BudouX model: not a JSON object");
  Model m;
  size_t sizes[4] = {0, 0, 0, 0};
  for (const auto& [name, features] : doc.items()) {
    if (!features.is_object()) throw std::runtime_error("BudouX model: group " + name + " is not an object");
    for (const GroupName& g : kGroups)
      if (g.name == name) sizes[g.length] += features.size();
  }
  m.unigrams.reserve(sizes[1] + 2 * sizes[2] + 3 * sizes[3]);
  m.bigrams.reserve(sizes[2]);
  m.trigrams.reserve(sizes[3]);
  for (const auto& [name, features] : doc.items()) {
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
      const std::optional<Key> k = feature_key(feature, group->length);
      if (!k) continue;
      if (group->length == 1) m.unigrams.at(*k)[group->window] = v;
      if (group->length == 2) m.bigrams.at(*k)[group->window] = v;
      if (group->length == 3) m.trigrams.at(*k)[group->window] = v;
      for (int c = 0; c < group->length && group->length > 1; ++c)
        m.unigrams.at((*k >> (21 * c)) & kNoChar)[kInLonger] = 1;
    }
  }
  return m;
}

const Model& model() {
  static const Model m = load_model(kBudouxJaModel);  // once per process; initialisation is thread-safe
  return m;
}

std::vector<size_t> boundaries(const Model& m, std::u32string_view text) {
  std::vector<size_t> result;
  const size_t n = text.size();
  if (n < 2) return result;

  // The scores of the n-gram starting at each code point (uni[k], bi[k], tri[k]).
  static constexpr std::array<int64_t, 7> kNone{};
  thread_local std::vector<const int64_t*> scores;
  scores.assign(3 * n, kNone.data());
  const int64_t** uni = scores.data();
  const int64_t** bi = uni + n;
  const int64_t** tri = bi + n;
  for (size_t k = 0; k < n; ++k)
    if (const int64_t* s = m.unigrams.find(packable(text[k]))) uni[k] = s;
  for (size_t k = 0; k + 1 < n; ++k) {
    if (!uni[k][kInLonger] || !uni[k + 1][kInLonger]) continue;
    const Key two = pack(packable(text[k]), text[k + 1]);
    if (const int64_t* s = m.bigrams.find(two)) bi[k] = s;
    if (k + 2 < n && uni[k + 2][kInLonger])
      if (const int64_t* s = m.trigrams.find(pack(two, text[k + 2]))) tri[k] = s;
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
