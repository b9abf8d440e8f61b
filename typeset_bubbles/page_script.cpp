// The script is parsed twice: a pass over the parser's events rejects tags
// that name application types (before any node is built, so nothing of such a
// document is ever interpreted), then YAML::LoadAll builds the documents.
#include "typeset_bubbles/page_script.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "raster/file_io.h"
#include "raster/utf8.h"
#include "typeset_bubbles/unicode_text.h"

namespace typeset {
namespace {

constexpr std::string_view kStdTag = "tag:yaml.org,2002:";

// `s` fit for a one-line message: control characters (line feeds included)
// and bytes that are not UTF-8 are written as escapes. A value quoted from
// the script, or the parser's own text, may hold any of them.
std::string printable(std::string_view s) {
  static const char* const kHex = "0123456789ABCDEF";
  std::string out;
  auto escape = [&](unsigned v, int digits) {
    out += digits == 2 ? "\\x" : "\\u";
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kHex[(v >> shift) & 15];
  };
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      if (b == '\n') out += "\\n";
      else if (b == '\t') out += "\\t";
      else if (b == '\r') out += "\\r";
      else if (b < 0x20 || b == 0x7F) escape(b, 2);
      else out += static_cast<char>(b);
      ++i;
      continue;
    }
    const size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    const std::string_view seq = s.substr(i, len);
    if (b < 0xC2 || b > 0xF4 || seq.size() < len || !raster::is_valid_utf8(seq)) {
      escape(b, 2);
      ++i;
      continue;
    }
    const char32_t c = raster::utf8_decode(seq)[0];
    if (c < 0xA0) escape(static_cast<unsigned>(c), 4);  // C1 controls
    else out += seq;
    i += len;
  }
  return out;
}

// The script text ready for the YAML parser, with what error messages need.
struct Script {
  std::string path;
  std::string text;
  std::vector<int> source_line;  // line of `text` (0-based) -> line of the file (1-based)

  [[noreturn]] void fail(const std::string& reason) const { throw ScriptError(path + ": " + printable(reason)); }
  std::string where(const YAML::Mark& m) const {
    if (m.is_null() || m.line < 0) return "";
    int line = m.line < static_cast<int>(source_line.size()) ? source_line[static_cast<size_t>(m.line)]
                                                             : (source_line.empty() ? 1 : source_line.back() + 1);
    return "line " + std::to_string(line) + ", column " + std::to_string(m.column + 1) + ": ";
  }
  [[noreturn]] void fail_at(const YAML::Mark& m, const std::string& reason) const { fail(where(m) + reason); }
};

// YAML allows no control character but tab and the line ends, and neither
// U+FFFE nor U+FFFF. The parser would misread them (a NUL as an escape).
void check_printable(const Script& s, std::string_view line, int line_no) {
  const std::u32string cps = raster::utf8_decode(line);
  for (size_t i = 0; i < cps.size(); ++i) {
    const char32_t c = cps[i];
    const bool bad = (c < 0x20 && c != '\t') || (c >= 0x7F && c < 0xA0 && c != 0x85) ||
                     c == 0xFFFE || c == 0xFFFF;
    if (!bad) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    s.fail("line " + std::to_string(line_no) + ", column " + std::to_string(i + 1) + ": invalid YAML: the character " +
           code + " is not allowed");
  }
}

