// Reading single fields of a record with the replay's leniency: absent and null
// give the default; a value of the wrong form throws RecordError naming the field.
#pragma once

#include <string>

#include "raster/image.h"
#include "velmora/model/records.h"

namespace velmora::fields {

// Coordinates and sizes of page pixels stay well inside int.
inline constexpr double kCoordLimit = 1 << 28;

// The field, or null when it is absent or null.
const Json* field(const Json& rec, const char* key);

// Throws RecordError "「key」what".
[[noreturn]] void bad(const char* key, const char* what);

double number_of(const Json& v, const char* key);
double real_field(const Json& rec, const char* key, double dflt);
// A number read as a whole number, a fraction cut toward zero.
long long whole(const Json& v, const char* key, double limit);
int int_field(const Json& rec, const char* key, int dflt);
bool bool_field(const Json& rec, const char* key, bool dflt);
std::string string_field(const Json& rec, const char* key);
raster::Rgb color_field(const Json& rec, const char* key, raster::Rgb dflt);

// A colour as records hold it: [r, g, b].
Json rgb(raster::Rgb c);

}  // namespace velmora::fields
