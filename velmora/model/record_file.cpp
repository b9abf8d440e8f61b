/*
 * Turns an edit list into the record file's text and such text back into an edit list. Writing
 * walks each record recursively with append_value, all output going to one string; a value that
 * cannot be written throws BadValue, which record_file_text turns into std::invalid_argument.
 * Reading goes from load_edits_json to edits_from_text, which wraps each parsed entry in a shared
 * record and sends errors to `report` instead of throwing. load_legacy_edits takes the same path
 * for each earlier-version file and joins the lists.
 */
#include "velmora/model/record_file.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "raster/file_io.h"
#include "velmora/model/json_nesting.h"
#include "velmora/model/page_files.h"
#include "velmora/model/work_list.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace velmora {
namespace {

// Thrown inside the writer; record_file_text adds where it happened.
struct BadValue {
  // Completes the sentence "edit record N holds ...", so it is a noun phrase.
  std::string reason;
};

// The shortest digits that read back as `d` (std::to_chars picks them, and
// among equally short ones the nearest), laid out in fixed notation for
// decimal exponents -4 to 15 and in scientific notation ("1e-05", "2.5e+16")
// beyond, a whole number keeping ".0" so that it reads back as a real number.
void append_double(std::string& out, double d) {
  if (!std::isfinite(d)) throw BadValue{"a number that is not finite"};
  char buf[64];
  // A double in this form takes at most 24 characters, so the 64-byte buffer cannot run out and
  // res.ec needs no test.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // [-]d[.ddd]e(+|-)XX
  size_t epos = sci.find('e');
  // stoi reads the sign too: "+16" gives 16 and "-05" gives -5.
  int exp10 = std::stoi(sci.substr(epos + 1));
  if (exp10 < -4 || exp10 > 15) {
    out += sci;
    return;
  }
  bool negative = sci[0] == '-';
  // The significant digits without the point: 2.8e-01 gives "28".
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < epos; ++i)
    if (sci[i] != '.') digits += sci[i];
  if (negative) out += '-';
  if (exp10 < 0) {
    out += "0.";
    // 1.5e-04 has exponent -4, so three zeros precede "15": 0.00015.
    out.append(static_cast<size_t>(-exp10 - 1), '0');
    out += digits;
    return;
  }
  // Digits before the point: 1.2345e+02 has three, giving 123.45, while 1.5e+03 has four, so its
  // "15" is padded to 1500.0. Zero has one, giving 0.0.
  size_t int_len = static_cast<size_t>(exp10) + 1;
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_len);
    out += '.';
    out.append(digits, int_len);
  }
}

// Quoting and escaping are left to nlohmann. Its strict handler throws type_error on malformed
// UTF-8, turned here into BadValue so that callers have one error to catch.
void append_string(std::string& out, const std::string& s) {
  try {
    out += json(s).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::strict);
  } catch (const json::type_error&) {
    throw BadValue{"text that is not valid UTF-8"};
  }
}

// `depth` is the indentation of the line the value starts on: members go one space deeper and the
// closing bracket returns to it. The caller writes the first line's indentation itself.
void append_value(std::string& out, const json& v, int depth) {
  switch (v.type()) {
    case json::value_t::object: {
      if (v.empty()) {
        out += "{}";
        return;
      }
      out += "{\n";
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ",\n";
        first = false;
        out.append(static_cast<size_t>(depth + 1), ' ');
        append_string(out, it.key());
        out += ": ";
        append_value(out, it.value(), depth + 1);
      }
      out += '\n';
      out.append(static_cast<size_t>(depth), ' ');
      out += '}';
      return;
    }
    case json::value_t::array: {
      if (v.empty()) {
        out += "[]";
        return;
      }
      out += "[\n";
      bool first = true;
      for (const auto& item : v) {
        if (!first) out += ",\n";
        first = false;
        out.append(static_cast<size_t>(depth + 1), ' ');
        append_value(out, item, depth + 1);
      }
      out += '\n';
      out.append(static_cast<size_t>(depth), ' ');
      out += ']';
      return;
    }
    case json::value_t::string:
      append_string(out, v.get_ref<const std::string&>());
      return;
    case json::value_t::number_float:
      append_double(out, v.get<double>());
      return;
    default:  // null, booleans, integers: nlohmann writes these as wanted
      out += v.dump();
      return;
  }
}

}  // namespace