// Reads the file, checks its encoding and drops the code-fence lines.
Script read_script(const std::string& path) {
  Script s{path, {}, {}};
  std::string raw;
  try {
    raw = raster::read_file_text(path);
  } catch (const std::exception& e) {
    throw ScriptError(e.what());
  }
  // A byte-order mark from a Windows editor would otherwise hide an opening fence.
  if (raw.starts_with("\xEF\xBB\xBF")) raw.erase(0, 3);
  size_t start = 0;
  int line_no = 0;
  bool first = true;
  // YAML breaks lines at CR LF, at LF and at a lone CR alike; each becomes
  // one LF, so a quoted text folds over a CR as over any line end.
  while (start <= raw.size()) {
    size_t nl = raw.find_first_of("\r\n", start);
    std::string_view line(raw.data() + start, (nl == std::string::npos ? raw.size() : nl) - start);
    if (nl != std::string::npos && raw[nl] == '\r' && nl + 1 < raw.size() && raw[nl + 1] == '\n') ++nl;
    ++line_no;
    if (!raster::is_valid_utf8(line)) s.fail("not valid UTF-8 text (line " + std::to_string(line_no) + ")");
    check_printable(s, line, line_no);
    if (!trim_unicode_left(line).starts_with("```")) {
      if (!first) s.text += '\n';
      s.text += line;
      s.source_line.push_back(line_no);
      first = false;
    }
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return s;
}

bool standard_tag(const std::string& tag) {
  if (tag.empty() || tag == "?" || tag == "!") return true;
  if (!tag.starts_with(kStdTag)) return false;
  static const char* const kKnown[] = {"str", "int",  "float",     "bool", "null", "map",   "seq",
                                       "binary", "timestamp", "set", "omap", "pairs", "merge", "value"};
  std::string_view name = std::string_view(tag).substr(kStdTag.size());
  for (const char* k : kKnown)
    if (name == k) return true;
  return false;
}

// Remembers the first tag that names an application type, and where the
// last document started; and weighs each document as it would be with every
// alias expanded (a node weighs 1, a scalar 1 more per byte of its text), so
// that a few lines of aliases of aliases ("billion laughs") are refused
// before a node is built.
class TagCheck : public YAML::EventHandler {
 public:
  std::optional<std::pair<YAML::Mark, std::string>> bad;
  YAML::Mark document_start = YAML::Mark::null_mark();
  std::optional<YAML::Mark> too_heavy;

  explicit TagCheck(std::uint64_t max_weight) : max_weight_(max_weight) {}

  void OnDocumentStart(const YAML::Mark& m) override {
    document_start = m;
    anchor_weight_.clear();
    open_.clear();
    document_weight_ = 0;
  }
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark& m, YAML::anchor_t anchor) override { add(m, 1, anchor); }
  void OnAlias(const YAML::Mark& m, YAML::anchor_t anchor) override {
    auto it = anchor_weight_.find(anchor);
    add(m, it == anchor_weight_.end() ? 1 : it->second, 0);  // an anchor still open weighs 1
  }
  void OnScalar(const YAML::Mark& m, const std::string& tag, YAML::anchor_t anchor, const std::string& value) override {
    check(m, tag);
    add(m, 1 + value.size(), anchor);
  }
  void OnSequenceStart(const YAML::Mark& m, const std::string& tag, YAML::anchor_t anchor,
                       YAML::EmitterStyle::value) override {
    check(m, tag);
    open_.push_back({m, 1, anchor});
  }
  void OnSequenceEnd() override { close(); }
  void OnMapStart(const YAML::Mark& m, const std::string& tag, YAML::anchor_t anchor,
                  YAML::EmitterStyle::value) override {
    check(m, tag);
    open_.push_back({m, 1, anchor});
  }
  void OnMapEnd() override { close(); }

 private:
  struct Open {
    YAML::Mark mark;
    std::uint64_t weight;
    YAML::anchor_t anchor;
  };
  std::uint64_t max_weight_;
  std::unordered_map<YAML::anchor_t, std::uint64_t> anchor_weight_;
  std::vector<Open> open_;
  std::uint64_t document_weight_ = 0;

  void check(const YAML::Mark& m, const std::string& tag) {
    if (!bad && !standard_tag(tag)) bad.emplace(m, tag);
  }
  // Sums saturate just above the limit, so no count can wrap.
  std::uint64_t capped(std::uint64_t a, std::uint64_t b) const { return std::min(a + b, max_weight_ + 1); }
  void add(const YAML::Mark& m, std::uint64_t weight, YAML::anchor_t anchor) {
    weight = std::min(weight, max_weight_ + 1);
    if (anchor) anchor_weight_[anchor] = weight;
    std::uint64_t& into = open_.empty() ? document_weight_ : open_.back().weight;
    into = capped(into, weight);
    if (into > max_weight_ && !too_heavy) too_heavy = m;
  }
  void close() {
    if (open_.empty()) return;
    Open done = open_.back();
    open_.pop_back();
    add(done.mark, done.weight, done.anchor);
  }
};

// The most a document may weigh with its aliases expanded: plenty for any
// script (whose weight is about its size), far below what would exhaust memory.
std::uint64_t max_document_weight(const std::string& text) {
  return std::max<std::uint64_t>(std::uint64_t{16} << 20, std::uint64_t{8} * text.size());
}

