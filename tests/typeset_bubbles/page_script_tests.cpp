/*
 * Checks how YAML scripts made of pages, panels and dialogue entries are turned into the lines of
 * one requested page. Most tests write a script into a temporary directory through a small
 * fixture, load it by page number and compare either the entries or the text of the ScriptError.
 * Three outcomes are kept apart throughout: an empty optional when no page has the number, an
 * empty vector when the page has no lines, and an exception when the script can't be read. The
 * last tests compare a script object parsed once with loading from the file, and pin down how
 * single values are written as text.
 */
#include "typeset_bubbles/page_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "support/test_support.h"

using testing_support::TempDir;
using typeset::DialogueEntry;
using typeset::ScriptError;
using typeset::ScriptValue;

namespace {

// Owns a script file for the length of a test. tmp must stay declared before path, because members
// are initialized in declaration order and path is built from tmp.
struct Script {
  TempDir tmp;
  std::string path;
  explicit Script(const std::string& text) : path((tmp / "script.yaml").string()) {
    testing_support::write_text(path, text);
  }
  // This form keeps line breaks inside a text and fills in bubble_type. The texts form below joins
  // the broken lines and leaves bubble_type unset.
  std::optional<std::vector<DialogueEntry>> dialogue(int page) const { return typeset::load_page_dialogue(path, page); }
  std::optional<std::vector<DialogueEntry>> texts(int page) const { return typeset::load_page_texts(path, page); }
  // Reduces a page to its texts for short comparisons. The "<no page>" marker keeps a page that
  // wasn't found distinct from one without lines, which gives an empty list. A ScriptError isn't
  // caught here, so it fails the calling test.
  std::vector<std::string> lines(int page) const {
    std::vector<std::string> out;
    auto got = dialogue(page);
    if (!got) return {"<no page>"};
    for (const DialogueEntry& e : *got) out.push_back(e.text);
    return out;
  }
  // The error message of reading page `page`, or "" when it reads.
  std::string error(int page = 1) const {
    // The loaded page is thrown away, so a missing page also gives "". Any exception other than
    // ScriptError escapes and fails the test.
    try {
      dialogue(page);
    } catch (const ScriptError& e) {
      return e.what();
    }
    return "";
  }
};

using Lines = std::vector<std::string>;

}  // namespace

TEST(PageScript, PagesFromListsAndSingleDocuments) {
  // Four YAML documents in one stream: a mapping with a pages list, a bare list, a mapping without
  // a page key, and a mapping that is itself page 3. Finding page 3 means passing over the other
  // three without an error.
  Script s(
      "pages:\n"
      "  - page: 1\n"
      "    panels: [{panel_id: 1, dialogue: [{text: 一}]}]\n"
      "  - page: 2\n"
      "    panels: [{panel_id: 1, dialogue: [{text: 二}]}]\n"
      "page: 9\n"  // beside a pages list, not a page itself
      "---\n"
      "- page: 7\n"  // not a mapping: ignored
      "---\n"
      "title: no page key\n"
      "---\n"
      "page: 3\n"
      "panels:\n"
      "  - dialogue:\n"
      "      - text: 三\n"
      "      - text: 四\n"
      "  - dialogue:\n"
      "      - text: 五\n");
  EXPECT_EQ(s.lines(1), Lines{"一"});
  EXPECT_EQ(s.lines(2), Lines{"二"});
  // Lines of both panels come out as one list in script order. The extra parentheses keep the
  // macro from splitting its arguments at the commas inside the braces.
  EXPECT_EQ(s.lines(3), (Lines{"三", "四", "五"}));
  EXPECT_EQ(s.dialogue(9), std::nullopt);
  EXPECT_EQ(s.dialogue(7), std::nullopt);
  EXPECT_EQ(s.texts(4), std::nullopt);
}