// One record with an option field decides for the whole file; null entries are passed over.
const char* record_schema(const EditList& edits) {
  for (const EditRecord& r : edits)
    if (r && has_lettering_options(*r)) return RECORD_SCHEMA_OPTIONS;
  return RECORD_SCHEMA;
}

std::string record_file_text(const std::string& base_image, const EditList& edits) {
  std::string out = "{\n \"schema\": ";
  append_string(out, record_schema(edits));
  out += ",\n \"base_image\": ";
  // Caught apart from the records, since this string has no record number to name.
  try {
    append_string(out, base_image);
  } catch (const BadValue&) {
    throw std::invalid_argument("the base image's file name is not valid UTF-8");
  }
  out += ",\n \"edits\": ";
  if (edits.empty()) {
    out += "[]\n}";
    return out;
  }
  out += "[\n";
  for (size_t i = 0; i < edits.size(); ++i) {
    if (i > 0) out += ",\n";
    out += "  ";
    try {
      // A null pointer is written as null. Depth 2 matches the two spaces just written.
      append_value(out, edits[i] ? *edits[i] : json(), 2);
    } catch (const BadValue& e) {
      throw std::invalid_argument("edit record " + std::to_string(i + 1) + " holds " + e.reason);
    }
  }
  out += "\n ]\n}";
  return out;
}

std::optional<EditList> edits_from_text(const std::string& text, const std::string& name,
                                        const std::function<void(const std::string&)>& report) {
  try {
    // Checked on the raw text, before json::parse builds a tree from it.
    if (!json_nesting_within(text))
      throw std::runtime_error("入れ子が深すぎます（" + std::to_string(kMaxJsonNesting) + " 段まで）");
    auto doc = json::parse(text);
    if (!doc.is_object()) {
      report("⚠️ " + name + " を読めません: JSON の最上位がオブジェクトではありません");
      return std::nullopt;
    }
    auto it = doc.find("edits");
    if (it == doc.end() || !it->is_array()) return std::nullopt;
    EditList list;
    list.reserve(it->size());
    // The entries are moved out of `doc`, which is not used again.
    for (auto& rec : *it) list.push_back(make_record(std::move(rec)));
    return list;
  } catch (const std::exception& e) {
    report("⚠️ " + name + " を読めません: " + e.what());
    return std::nullopt;
  }
}

std::optional<EditList> load_edits_json(const std::string& path,
                                        const std::function<void(const std::string&)>& report) {
  std::error_code ec;
  // With the error code overload a failed lookup counts as missing, so it is silent as well.
  if (!fs::exists(fs::path(path), ec)) return std::nullopt;
  std::string name = fs::path(path).filename().string();
  std::string text;
  try {
    // A failed size query is no refusal; the read below then decides.
    if (const std::uintmax_t size = fs::file_size(fs::path(path), ec); !ec && size > kMaxRecordFileBytes)
      throw std::runtime_error("the file is too large (" + std::to_string(size) + " bytes; a record file may have at most " +
                               std::to_string(kMaxRecordFileBytes) + ")");
    text = raster::read_file_text(path);
  } catch (const std::exception& e) {
    report("⚠️ " + name + " を読めません: " + e.what());
    return std::nullopt;
  }
  return edits_from_text(text, name, report);
}

std::pair<std::optional<EditList>, std::vector<std::string>> load_legacy_edits(
    const std::string& folder, int page, const std::function<void(const std::string&)>& report) {
  EditList joined;
  // The order of LEGACY_SUFFIXES becomes the replay order of the joined records. A file that gives
  // no list is passed over and the next one is still read.
  for (const char* suffix : LEGACY_SUFFIXES) {
    fs::path rec = fs::path(folder) / (page_code(page) + suffix + ".edits.json");
    if (auto list = load_edits_json(rec.string(), report))
      joined.insert(joined.end(), list->begin(), list->end());
  }
  if (joined.empty()) return {std::nullopt, {}};
  return {std::move(joined), legacy_paths(folder, page)};
}

}  // namespace velmora