std::vector<YAML::Node> parse_documents(const Script& s) {
  try {
    std::istringstream in(s.text);
    YAML::Parser parser(in);
    TagCheck check(max_document_weight(s.text));
    for (int last_pos = -1; parser.HandleNextDocument(check);) {
      if (check.too_heavy)
        s.fail_at(*check.too_heavy, "invalid YAML: its aliases expand to more than the script could need");
      // A document that consumed nothing starts where the last one did: the
      // parser met a token it cannot begin a document with (a ',' after a
      // block list, or alone on the first line) and would start documents
      // there for ever.
      if (check.document_start.pos == last_pos) {
        const size_t at = static_cast<size_t>(std::max(0, last_pos));
        s.fail_at(check.document_start,
                  "invalid YAML: unexpected '" + s.text.substr(at, at < s.text.size() ? 1 : 0) + "'");
      }
      last_pos = check.document_start.pos;
      if (check.bad) {
        std::string tag = check.bad->second;
        if (tag.starts_with(kStdTag)) tag = "!!" + tag.substr(kStdTag.size());
        s.fail_at(check.bad->first, "the tag " + tag + " names a type the script may not hold");
      }
    }
    return YAML::LoadAll(s.text);
  } catch (const YAML::DeepRecursion& e) {  // its own text only says "bad file"
    s.fail_at(e.mark, "invalid YAML: lists or mappings nested too deeply");
  } catch (const YAML::Exception& e) {
    s.fail_at(e.mark, "invalid YAML: " + e.msg);
  }
}

// ---- scalars -------------------------------------------------------------

bool all_of(std::string_view s, bool (*pred)(char)) {
  if (s.empty()) return false;
  for (char c : s)
    if (!pred(c)) return false;
  return true;
}
bool is_dec(char c) { return c >= '0' && c <= '9'; }
bool is_oct(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_dec(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// An integer of YAML's core schema: decimal with an optional sign, 0o octal
// or 0x hexadecimal. `decimal` receives its exact decimal form.
bool parse_core_int(std::string_view v, std::string& decimal) {
  bool negative = false;
  std::string_view body = v;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
    if (!all_of(body, is_dec)) return false;  // signs only on decimal forms
  }
  if (all_of(body, is_dec)) {
    size_t nz = body.find_first_not_of('0');
    std::string digits = nz == std::string_view::npos ? "0" : std::string(body.substr(nz));
    decimal = (negative && digits != "0" ? "-" : "") + digits;
    return true;
  }
  int base = 0;
  if (body.starts_with("0o") && all_of(body.substr(2), is_oct)) base = 8;
  if (body.starts_with("0x") && all_of(body.substr(2), is_hex)) base = 16;
  if (base == 0) return false;
  unsigned __int128 value = 0;
  for (char c : body.substr(2)) {
    int d = is_dec(c) ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > std::numeric_limits<std::uint64_t>::max()) {  // too long to convert: keep as written
      decimal = std::string(v);
      return true;
    }
  }
  decimal = std::to_string(static_cast<std::uint64_t>(value));
  return true;
}

// A real of YAML's core schema.
bool parse_core_float(std::string_view v, double& out) {
  std::string_view body = v;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body == ".inf" || body == ".Inf" || body == ".INF") {
    out = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  if (v == ".nan" || v == ".NaN" || v == ".NAN") {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  // [0-9]* ( . [0-9]* )? ( [eE] [-+]? [0-9]+ )?, with at least one digit before the exponent.
  size_t i = 0, mantissa_digits = 0;
  while (i < body.size() && is_dec(body[i])) ++i, ++mantissa_digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && is_dec(body[i])) ++i, ++mantissa_digits;
  }
  if (mantissa_digits == 0) return false;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    if (i == body.size()) return false;
    while (i < body.size() && is_dec(body[i])) ++i;
  }
  if (i != body.size()) return false;
  double value = 0;
  auto r = std::from_chars(body.data(), body.data() + body.size(), value);
  if (r.ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  else if (r.ec != std::errc()) return false;
  out = negative ? -value : value;
  return true;
}

bool is_core_null(std::string_view v) { return v.empty() || v == "~" || v == "null" || v == "Null" || v == "NULL"; }
std::optional<bool> core_bool(std::string_view v) {
  if (v == "true" || v == "True" || v == "TRUE") return true;
  if (v == "false" || v == "False" || v == "FALSE") return false;
  return std::nullopt;
}

// The shortest decimal text that reads back as `v`, positional for exponents
// -4..15 and with ".0" on whole numbers ("3.0", "0.0001", "1e+16").
std::string real_text(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  size_t e = sci.find('e');
  int exp = std::stoi(sci.substr(e + 1));
  if (exp < -4 || exp >= 16) return sci;
  std::string sign = sci[0] == '-' ? "-" : "";
  std::string digits;
  for (char c : sci.substr(0, e))
    if (is_dec(c)) digits += c;
  if (exp < 0) return sign + "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  size_t point = static_cast<size_t>(exp) + 1;
  if (digits.size() <= point) return sign + digits + std::string(point - digits.size(), '0') + ".0";
  return sign + digits.substr(0, point) + "." + digits.substr(point);
}

