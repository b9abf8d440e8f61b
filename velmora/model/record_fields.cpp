/*
 * Reads typed values out of a JSON record, with one policy for all fields: absent or null gives
 * the default, and a value of the wrong type throws a RecordError naming the key. The typed
 * readers go through field for the lookup and through number_of or whole for the numeric checks.
 */
#include "velmora/model/record_fields.h"

#include <cmath>
#include <cstdint>

namespace velmora::fields {

// The field, or null when it is absent or null.
const Json* field(const Json& rec, const char* key) {
  // A record that is not an object reads as one with no fields.
  if (!rec.is_object()) return nullptr;
  auto it = rec.find(key);
  if (it == rec.end() || it->is_null()) return nullptr;
  return &*it;
}

// This never returns normally; callers dereference or convert right after it, and bool_field ends
// on it.
void bad(const char* key, const char* what) {
  throw RecordError(std::string("「") + key + "」" + what);
}

double number_of(const Json& v, const char* key) {
  if (!v.is_number()) bad(key, "が数ではありません");
  double d = v.get<double>();
  if (!std::isfinite(d)) bad(key, "が有限の数ではありません");
  return d;
}

double real_field(const Json& rec, const char* key, double dflt) {
  const Json* v = field(rec, key);
  return v ? number_of(*v, key) : dflt;
}

long long whole(const Json& v, const char* key, double limit) {
  if (v.is_number_integer()) {
    // Checked while still unsigned, because a value above the signed range could turn negative in
    // the cast and pass the next test.
    if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(limit)) bad(key, "が大きすぎます");
    long long n = v.is_number_unsigned() ? static_cast<long long>(v.get<uint64_t>()) : v.get<long long>();
    if (static_cast<double>(n) > limit || static_cast<double>(n) < -limit) bad(key, "が大きすぎます");
    return n;
  }
  // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2.
  double d = std::trunc(number_of(v, key));
  // The range test precedes the cast, since converting a double that long long cannot hold is
  // undefined.
  if (d > limit || d < -limit) bad(key, "が大きすぎます");
  return static_cast<long long>(d);
}

int int_field(const Json& rec, const char* key, int dflt) {
  const Json* v = field(rec, key);
  return v ? static_cast<int>(whole(*v, key, kCoordLimit)) : dflt;
}

bool bool_field(const Json& rec, const char* key, bool dflt) {
  const Json* v = field(rec, key);
  if (!v) return dflt;
  if (v->is_boolean()) return v->get<bool>();
  // Any number other than 0 reads as true.
  if (v->is_number()) return number_of(*v, key) != 0;
  bad(key, "が true / false ではありません");
}

std::string string_field(const Json& rec, const char* key) {
  const Json* v = field(rec, key);
  if (!v) return {};
  if (!v->is_string()) bad(key, "が文字列ではありません");
  return v->get<std::string>();
}

raster::Rgb color_field(const Json& rec, const char* key, raster::Rgb dflt) {
  const Json* v = field(rec, key);
  if (!v) return dflt;
  if (!v->is_array() || v->size() != 3) bad(key, "が [r, g, b] ではありません");
  uint8_t c[3];
  for (size_t i = 0; i < 3; ++i) {
    long long n = whole((*v)[i], key, kCoordLimit);
    // Out-of-range channels are clamped, not rejected: 300 becomes 255 and -5 becomes 0. Beyond
    // kCoordLimit, whole has already thrown.
    c[i] = static_cast<uint8_t>(n < 0 ? 0 : n > 255 ? 255 : n);
  }
  return {c[0], c[1], c[2]};
}

Json rgb(raster::Rgb c) { return Json::array({c.r, c.g, c.b}); }

}  // namespace velmora::fields
