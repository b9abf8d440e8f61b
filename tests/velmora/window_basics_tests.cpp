// Command line, settings file, numeric fields, colours and platform tables.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "velmora/model/command_line.h"
#include "velmora/model/number_entry.h"
#include "velmora/model/settings.h"
#include "velmora/model/window_look.h"
#include "window_fixture.h"

using namespace velmora_test;
using testing::HasSubstr;
using testing_support::TempDir;
using testing_support::read_text;
using testing_support::write_text;

namespace {

// Checks the parts around the window: command line, settings file, number fields, first control
// values and the tables that differ by platform. Plain tests call the functions directly. Those on
// WindowTest call open() first, which builds the model over fakes and runs its start, so the
// controls already hold their first values. parse puts a program name in front of the arguments,
// as main would receive them.
velmora::CommandLineResult parse(std::vector<const char*> args) {
  args.insert(args.begin(), "velmora");
  return velmora::parse_command_line(static_cast<int>(args.size()), args.data());
}

TEST(CommandLine, ReadsTheThreeOptions) {
  auto r = parse({"-d", "/pages", "--yaml", "s.yaml", "--repair-list", "r.json"});
  // A usable command line gives -1, which keeps it apart from the 0 of help and the 2 of a
  // mistake.
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.options.dir, "/pages");
  EXPECT_EQ(r.options.yaml, "s.yaml");
  EXPECT_EQ(r.options.repair_list, "r.json");
  auto l = parse({"--dir", "/a", "-y", "b"});
  EXPECT_EQ(l.options.dir, "/a");
  EXPECT_EQ(l.options.yaml, "b");
  // Repeating an option is no mistake: the later value wins, and "--dir=" counts as the same
  // option as "-d".
  auto twice = parse({"-d", "/first", "--dir=/second"});
  EXPECT_EQ(twice.exit_code, -1);
  EXPECT_EQ(twice.options.dir, "/second");
}

TEST(CommandLine, HelpEndsWithZeroAndMistakesWithTwo) {
  auto h = parse({"--help"});
  EXPECT_EQ(h.exit_code, 0);
  EXPECT_THAT(h.message, HasSubstr("Orinaka（誤字を直す／フキダシを置く）"));
  EXPECT_THAT(h.message, HasSubstr("ページ画像（.jpg/.png）が入っているフォルダ"));
  EXPECT_THAT(h.message, HasSubstr("repair_list.json（省略時は --dir から探す）"));
  // The three mistakes are an unknown option, an option without its value and a word that belongs
  // to no option.
  for (auto args : {std::vector<const char*>{"--bogus"}, {"--dir"}, {"stray"}}) {
    auto r = parse(args);
    EXPECT_EQ(r.exit_code, 2) << args[0];
    EXPECT_FALSE(r.message.empty());
  }
}

TEST(Settings, WritesOneSpaceIndentUnescapedWithoutFinalLineEnd) {
  TempDir home;
  std::string path = (home / "Sorafune" / "velmora_settings.json").string();
  // The Sorafune folder doesn't exist yet, so saving has to create it.
  velmora::save_settings(path, {{"last_folder", "/漫画/第1話"}});
  EXPECT_EQ(read_text(path), "{\n \"last_folder\": \"/漫画/第1話\"\n}");
  EXPECT_EQ(velmora::load_settings(path).at("last_folder"), "/漫画/第1話");
}

TEST(Settings, AnythingUnusableReadsAsEmptyAndWriteFailuresAreSilent) {
  TempDir home;
  for (const char* text : {"", "[1,2]", "{oops", "\"x\""}) {
    write_text(home / "s.json", text);
    EXPECT_TRUE(velmora::load_settings((home / "s.json").string()).empty()) << text;
  }
  EXPECT_TRUE(velmora::load_settings((home / "none.json").string()).empty());
  write_text(home / "file", "x");  // a file where the folder should be
  // Nothing is asserted here: the test passes if the call returns without throwing.
  velmora::save_settings((home / "file" / "Sorafune" / "s.json").string(), {{"a", 1}});
}

TEST(Settings, DefaultPathFollowsAppdataElseHome) {
  if (velmora::IS_MAC) GTEST_SKIP() << "macOS keeps it under Application Support";
  // The environment belongs to the whole process, so the old values are put back at the end. They
  // are copied into strings because setenv may invalidate the pointer that getenv gave.
  std::string old_appdata = std::getenv("APPDATA") ? std::getenv("APPDATA") : "";
  setenv("APPDATA", "/appdata", 1);
  EXPECT_EQ(velmora::default_settings_path(), "/appdata/Sorafune/velmora_settings.json");
  unsetenv("APPDATA");
  std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(velmora::default_settings_path(), "/home/someone/Sorafune/velmora_settings.json");
  // Without HOME the account's home folder serves, never the working folder.
  unsetenv("HOME");
  EXPECT_THAT(velmora::default_settings_path(), testing::StartsWith("/"));
  if (!home.empty()) setenv("HOME", home.c_str(), 1);
  if (!old_appdata.empty()) setenv("APPDATA", old_appdata.c_str(), 1);
}