enum class Kind { null, boolean, integer, real, string };
struct Scalar {
  Kind kind = Kind::null;
  bool boolean = false;
  std::string decimal;  // integers: exact decimal form
  double real = 0;
  std::string text;  // as written
};

// A scalar's text as UTF-8. The parser writes the escapes "\_" and "\N" of a
// double-quoted text as the lone bytes A0 and 85 instead of U+00A0 and U+0085.
// The script itself is checked to be UTF-8, so a byte that starts no valid
// sequence can only have come from one of those two escapes.
std::string scalar_text(const YAML::Node& n) {
  const std::string& raw = n.Scalar();
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size();) {
    const auto b = static_cast<unsigned char>(raw[i]);
    const size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    if (b >= 0x80 && (b < 0xC2 || b > 0xF4 || !raster::is_valid_utf8(std::string_view(raw).substr(i, len)))) {
      out += static_cast<char>(0xC0 | (b >> 6));  // the byte read as the code point U+00xx
      out += static_cast<char>(0x80 | (b & 0x3F));
      ++i;
      continue;
    }
    out.append(raw, i, len);
    i += len;
  }
  return out;
}

// Resolves a scalar node by its tag, or for a plain scalar by the core schema.
Scalar resolve(const Script& s, const YAML::Node& n) {
  Scalar out;
  if (n.IsNull()) return out;
  out.text = scalar_text(n);
  const std::string& tag = n.Tag();
  const std::string& v = out.text;
  std::string name = tag.starts_with(kStdTag) ? tag.substr(kStdTag.size()) : "";
  bool plain = tag == "?" || tag.empty();
  if (!plain && name != "null" && name != "bool" && name != "int" && name != "float") {
    out.kind = Kind::string;  // quoted, !!str, !!binary, !!timestamp
    return out;
  }
  if ((plain || name == "null") && is_core_null(v)) return out;
  if (plain || name == "bool") {
    if (auto b = core_bool(v)) {
      out.kind = Kind::boolean;
      out.boolean = *b;
      return out;
    }
  }
  if ((plain || name == "int" || name == "float") && parse_core_int(v, out.decimal)) {
    out.kind = name == "float" ? Kind::real : Kind::integer;
    out.real = std::strtod(out.decimal.c_str(), nullptr);
    return out;
  }
  if ((plain || name == "float") && parse_core_float(v, out.real)) {
    out.kind = Kind::real;
    return out;
  }
  if (!plain) s.fail_at(n.Mark(), "\"" + v + "\" is not a valid !!" + name + " value");
  out.kind = Kind::string;
  return out;
}

std::string flow_text(const YAML::Node& n) {
  YAML::Emitter e;
  e << YAML::Flow << n;
  return e.c_str();
}

ScriptValue value_of(const Script& s, const YAML::Node& n) {
  if (!n.IsScalar() && !n.IsNull()) return flow_text(n);
  Scalar sc = resolve(s, n);
  switch (sc.kind) {
    case Kind::null:
      return std::monostate{};
    case Kind::boolean:
      return sc.boolean;
    case Kind::integer: {
      std::int64_t i = 0;
      auto r = std::from_chars(sc.decimal.data(), sc.decimal.data() + sc.decimal.size(), i);
      if (r.ec == std::errc() && r.ptr == sc.decimal.data() + sc.decimal.size()) return i;
      return sc.real;  // beyond 64 bits: kept by value
    }
    case Kind::real:
      return sc.real;
    case Kind::string:
      break;
  }
  return sc.text;
}

// ---- pages ---------------------------------------------------------------------

std::string describe(const YAML::Node& n) {
  if (n.IsNull()) return "null";
  if (n.IsScalar()) return "\"" + n.Scalar() + "\"";
  return n.IsSequence() ? "a list" : "a mapping";
}

// "<<" as a plain key (or tagged !!merge) merges the mappings it names.
bool is_merge_key(const YAML::Node& k) {
  return k.IsScalar() && k.Scalar() == "<<" && (k.Tag() == "?" || k.Tag() == std::string(kStdTag) + "merge");
}

constexpr int kMaxMergeDepth = 64;

