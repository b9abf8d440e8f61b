// Reading one page's dialogue lines from the page script (script.yaml).
//
// The script is a UTF-8 stream of YAML documents. Lines that open or close a
// Markdown code fence (``` after optional white space) are dropped first. Pages
// come from each mapping document's `pages` list, or from a mapping document
// with a `page` key; the first page whose number matches wins. Plain scalars
// resolve as in YAML 1.2's core schema (so `007` is the integer 7 and `yes` is
// a string); standard `!!` tags are honoured and any other tag is an error.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace typeset {

// The script could not be read: unreadable file, invalid UTF-8 or YAML, a tag
// naming an application type, or a page, panel or entry of the wrong kind.
// what() is "{path}: {reason}".
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value passed on as the script wrote it: null (monostate), a boolean, an
// integer, a real or a string. A list or mapping, which the script should not
// hold there, comes as its YAML text in flow style.
using ScriptValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// Display form: "" for null, "true"/"false", integers in decimal, reals in the
// shortest form that reads back exactly (always with a '.' or exponent, e.g.
// "3.0", "1e+16"), strings unchanged.
std::string script_value_text(const ScriptValue& v);

// One dialogue line.
struct DialogueEntry {
  std::string text;                        // trimmed, never empty
  ScriptValue speaker = std::string();     // "" when the entry has none
  ScriptValue panel;                       // the panel's panel_id; null when absent
  // load_page_dialogue: the entry's bubble_type, "Normal" when absent and
  // nullopt when written as null. Always nullopt from load_page_texts.
  std::optional<std::string> bubble_type;
  bool operator==(const DialogueEntry&) const = default;
};

// The lines of page `page_no` in reading order (panels, then entries), with
// every line feed removed from each text. An empty list when the page exists
// but has no line; nullopt when the script has no such page. Throws
// ScriptError. Reads the whole file on every call.
std::optional<std::vector<DialogueEntry>> load_page_texts(const std::string& yaml_path, int page_no);

// The same lines with their line feeds kept (forced column breaks) and
// `bubble_type` filled in.
std::optional<std::vector<DialogueEntry>> load_page_dialogue(const std::string& yaml_path, int page_no);

// A script read and parsed once, for a command that looks up many pages: a
// folder of hundreds of pages would otherwise parse the whole script once a
// page. Pages are looked up exactly as load_page_texts does, from any thread.
class PageScript {
 public:
  // Throws ScriptError for a script that cannot be read or parsed.
  explicit PageScript(const std::string& yaml_path);
  ~PageScript();
  PageScript(const PageScript&) = delete;
  PageScript& operator=(const PageScript&) = delete;

  // load_page_texts(yaml_path, page_no) of the script as it was read. Throws
  // ScriptError for a page, panel or entry of the wrong kind.
  std::optional<std::vector<DialogueEntry>> texts(int page_no) const;

 private:
  struct Parsed;
  std::unique_ptr<Parsed> parsed_;
  mutable std::mutex mutex_;  // the parser's nodes are not safe to read from two threads at once
};

}  // namespace typeset