TEST(PageScript, CodeFencesAreIgnored) {
  // The fence inside the script is indented by four spaces, less than the ten of the block text
  // above it. It must vanish like the unindented ones, neither joining the text nor being parsed
  // as YAML.
  const std::string text =
      "```yaml\n"
      "page: 1\n"
      "panels:\n"
      "  - dialogue:\n"
      "      - text: |\n"
      "          一行目\n"
      "          二行目\n"
      "    ```\n"
      "```\n";
  std::string windows = "\xEF\xBB\xBF";  // byte-order mark and CR LF line ends
  for (char c : text) windows += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& form : {text, windows}) {
    Script fenced(form);
    auto got = fenced.dialogue(1);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->size(), 1u);
    EXPECT_EQ((*got)[0].text, "一行目\n二行目");
  }

  // Line numbers in messages are those of the file, fences counted.
  Script broken("```yaml\npage: 1\n```\n\nnote: {a: 1}}\npanels: []\n");
  EXPECT_NE(broken.error().find("line 5,"), std::string::npos) << broken.error();
}

TEST(PageScript, FirstMatchingPageWins) {
  Script s(
      "pages:\n"
      "  - {page: 1, panels: [{dialogue: [{text: first}]}]}\n"
      "  - {page: 1, panels: [{dialogue: [{text: second}]}]}\n"
      "  - {page: null}\n"
      "  - {panels: []}\n");
  EXPECT_EQ(s.lines(1), Lines{"first"});
  // A page number that cannot be read fails only when it is met before the match.
  EXPECT_NE(s.error(2).find("page number null"), std::string::npos) << s.error(2);
}

TEST(PageScript, PageNumberForms) {
  struct Case {
    const char* value;
    int matches;  // 0: an error
  };
  // Plain numbers are cut toward zero, so 3.9 is page 3 and -0.5 is page 0. Quoted text must be a
  // whole number once trimmed: " 3 " and the full-width digit pass, '3.0' fails.
  const Case cases[] = {
      {"3", 3},         {"'3'", 3},      {"\" 3 \"", 3}, {"\"３\"", 3}, {"003", 3},     {"+3", 3},
      {"3.9", 3},       {"-0.5", 0},     {"0x10", 16},    {"!!str 4", 4}, {"!!int '5'", 5}, {"-2", -2},
      {"~", 0},         {"abc", 0},      {"'3.0'", 0},    {"[3]", 0},     {"{a: 1}", 0},  {"true", 0},
      {".inf", 0},      {"''", 0},
  };
  for (const Case& c : cases) {
    Script s(std::string("page: ") + c.value + "\npanels: [{dialogue: [{text: x}]}]\n");
    // -0.5 reads as page 0, the same value that marks an error in the table, so it has to be
    // picked out by its spelling.
    if (c.matches != 0 || std::string(c.value) == "-0.5") {
      EXPECT_EQ(s.lines(c.matches), Lines{"x"}) << c.value;
      // Asking for the next number shows that the page was matched by value and not accepted for
      // whatever number was requested.
      EXPECT_EQ(s.dialogue(c.matches + 1), std::nullopt) << c.value;
    } else {
      std::string e = s.error(1);
      EXPECT_TRUE(e.starts_with(s.path + ": ")) << c.value << " -> " << e;
      EXPECT_NE(e.find("is not an integer"), std::string::npos) << c.value << " -> " << e;
    }
  }
}

TEST(PageScript, TextForms) {
  struct Case {
    const char* value;
    const char* text;
  };
  // Unquoted scalars are resolved to a value first and then written back, so 007 becomes 7 and 1e3
  // becomes 1000.0, while quotes or !!str keep the spelling. The 30-digit integer is beyond 64
  // bits and must still keep all its digits.
  const Case cases[] = {
      {"42", "42"},      {"007", "7"},          {"-0", "0"},         {"3.50", "3.5"},  {"2.0", "2.0"},
      {"0x1F", "31"},    {"1e3", "1000.0"},     {"1.0e+20", "1e+20"}, {"0.00001", "1e-05"},
      {"'007'", "007"},  {"yes", "yes"},        {"true", "true"},    {"!!str 1.50", "1.50"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"\"*強調* です\"", "*強調* です"},
  };
  for (const Case& c : cases) {
    Script s(std::string("page: 1\npanels: [{dialogue: [{text: ") + c.value + "}]}]\n");
    EXPECT_EQ(s.lines(1), Lines{c.text}) << c.value;
  }
}