// The mappings already searched for a key: a mapping merged along two paths
// is searched once, so merges of merges cost no more than their nodes.
using Searched = std::unordered_set<int>;

std::optional<YAML::Node> field_in(const Script& s, const YAML::Node& map, const char* key, int depth,
                                   Searched& searched);

// The value of `key` in the mappings a merge key names: one mapping, or a
// list of them searched in order (the first that has the key wins).
std::optional<YAML::Node> merged_field(const Script& s, const YAML::Node& merged, const char* key, int depth,
                                       Searched& searched) {
  if (depth > kMaxMergeDepth) s.fail_at(merged.Mark(), "invalid YAML: merge keys nested too deeply");
  auto bad = [&] {
    s.fail_at(merged.Mark(), "a merge key (<<) must name a mapping or a list of mappings, not " + describe(merged));
  };
  if (merged.IsMap()) return field_in(s, merged, key, depth, searched);
  if (!merged.IsSequence()) bad();
  for (const YAML::Node& item : merged) {
    if (!item.IsMap()) bad();
    if (std::optional<YAML::Node> found = field_in(s, item, key, depth, searched)) return found;
  }
  return std::nullopt;
}

std::optional<YAML::Node> field_in(const Script& s, const YAML::Node& map, const char* key, int depth,
                                   Searched& searched) {
  if (!searched.insert(map.Mark().pos).second) return std::nullopt;
  std::optional<YAML::Node> found, merge;
  for (const auto& kv : map) {
    if (is_merge_key(kv.first)) {
      if (merge) s.fail_at(kv.first.Mark(), "the key << appears twice in one mapping");
      merge = kv.second;
      continue;
    }
    if (!kv.first.IsScalar() || kv.first.Scalar() != key) continue;
    if (found) s.fail_at(kv.first.Mark(), std::string("the key ") + key + " appears twice in one mapping");
    found = kv.second;
  }
  if (found || !merge) return found;
  return merged_field(s, *merge, key, depth + 1, searched);  // keys written in the mapping win
}

// The value of `key` in the mapping `map`, its own or merged into it, or
// nullopt when it has no such key. A key written twice is an error: the
// parser would keep the first value without a word, and the line written
// second would be lost.
std::optional<YAML::Node> field(const Script& s, const YAML::Node& map, const char* key) {
  Searched searched;
  return field_in(s, map, key, 0, searched);
}

// A page number from a string: optional blanks and sign around decimal digits
// (ASCII or full-width).
std::optional<std::int64_t> int_from_text(const std::string& text) {
  std::u32string cps = raster::utf8_decode(trim_unicode(text));
  size_t i = 0;
  bool negative = false;
  if (i < cps.size() && (cps[i] == U'+' || cps[i] == U'-')) negative = cps[i++] == U'-';
  if (i == cps.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < cps.size(); ++i) {
    char32_t c = cps[i];
    int d = c >= U'0' && c <= U'9' ? static_cast<int>(c - U'0')
            : c >= U'\uFF10' && c <= U'\uFF19' ? static_cast<int>(c - U'\uFF10') : -1;
    if (d < 0) return std::nullopt;
    if (value > (std::numeric_limits<std::int64_t>::max() - d) / 10) return std::numeric_limits<std::int64_t>::max();
    value = value * 10 + d;
  }
  return negative ? -value : value;
}

// Whether the page's `page` value equals `page_no`; fails when it is not a number.
bool page_matches(const Script& s, const YAML::Node& page, int page_no) {
  if (!page.IsMap()) s.fail_at(page.Mark(), "a page must be a mapping, not " + describe(page));
  const std::optional<YAML::Node> found = field(s, page, "page");
  if (!found) return false;
  const YAML::Node& number = *found;
  auto bad = [&] { s.fail_at(number.Mark(), "the page number " + describe(number) + " is not an integer"); };
  if (!number.IsScalar()) bad();
  Scalar sc = resolve(s, number);
  switch (sc.kind) {
    case Kind::integer:
      return sc.decimal == std::to_string(page_no);
    case Kind::real:
      if (!std::isfinite(sc.real)) bad();
      return std::trunc(sc.real) == page_no;
    case Kind::string:
      if (auto v = int_from_text(sc.text)) return *v == page_no;
      bad();
      break;
    default:
      bad();
  }
  return false;
}