TEST(NumberText, ReadsDecimalNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<double> value;
  };
  // Spaces around a number are accepted but not inside it, and "010" is ten, not octal. "0x10" and
  // "inf" must be refused although strtod would read them.
  for (const Case& c : {Case{"7", 7.0}, Case{" -0.5 ", -0.5}, Case{".5", 0.5}, Case{"7.", 7.0}, Case{"1e2", 100.0},
                        Case{"+3", 3.0}, Case{"010", 10.0}, Case{"", std::nullopt}, Case{"-", std::nullopt},
                        Case{".", std::nullopt}, Case{"abc", std::nullopt}, Case{"0x10", std::nullopt},
                        Case{"inf", std::nullopt}, Case{"1e", std::nullopt}, Case{"3 4", std::nullopt}})
    EXPECT_EQ(velmora::parse_number_text(c.text), c.value) << '"' << c.text << '"';
}

TEST_F(WindowTest, NumericFieldsFallBackToTheirLastGoodValue) {
  open();
  // The shape panel's first state cached the oval's adjustment as its last good value.
  w->set_control("var_adj", "");
  // The cached 2.6 comes back as it stands, although this call's upper limit is 0.5.
  EXPECT_EQ(w->_numv("var_adj", "adj", 0.28, 0.0, 0.5), 2.6);
  w->set_control("var_count", "");
  EXPECT_EQ(w->_numv("var_count", "count", 5, 0, 40, true), 5);  // nothing cached: the default
  // Handing out the default must not fill the cache, which holds values read from the field.
  EXPECT_FALSE(w->_numcache.count("count"));
  w->set_control("var_lw", "99");
  // 99 is cut to the limit of 12, and it is the 12 that gets cached, so the unreadable "-" below
  // gives 12 again.
  EXPECT_EQ(w->_numv("var_lw", "lw", 3, 1, 12, true), 12);
  EXPECT_EQ(w->_numcache.at("lw"), 12);
  w->set_control("var_lw", "-");
  EXPECT_EQ(w->_numv("var_lw", "lw", 3, 1, 12, true), 12);
  w->set_control("var_lw", "7.9");  // a whole-number field cuts the fraction
  EXPECT_EQ(w->_numv("var_lw", "lw", 3, 1, 12, true), 7);
  w->set_control("var_adj", "0.125");
  EXPECT_EQ(w->_numv("var_adj", "adj", 0.28, 0.0, 0.5), 0.125);
  w->set_control("var_adj", "2.5");  // as_int rounds halves to even
  EXPECT_EQ(w->_numv("var_adj", "adj", 0.28, 0.0, 4.0, true), 2);
  // _safe_get returns the number as typed, fraction included, and its second argument only when
  // the text is no number.
  EXPECT_EQ(w->_safe_get("var_adj", 9), 2.5);
  w->set_control("var_adj", "x");
  EXPECT_EQ(w->_safe_get("var_adj", 9), 9);
}

TEST_F(WindowTest, ControlsStartWithTheirFirstValues) {
  open();
  EXPECT_TRUE(w->ticked("var_only_flagged"));
  EXPECT_EQ(w->control("var_shape"), "oval");
  EXPECT_EQ(w->control("var_lw"), "2");
  EXPECT_EQ(w->control("var_tailw"), "26");
  EXPECT_EQ(w->control("var_size"), "20");
  EXPECT_EQ(w->control("var_mode"), "fix");
  EXPECT_DOUBLE_EQ(w->bubble.tscale_mem.at("thought"), 1.05);
  EXPECT_EQ(w->bubble.shape_mem.size(), 5u);
  w->put_control("var_bold", "1");
  // The new value has to reach the view as well as the model.
  EXPECT_EQ(view.vars["var_bold"], "1");
  EXPECT_TRUE(w->ticked("var_bold"));
}

TEST(Look, ColoursFontsAndKeysByPlatform) {
  // Each part takes two hex digits: 255 is ff, 0 is 00 and 16 is 10.
  EXPECT_EQ(velmora::Orinaka::_hex({255, 0, 16}), "#ff0010");
  EXPECT_STREQ(velmora::btn_style("warn").hl, "#fcd34d");
  EXPECT_STREQ(velmora::window_fonts(true).font_title.family, "Hiragino Sans");
  EXPECT_STREQ(velmora::window_fonts(false).font_title.family, "Yu Gothic UI");
  EXPECT_EQ(velmora::window_fonts(false).font_small.size, 8);
  EXPECT_THAT(velmora::undo_key_sequences(true), testing::ElementsAre(testing::StrEq("<Command-z>")));
  // Tk key names tell "Z" from "z", so redo with Shift is listed in both forms.
  EXPECT_THAT(velmora::redo_key_sequences(false),
              testing::ElementsAre(testing::StrEq("<Control-y>"), testing::StrEq("<Control-Shift-Z>"),
                                   testing::StrEq("<Control-Shift-z>")));
}

}  // namespace