TEST(PageScript, LinesAreTrimmedAndEmptyOnesSkipped) {
  // Page 1 has six entries and only two yield lines: the missing, null, empty and all-blank texts
  // are dropped. The ideographic space U+3000 counts as blank, both alone and around a text.
  Script s(
      "page: 1\n"
      "panels:\n"
      "  - panel_id: 1\n"
      "    dialogue:\n"
      "      - speaker: nobody\n"
      "      - text: null\n"
      "      - text: ''\n"
      "      - text: \"\\u3000 \\u3000\\t\"\n"
      "      - text: \"  もう…\\nいいよ\\n\"\n"
      "      - text: \"\\u3000全角で囲む\\u3000\"\n"
      "  - panel_id: 2\n"
      "    dialogue: null\n"
      "  - panel_id: 3\n"
      "---\n"
      "page: 2\n"
      "panels: null\n"
      "---\n"
      "page: 3\n");
  auto texts = s.texts(1);
  auto dialogue = s.dialogue(1);
  ASSERT_TRUE(texts && dialogue);
  ASSERT_EQ(texts->size(), 2u);
  EXPECT_EQ((*texts)[0].text, "もう…いいよ");
  EXPECT_EQ((*dialogue)[0].text, "もう…\nいいよ");
  EXPECT_EQ((*texts)[1].text, "全角で囲む");
  for (int page : {2, 3}) {
    // Null panels and an absent panels key both mean a page that exists but has no lines, so the
    // result is an empty vector and not nullopt.
    EXPECT_EQ(s.texts(page), std::vector<DialogueEntry>{}) << page;
    EXPECT_EQ(s.dialogue(page), std::vector<DialogueEntry>{}) << page;
  }
}

TEST(PageScript, EntryFields) {
  Script s(
      "page: 1\n"
      "panels:\n"
      "  - panel_id: 3\n"
      "    dialogue:\n"
      "      - {text: a, speaker: ミカ, bubble_type: Thought, extra: ignored}\n"
      "      - {text: b, bubble_type: null}\n"
      "  - panel_id: '3'\n"
      "    dialogue: [{text: c, speaker: [x, y]}]\n"
      "  - dialogue: [{text: d, speaker: 7, bubble_type: 1}]\n"
      "  - panel_id: 2.5\n"
      "    dialogue: [{text: e, speaker: null}]\n");
  auto got = s.dialogue(1);
  ASSERT_TRUE(got);
  // The fields are text, speaker, panel_id and bubble_type. Absent and null differ: a missing
  // speaker is an empty string but a null one is monostate, and a missing bubble_type is "Normal"
  // but a null one is unset. Panel ids keep their YAML type, so 3 and '3' compare unequal, while a
  // list used as speaker is turned into its display text.
  const std::vector<DialogueEntry> expected = {
      {"a", std::string("ミカ"), std::int64_t{3}, "Thought"},
      {"b", std::string(), std::int64_t{3}, std::nullopt},
      {"c", std::string("[x, y]"), std::string("3"), "Normal"},
      {"d", std::int64_t{7}, std::monostate{}, "1"},
      {"e", std::monostate{}, 2.5, "Normal"},
  };
  EXPECT_EQ(*got, expected);
  auto texts = s.texts(1);
  ASSERT_TRUE(texts);
  ASSERT_EQ(texts->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    // The texts form must agree in every other field, but it leaves the type unset even where the
    // dialogue form fills in "Normal".
    DialogueEntry without_type = expected[i];
    without_type.bubble_type.reset();
    EXPECT_EQ((*texts)[i], without_type) << i;
  }
}