// The elements of an optional list: absent or null gives none.
std::vector<YAML::Node> list_of(const Script& s, const YAML::Node& map, const char* key) {
  std::vector<YAML::Node> out;
  std::optional<YAML::Node> n = field(s, map, key);
  if (!n || n->IsNull()) return out;
  if (!n->IsSequence()) s.fail_at(n->Mark(), std::string(key) + " must be a list, not " + describe(*n));
  for (const YAML::Node& item : *n) out.push_back(item);
  return out;
}

// The pages of every mapping document: its `pages` list, or the document
// itself when it has a `page` key.
std::vector<YAML::Node> pages_of(const Script& s, const std::vector<YAML::Node>& documents) {
  std::vector<YAML::Node> pages;
  for (const YAML::Node& doc : documents) {
    if (!doc.IsMap()) continue;
    std::optional<YAML::Node> listed = field(s, doc, "pages");
    if (listed && listed->IsSequence()) {
      for (const YAML::Node& p : *listed) pages.push_back(p);
    } else if (field(s, doc, "page")) {
      pages.push_back(doc);
    }
  }
  return pages;
}

std::optional<std::vector<DialogueEntry>> page_lines(const Script& s, const std::vector<YAML::Node>& pages,
                                                     int page_no, bool keep_breaks) {
  for (const YAML::Node& page : pages) {
    if (!page_matches(s, page, page_no)) continue;
    std::vector<DialogueEntry> lines;
    for (const YAML::Node& panel : list_of(s, page, "panels")) {
      if (!panel.IsMap()) s.fail_at(panel.Mark(), "a panel must be a mapping, not " + describe(panel));
      std::optional<YAML::Node> id = field(s, panel, "panel_id");
      ScriptValue panel_id = id ? value_of(s, *id) : ScriptValue{};
      for (const YAML::Node& entry : list_of(s, panel, "dialogue")) {
        if (!entry.IsMap()) s.fail_at(entry.Mark(), "a dialogue entry must be a mapping, not " + describe(entry));
        std::optional<YAML::Node> t = field(s, entry, "text");
        std::string text;
        if (t && !t->IsNull()) {
          if (!t->IsScalar()) s.fail_at(t->Mark(), "text must be a string, not " + describe(*t));
          Scalar sc = resolve(s, *t);
          text = sc.kind == Kind::integer ? sc.decimal : sc.kind == Kind::real ? real_text(sc.real) : sc.text;
        }
        if (!keep_breaks) std::erase(text, '\n');
        text = trim_unicode(text);
        if (text.empty()) continue;

        DialogueEntry line;
        line.text = std::move(text);
        std::optional<YAML::Node> speaker = field(s, entry, "speaker");
        line.speaker = speaker ? value_of(s, *speaker) : ScriptValue(std::string());
        line.panel = panel_id;
        if (keep_breaks) {
          std::optional<YAML::Node> type = field(s, entry, "bubble_type");
          if (!type) {
            line.bubble_type = "Normal";
          } else if (!type->IsNull()) {
            ScriptValue v = value_of(s, *type);
            if (!std::holds_alternative<std::monostate>(v)) line.bubble_type = script_value_text(v);
          }
        }
        lines.push_back(std::move(line));
      }
    }
    return lines;
  }
  return std::nullopt;
}

std::optional<std::vector<DialogueEntry>> load_page(const std::string& yaml_path, int page_no, bool keep_breaks) {
  Script s = read_script(yaml_path);
  return page_lines(s, pages_of(s, parse_documents(s)), page_no, keep_breaks);
}

}  // namespace

struct PageScript::Parsed {
  Script script;
  std::vector<YAML::Node> pages;
};

PageScript::PageScript(const std::string& yaml_path) : parsed_(std::make_unique<Parsed>()) {
  parsed_->script = read_script(yaml_path);
  parsed_->pages = pages_of(parsed_->script, parse_documents(parsed_->script));
}

PageScript::~PageScript() = default;

std::optional<std::vector<DialogueEntry>> PageScript::texts(int page_no) const {
  std::lock_guard lock(mutex_);
  return page_lines(parsed_->script, parsed_->pages, page_no, false);
}

std::string script_value_text(const ScriptValue& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return real_text(d); }
    std::string operator()(const std::string& s) const { return s; }
  };
  return std::visit(Visitor{}, v);
}

std::optional<std::vector<DialogueEntry>> load_page_texts(const std::string& yaml_path, int page_no) {
  return load_page(yaml_path, page_no, false);
}

std::optional<std::vector<DialogueEntry>> load_page_dialogue(const std::string& yaml_path, int page_no) {
  return load_page(yaml_path, page_no, true);
}

}  // namespace typeset