TEST(PageScript, UnreadableScriptsFailNamingFileAndReason) {
  struct Case {
    std::string text;
    const char* reason;
  };
  // Asking for page 1 must fail even when the fault lies outside the dialogue, as with the !Custom
  // note. The invalid UTF-8 case cuts a three-byte character after its second byte.
  const Case cases[] = {
      {"page: 1\npanels: !!python/object:os.system {}\n", "!!python/object:os.system"},
      {"page: 2\n---\npage: 1\nnote: !Custom 3\n", "!Custom"},
      {"page: 1\npanels: [{dialogue: [{text: \"\xE3\x81\"}]}]\n", "not valid UTF-8 text (line 2)"},
      {"page: 1\npanels: [\n", "invalid YAML"},
      {"page: 1\n  bad: indent\n", "invalid YAML"},
      // The parser would start empty documents at the comma for ever.
      {",\n", "line 1, column 1: invalid YAML: unexpected ','"},
      {"- page: 1\n,\n", "line 2, column 1: invalid YAML: unexpected ','"},
      {"page: 1\n---\n  ,\n", "line 3, column 3: invalid YAML: unexpected ','"},
      {"pages: [5]\n", "a page must be a mapping"},
      {"page: 1\npanels: [3]\n", "a panel must be a mapping"},
      {"page: 1\npanels: {a: 1}\n", "panels must be a list"},
      {"page: 1\npanels: [{dialogue: text}]\n", "dialogue must be a list"},
      {"page: 1\npanels: [{dialogue: [just text]}]\n", "a dialogue entry must be a mapping"},
      {"page: 1\npanels: [{dialogue: [{text: [a, b]}]}]\n", "text must be a string"},
      {"page: 1\npanels: [{dialogue: [{text: !!int abc}]}]\n", "is not a valid !!int value"},
      // The second line would be dropped without a word.
      {"page: 1\npanels:\n  - dialogue:\n      - text: 一行目\n        text: 二行目\n",
       "line 5, column 9: the key text appears twice in one mapping"},
      {"page: 1\n\"page\": 2\n", "line 2, column 1: the key page appears twice"},
  };
  for (const Case& c : cases) {
    Script s(c.text);
    std::string e = s.error(1);
    EXPECT_TRUE(e.starts_with(s.path + ": ")) << c.text << " -> " << e;
    EXPECT_NE(e.find(c.reason), std::string::npos) << c.text << " -> " << e;
  }
  // A message is one line, whatever the script or the parser quotes from it.
  static constexpr char kNul[] = "page: 1\0\npanels: []\n";
  // The length is passed explicitly because a plain C string would end at the embedded NUL; the
  // minus one drops the array's own terminator. "page: 1" fills seven columns, so the NUL is
  // reported at column 8.
  const Case one_line[] = {
      {std::string(kNul, sizeof kNul - 1), "line 1, column 8: invalid YAML: the character U+0000 is not allowed"},
      {"page: \"3\\n\\x01\\u0085\"\n", "page number \"3\\n\\x01\\u0085\" is not"},
      {"page: 1\npanels: " + std::string(3000, '[') + std::string(3000, ']') + "\n", "nested too deeply"},
  };
  for (const Case& c : one_line) {
    Script s(c.text);
    std::string e = s.error(1);
    EXPECT_TRUE(e.starts_with(s.path + ": ")) << e;
    EXPECT_NE(e.find(c.reason), std::string::npos) << e;
    // Where char is signed, the bytes of UTF-8 text are negative, so the lower bound keeps them
    // from being counted as control characters.
    EXPECT_TRUE(std::none_of(e.begin(), e.end(), [](char ch) { return ch >= 0 && ch < 0x20; })) << e;
  }

  TempDir tmp;
  std::string missing = (tmp / "missing.yaml").string();
  // FAIL returns from the test, so the handler below is reached only when the loader throws for
  // the missing file.
  try {
    typeset::load_page_texts(missing, 1);
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with(missing)) << e.what();
  }
}

// Where the YAML parser underneath reads a script differently from YAML itself.
TEST(PageScript, ReadAsYamlReadsIt) {
  struct Case {
    std::string script;
    Lines lines;
  };
  // In the merge case five entries give four lines: the one with the quoted "<<" has no text of
  // its own and is skipped. In the last case the page itself gets its panels through a merge.
  const Case cases[] = {
      // "\_" and "\N" are U+00A0 and U+0085, white space that trimming removes.
      {"page: 1\npanels: [{dialogue: [{text: \"あ\\_い\\Nう\"}]}]\n", {"あ\u00A0い\u0085う"}},
      {"page: 1\npanels: [{dialogue: [{text: \"\\_\\N 本\\_\\N\"}]}]\n", {"本"}},
      {"page: 1\npanels: [{dialogue: [{text: \"ぁ\\_\\xA0\\u00A0\"}]}]\n", {"ぁ"}},
      // A lone CR ends a line as LF does, in the structure and inside quotes.
      {"page: 1\rpanels:\r  - dialogue:\r      - text: 一\r      - text: \"二\rつ\"\r", {"一", "二 つ"}},
      {"page: 1\r\npanels:\r\n  - dialogue: [{text: 三}]\r\n", {"三"}},
      // Merge keys: the mapping's own keys win, then the merged ones in order.
      {"base: &b {text: 挨拶, speaker: ミカ}\n"
       "other: &o {text: 別, bubble_type: Thought}\n"
       "page: 1\n"
       "panels:\n"
       "  - dialogue:\n"
       "      - <<: *b\n"
       "      - {<<: *b, text: 上書き}\n"
       "      - {<<: [*o, *b]}\n"
       "      - {<<: {<<: *b}}\n"
       "      - {\"<<\": *b}\n",  // quoted, an ordinary key
       {"挨拶", "上書き", "別", "挨拶"}},
      {"p: &p\n  panels: [{dialogue: [{text: 頁から}]}]\npage: 1\n<<: *p\n", {"頁から"}},
  };
  for (const Case& c : cases) {
    Script s(c.script);
    EXPECT_EQ(s.lines(1), c.lines) << c.script << " -> " << s.error(1);
  }
  // Merging works key by key: the entry's own text replaces x, while speaker and bubble_type still
  // come from the merged mapping.
  Script merged("b: &b {speaker: ミカ, bubble_type: Thought, text: x}\npage: 1\npanels: [{dialogue: [{<<: *b, text: y}]}]\n");
  auto got = merged.dialogue(1);
  ASSERT_TRUE(got && got->size() == 1);
  EXPECT_EQ((*got)[0], (DialogueEntry{"y", std::string("ミカ"), std::monostate{}, "Thought"}));
}

TEST(PageScript, MergeAndAliasErrors) {
  // Aliases of aliases: tiny to write, billions of nodes expanded.
  std::string bomb = "a0: &a0 [\"" + std::string(64, 'x') + "\"]\n";
  // Each level lists the previous one ten times, so a1 stands for 10 copies of a0 and a12 for
  // 10^12, from a script of only a few hundred characters.
  for (int i = 1; i <= 12; ++i) {
    bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
    for (int k = 0; k < 10; ++k) bomb += std::string(k ? ", " : "") + "*a" + std::to_string(i - 1);
    bomb += "]\n";
  }
  bomb += "page: 1\npanels: [{dialogue: [{text: ok, speaker: *a12}]}]\n";
  struct Case {
    std::string script;
    const char* reason;
  };
  const Case cases[] = {
      {bomb, "invalid YAML: its aliases expand to more than the script could need"},
      {"page: 1\npanels: [{dialogue: [{<<: 3, text: a}]}]\n", "a merge key (<<) must name a mapping or a list of mappings, not \"3\""},
      {"page: 1\npanels: [{dialogue: [{<<: [{x: 1}, 2]}]}]\n", "must name a mapping or a list of mappings"},
      {"b: &b {}\npage: 1\npanels: [{dialogue: [{<<: *b, <<: *b}]}]\n", "the key << appears twice"},
      {"b: &b {text: 1, text: 2}\npage: 1\npanels: [{dialogue: [{<<: *b}]}]\n", "the key text appears twice"},
  };
  for (const Case& c : cases) {
    Script s(c.script);
    const auto start = std::chrono::steady_clock::now();
    std::string e = s.error(1);
    EXPECT_NE(e.find(c.reason), std::string::npos) << c.script.substr(0, 80) << " -> " << e;
    // The time is checked after the call returns, so this catches slow expansion, while an endless
    // loop would hang the test.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  }
  // A merge that names its own mapping ends, and a mapping merged along many
  // paths is searched once: the missing bubble_type is looked for in 19
  // mappings, not along a quarter of a million paths.
  std::string diamond = "m0: &m0 {speaker: s}\n";
  // Every level merges the one below twice, so the paths down to m0 double each time: 2 from m1, 4
  // from m2 and 2^18 = 262144 from m18.
  for (int i = 1; i <= 18; ++i)
    diamond += "m" + std::to_string(i) + ": &m" + std::to_string(i) + " {<<: [*m" + std::to_string(i - 1) + ", *m" +
               std::to_string(i - 1) + "]}\n";
  diamond += "page: 1\npanels: [{dialogue: [{<<: *m18, text: 菱}]}, {dialogue: &self [{<<: *self, text: 自}]}]\n";
  Script d(diamond);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(d.lines(1), (Lines{"菱", "自"})) << d.error(1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A script parsed once answers every page as reading the file for that page does.
TEST(PageScript, ParsedOnceAnswersAsReadingEachTime) {
  const std::string text =
      "pages:\n"
      "  - page: 1\n"
      "    panels: [{panel_id: 1, dialogue: [{text: \"一\\nつ\", speaker: ミカ}]}, {dialogue: [{text: 二}]}]\n"
      "  - page: 2\n"
      "    panels: []\n"
      "  - page: 3\n"
      "    panels: [5]\n"
      "---\n"
      "page: 4\n"
      "panels: [{dialogue: [{text: 四}]}]\n";
  Script s(text);
  const typeset::PageScript parsed(s.path);
  testing_support::write_text(s.path, "page: 1\npanels: [{dialogue: [{text: changed}]}]\n");  // read once
  Script original(text);
  // The pages cover a found page, an empty one, one from the second document and one that doesn't
  // exist. The second Script has its own directory, so its file still holds the unchanged text.
  for (int page : {1, 2, 4, 5}) EXPECT_EQ(parsed.texts(page), original.texts(page)) << page;
  EXPECT_EQ(parsed.texts(1)->at(0).text, "一つ");
  // Parsing the whole script succeeded earlier, so a malformed panel is reported only when its
  // page is asked for. Text that isn't valid YAML already fails in the constructor, as checked
  // below.
  EXPECT_THROW(parsed.texts(3), ScriptError);  // a panel that is not a mapping, as when read for page 3
  EXPECT_THROW(original.texts(3), ScriptError);
  Script broken("page: 1\npanels: [\n");
  EXPECT_THROW(typeset::PageScript{broken.path}, ScriptError);
}

// A whole double keeps its ".0" so that it can be told from an integer, and large values switch to
// exponent form. Strings are written without quotes, and an empty value gives empty text.
TEST(PageScript, ValueDisplayText) {
  EXPECT_EQ(typeset::script_value_text(ScriptValue{}), "");
  EXPECT_EQ(typeset::script_value_text(true), "true");
  EXPECT_EQ(typeset::script_value_text(std::int64_t{-12}), "-12");
  EXPECT_EQ(typeset::script_value_text(3.0), "3.0");
  EXPECT_EQ(typeset::script_value_text(0.1), "0.1");
  EXPECT_EQ(typeset::script_value_text(1e16), "1e+16");
  EXPECT_EQ(typeset::script_value_text(std::string("3")), "3");
}
