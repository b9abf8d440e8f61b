// The batch command run as a program: exit codes, exact messages, output
// files, bad input, and --jobs giving the same bytes as one page at a time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "raster/codecs.h"
#include "support/test_support.h"
#include "typeset_bubbles/batch_options.h"
#include "typeset_bubbles/magenta_page.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::StartsWith;
using testing_support::kIpaexGothic;
using testing_support::kNotoSansCjk;
using testing_support::read_text;
using testing_support::TempDir;
using testing_support::write_text;

using Result = testing_support::RunResult;
using testing_support::shell_quote;

// Has ♔ and 🐱, which IPAex Gothic lacks.
const char* const kSymbola = "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf";

// Replaces from left to right and resumes after the inserted text, so a replacement that contains
// the search text is not replaced again. The search text must not be empty, because it would match
// at every position and the loop would not end.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
  return s;
}

// Gives each test its own temporary folder with a pages subfolder and a three-page script. Tests
// draw pages into the subfolder, run the program with the temporary folder as its working
// directory, and then examine the exit status, both streams and the files left behind.
class BatchCli : public ::testing::Test {
 protected:
  // Has to stay the first member: the two paths below are initialised from it, and members are
  // initialised in order of declaration.
  TempDir tmp;
  fs::path dir = tmp / "pages";
  fs::path yaml = tmp / "script.yaml";

  void SetUp() override {
    fs::create_directory(dir);
    // Pages 1, 2 and 3 hold two, three and two lines. Tests pair them with two or three bubbles to
    // get matching or differing counts. The first line of page 3 is longer than the report shows,
    // and its panel has no panel_id.
    write_text(yaml, R"(pages:
  - page: 1
    panels:
      - panel_id: 1
        dialogue:
          - text: こんにちは
          - text: いい天気だね
  - page: 2
    panels:
      - panel_id: 1
        dialogue:
          - text: 一つ目
          - text: 二つ目
          - text: 三つ目
  - page: 3
    panels:
      - dialogue:
          - text: "この一行はとても長くて二十二文字を超えるので、途中で切られます"
          - text: はい
)");
  }

  // Relative arguments such as pages/P003.jpg resolve against the temporary folder, which also
  // keeps its random name out of the reported paths.
  Result run(const std::vector<std::string>& args) { return testing_support::run_program(TYPESET_BUBBLES_EXE, args, tmp.path()); }

  // Runs with the test font and the script.
  Result letter(std::vector<std::string> args) {
    // These come after the caller's arguments, and a repeated option keeps its last value. A test
    // that needs another font or script must therefore call run directly.
    args.insert(args.end(), {"--font", kIpaexGothic, "-y", yaml.string()});
    return run(args);
  }

  // The bytes are JPEG whatever the name says, so the name should end in .jpg. The page is 420 x
  // 300, a size that later checks rely on.
  void page(const std::string& name, const std::vector<magenta_page::Ellipse>& bubbles) {
    raster::write_jpeg((dir / name).string(), magenta_page::make_page(420, 300, bubbles), 95);
  }
};

// Both lists run from right to left and then downwards, the reading order of a Japanese page.
const std::vector<magenta_page::Ellipse> kTwo = {{310, 150, 80, 90}, {110, 150, 80, 90}};
const std::vector<magenta_page::Ellipse> kThree = {{340, 90, 60, 60}, {200, 90, 60, 60}, {200, 230, 60, 50}};

TEST_F(BatchCli, HelpAndUsageErrors) {
  // Called without a script or font: help has to work before any required option is checked.
  Result help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, StartsWith("空フキダシに日本語を縦書きで流し込む（写植）\n"));
  for (const char* text : {"写植モードで生成した画像 1枚", "画像フォルダ（P001.jpg 等をまとめて処理）",
                           "セリフの入った script.yaml", "--image のときのページ番号（省略時はファイル名から推測）",
                           "出力パス（省略時は <元名>_typeset.jpg）", "使用するフォントファイル",
                           "検出枠を可視化した画像も出す", "--outline-width INT", "文字の縁取りの太さ",
                           "--outline-color RRGGBB", "縁取りの色", "--row-pitch FLOAT", "字送り",
                           "--col-pitch FLOAT", "行送り", "--fallback-font PATH[:INDEX]", "代替書体",
                           "--glyph-forms", "縦組みの字形", "--punct", "括弧・句読点を半角に", "--layers",
                           "レイヤー付きのファイル"})
    EXPECT_THAT(help.out, HasSubstr(text));
  EXPECT_EQ(run({"-h"}).status, 0);
  // Each list holds one usage error: a missing script, a missing or malformed value, a value out
  // of range, an unknown flag or a stray word. Ranges are probed just outside their limits, such
  // as 0 and 257 for the jobs or 0.49 and 3.01 for the pitch.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {}, {"--image", "x.jpg"}, {"-y", "s.yaml", "--bogus"}, {"-y"}, {"-y", "s.yaml", "--page", "abc"},
           {"-y", "s.yaml", "--jobs", "0"}, {"-y", "s.yaml", "--jobs", "257"}, {"-y", "s.yaml", "extra"},
           {"-y", "s.yaml", "--breaking", "word"}, {"-y", "s.yaml", "--breaking"}, {"-y", "s.yaml", "--kinsoku", "hard"},
           {"-y", "s.yaml", "--tcy-digits", "5"}, {"-y", "s.yaml", "--tcy-digits", "1"},
           {"-y", "s.yaml", "--tcy-digits", "3.0"}, {"-y", "s.yaml", "--tcy-digits", "three"},
           {"-y", "s.yaml", "--outline-width", "101"}, {"-y", "s.yaml", "--outline-width", "-1"},
           {"-y", "s.yaml", "--outline-width", "2.5"}, {"-y", "s.yaml", "--outline-width", "0x10"},
           {"-y", "s.yaml", "--outline-width", "+3"}, {"-y", "s.yaml", "--outline-width", " 3"},
           {"-y", "s.yaml", "--outline-width", "99999999999999999999"}, {"-y", "s.yaml", "--outline-width"},
           {"-y", "s.yaml", "--outline-color", "FFF"}, {"-y", "s.yaml", "--outline-color", "#FFFFFF"},
           {"-y", "s.yaml", "--outline-color", "FFFFFF0"}, {"-y", "s.yaml", "--outline-color", "GG0000"},
           {"-y", "s.yaml", "--outline-color", "0x0000"}, {"-y", "s.yaml", "--outline-color", ""},
           {"-y", "s.yaml", "--row-pitch", "0.49"}, {"-y", "s.yaml", "--row-pitch", "3.01"},
           {"-y", "s.yaml", "--row-pitch", "nan"}, {"-y", "s.yaml", "--row-pitch", "1.0x"},
           {"-y", "s.yaml", "--col-pitch", "inf"}, {"-y", "s.yaml", "--col-pitch", "wide"},
           {"-y", "s.yaml", "--col-pitch", "-1.13"}, {"-y", "s.yaml", "--col-pitch", ""},
           {"-y", "s.yaml", "--fallback-font", ""}, {"-y", "s.yaml", "--fallback-font", ":2"},
           {"-y", "s.yaml", "--fallback-font", "a.ttc:99999999999"}, {"-y", "s.yaml", "--fallback-font"},
           {"-y", "s.yaml", "--glyph-forms", "vert"}, {"-y", "s.yaml", "--glyph-forms", "Font"},
           {"-y", "s.yaml", "--glyph-forms"}, {"-y", "s.yaml", "--punct", "half"}, {"-y", "s.yaml", "--punct"},
           {"-y", "s.yaml", "--layers", "tiff"}, {"-y", "s.yaml", "--layers", "PSD"}, {"-y", "s.yaml", "--layers"}}) {
    // Uses run because letter would append a script and a font, which would hide a missing -y. The
    // file names need not exist, since the arguments are refused first.
    Result r = run(args);
    // Status 2 is kept for usage errors; failures met while working give 1.
    EXPECT_EQ(r.status, 2) << testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("Usage:"));
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(BatchCli, TypesettingOptionsChangeTheLetteringAndNothingElse) {
  // Page 3 is used because its long line has to break across columns, which gives the breaking
  // options something to change.
  page("P003.jpg", kTwo);
  Result plain = letter({"--image", "pages/P003.jpg", "-o", "pages/plain.png"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  // Names each option with its default value. If a default changes, this list has to change with
  // it.
  Result same = letter({"--image", "pages/P003.jpg", "-o", "pages/same.png", "--breaking", "char", "--kinsoku",
                        "weak", "--tcy-digits", "2", "--glyph-forms", "rotate", "--punct", "full"});
  ASSERT_EQ(same.status, 0) << same.err;
  Result with = letter({"--image", "pages/P003.jpg", "-o", "pages/with.png", "--breaking", "phrase", "--kinsoku",
                        "strong", "--tcy-digits", "4", "--tcy-marks"});
  ASSERT_EQ(with.status, 0) << with.err;
  // The defaults given by name are no change at all.
  EXPECT_EQ(read_text(dir / "same.png"), read_text(dir / "plain.png"));
  // The reports differ in the output name alone, so it is replaced before the comparison.
  EXPECT_EQ(replace_all(same.out, "same.png", "plain.png"), plain.out);
  // The options re-break the long line; the report keeps its form.
  EXPECT_NE(read_text(dir / "with.png"), read_text(dir / "plain.png"));
  // Sizes and columns may change with the options, but the number of report lines may not.
  EXPECT_EQ(std::count(with.out.begin(), with.out.end(), '\n'), std::count(plain.out.begin(), plain.out.end(), '\n'));
  EXPECT_THAT(with.out, HasSubstr("「はい」"));
  // The font's vertical forms and compact punctuation each change the brackets.
  for (const std::vector<std::string>& flags : std::vector<std::vector<std::string>>{
           {"--glyph-forms", "font"}, {"--punct", "compact"}}) {
    // Each flag is tried alone, so one that has no effect cannot hide behind the other. Both runs
    // write the same file, and the status check below comes before it is read.
    std::vector<std::string> args{"--image", "pages/P003.jpg", "-o", "pages/look.png"};
    args.insert(args.end(), flags.begin(), flags.end());
    Result look = letter(args);
    ASSERT_EQ(look.status, 0) << look.err;
    EXPECT_NE(read_text(dir / "look.png"), read_text(dir / "plain.png")) << flags[0];
  }
}

// How the values of the lettering flags land in the style.
TEST(BatchOptions, LetteringValuesReachTheStyle) {
  // Parses in this process instead of starting the program, so the resulting style can be
  // inspected directly. The program name and the required script are put in front of the flags
  // under test.
  const auto parse = [](std::vector<std::string> args) {
    args.insert(args.begin(), {"typeset_bubbles", "-y", "s.yaml"});
    // The pointers refer to the strings in args, so args must not be modified once they are
    // collected. It is this lambda's own copy and lives until parsing returns.
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    return typeset::parse_args(static_cast<int>(argv.size()), argv.data());
  };
  // Without the flags the style is the engine's default.
  const typeset::ParsedArgs plain = parse({});
  // An exit code of -1 means that parsing succeeded and the program should go on; other values are
  // exit statuses. The message is printed to explain a failure.
  ASSERT_EQ(plain.exit_code, -1) << plain.message;
  // Comparing with a default-made style keeps the test valid when the engine's defaults change.
  const typeset::TextStyle d;
  EXPECT_EQ(plain.options.style.outline_width, d.outline_width);
  EXPECT_EQ(plain.options.style.outline_color, d.outline_color);
  EXPECT_EQ(plain.options.style.row_pitch, d.row_pitch);
  EXPECT_EQ(plain.options.style.col_pitch, d.col_pitch);
  EXPECT_EQ(plain.options.style.fallback_font_path, "");
  EXPECT_EQ(plain.options.style.fallback_font_index, 0);

  // Also shows that leading zeros and mixed-case hex digits are accepted, and that 100 and 3 are
  // still within their ranges, where 101 and 3.01 are refused.
  const typeset::ParsedArgs set = parse({"--outline-width", "007", "--outline-color", "0aFf7e", "--row-pitch", "3",
                                         "--col-pitch", "1.13", "--outline-width", "100"});
  ASSERT_EQ(set.exit_code, -1) << set.message;
  EXPECT_EQ(set.options.style.outline_width, 100);  // the last one given
  EXPECT_EQ(set.options.style.outline_color, (raster::Rgb{0x0a, 0xff, 0x7e}));
  EXPECT_EQ(set.options.style.row_pitch, 3.0);
  // Exact equality is intended: if 1.13 were parsed to a neighbouring double, naming the default
  // could change the layout.
  EXPECT_EQ(set.options.style.col_pitch, d.col_pitch);  // the very same double
  // 0.5 and 3.0 are the limits themselves and are allowed. The other spellings show that exponents
  // and a missing leading zero are understood. All these values are exact in binary, so equality
  // is reliable.
  for (const auto& [text, value] : std::vector<std::pair<std::string, double>>{
           {"0.5", 0.5}, {"3.0", 3.0}, {"1.25", 1.25}, {"15e-1", 1.5}, {".75", 0.75}}) {
    const typeset::ParsedArgs r = parse({"--row-pitch", text, "--col-pitch", text});
    ASSERT_EQ(r.exit_code, -1) << text << ": " << r.message;
    EXPECT_EQ(r.options.style.row_pitch, value) << text;
    EXPECT_EQ(r.options.style.col_pitch, value) << text;
  }

  // The index is what follows the last colon, and only when that is all digits.
  struct Face {
    // The path and index expected after splitting. With /f/a:1:2 the last colon splits off 2 and
    // leaves /f/a:1 as the path. An empty, negative or mixed suffix stays in the path and the
    // index is 0, which also keeps a drive letter's colon intact.
    std::string arg, path;
    int index;
  } faces[] = {
      {"/f/a.ttc:3", "/f/a.ttc", 3},
      {"/f/a.ttf", "/f/a.ttf", 0},
      {"/f/my:font.ttf", "/f/my:font.ttf", 0},
      {"/f/a:1:2", "/f/a:1", 2},
      {"/f/a.ttc:007", "/f/a.ttc", 7},
      {"/f/a.ttc:0", "/f/a.ttc", 0},
      {"/f/a.ttc:", "/f/a.ttc:", 0},
      {"/f/a.ttc:-1", "/f/a.ttc:-1", 0},
      {"/f/a.ttc:2x", "/f/a.ttc:2x", 0},
      {"C:\\Fonts\\msgothic.ttc", "C:\\Fonts\\msgothic.ttc", 0},
      {"C:\\Fonts\\msgothic.ttc:1", "C:\\Fonts\\msgothic.ttc", 1},
      {"a.ttc:2147483647", "a.ttc", 2147483647},
  };
  for (const Face& f : faces) {
    const typeset::ParsedArgs r = parse({"--fallback-font", f.arg});
    ASSERT_EQ(r.exit_code, -1) << f.arg << ": " << r.message;
    EXPECT_EQ(r.options.style.fallback_font_path, f.path) << f.arg;
    EXPECT_EQ(r.options.style.fallback_font_index, f.index) << f.arg;
  }
  // One above the largest 32-bit int. The suffix is all digits, so it is taken as an index and
  // refused, not treated as part of the path.
  EXPECT_EQ(parse({"--fallback-font", "a.ttc:2147483648"}).exit_code, 2);
}

TEST_F(BatchCli, LetteringFlagsChangeTheDrawingOnlyWhenTheyDiffer) {
  page("P003.jpg", kTwo);
  // Checks with EXPECT because the lambda returns a value, and ASSERT can only be used where the
  // function returns void.
  const auto letter_to = [&](const std::string& name, std::vector<std::string> flags) {
    flags.insert(flags.begin(), {"--image", "pages/P003.jpg", "-o", "pages/" + name});
    const Result r = letter(flags);
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    return r;
  };
  const Result plain = letter_to("plain.png", {});
  // The defaults given by name, and a fallback face the text never needs.
  const Result same = letter_to("same.png", {"--row-pitch", "1.0", "--col-pitch", "1.13", "--outline-width", "0",
                                             "--outline-color", "ffffff", "--fallback-font", kSymbola});
  // Byte equality proves that naming the defaults, or loading a fallback face that is not needed,
  // leaves the lettering untouched. The outline colour has no effect while the width is 0.
  EXPECT_EQ(read_text(dir / "same.png"), read_text(dir / "plain.png"));
  EXPECT_EQ(replace_all(same.out, "same.png", "plain.png"), plain.out);
  // Loading an unneeded fallback face must not add a warning either.
  EXPECT_EQ(same.err, plain.err);

  letter_to("black.png", {"--outline-width", "3", "--outline-color", "000000"});
  letter_to("white.png", {"--outline-width", "3"});
  letter_to("rows.png", {"--row-pitch", "1.6"});
  letter_to("cols.png", {"--col-pitch", "2.5"});
  // Black against white shows that the colour is used, and the other pairs show that each flag has
  // an effect on its own.
  for (const auto& [a, b] : std::vector<std::pair<std::string, std::string>>{
           {"black.png", "plain.png"}, {"black.png", "white.png"}, {"rows.png", "plain.png"}, {"cols.png", "plain.png"}})
    EXPECT_NE(read_text(dir / a), read_text(dir / b)) << a << " and " << b;
  // A black border shows as dark pixels around the letters that a plain run lacks.
  const raster::RgbImage black = raster::read_image((dir / "black.png").string());
  const raster::RgbImage none = raster::read_image((dir / "plain.png").string());
  // Counts pixels whose three channels are all below 8, so a magenta or grey pixel is not taken
  // for ink.
  const auto darkest = [](const raster::RgbImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const auto p = img.at(x, y);
        n += p[0] < 8 && p[1] < 8 && p[2] < 8;
      }
    return n;
  };
  // The margin of 100 pixels keeps a few changed edge pixels from passing as a border.
  EXPECT_GT(darkest(black), darkest(none) + 100);
}

TEST_F(BatchCli, FallbackFaceDrawsWhatTheFontLacks) {
  page("P001.jpg", kTwo);
  // Replaces the script from SetUp. Each of the two lines pairs a character the font has with one
  // it lacks.
  write_text(yaml, "pages:\n  - page: 1\n    panels: [{dialogue: [{text: \"王♔\"}, {text: \"猫🐱\"}]}]\n");
  Result without = letter({"--image", "pages/P001.jpg", "-o", "pages/without.png"});
  // Missing characters do not make the run fail when no fallback is given.
  ASSERT_EQ(without.status, 0) << without.err;
  // A path with a colon of its own, given with and without an index.
  fs::copy_file(kSymbola, tmp / "sym:bola.ttf");
  // The second path has no digits after its colon, so all of it is the path. In the third the last
  // colon gives index 0 and the earlier one stays in the name.
  for (const std::string& fallback : {std::string(kSymbola), (tmp / "sym:bola.ttf").string(),
                                      (tmp / "sym:bola.ttf").string() + ":0"}) {
    Result with = letter({"--image", "pages/P001.jpg", "-o", "pages/with.png", "--fallback-font", fallback});
    ASSERT_EQ(with.status, 0) << fallback << ": " << with.err;
    EXPECT_NE(read_text(dir / "with.png"), read_text(dir / "without.png")) << fallback;
    // The fallback changes the drawn glyphs, while sizes and columns in the report stay as they
    // were.
    EXPECT_EQ(replace_all(with.out, "with.png", "without.png"), without.out) << fallback;
    // Removed so that a later run that wrote nothing could not pass with the picture of the run
    // before.
    fs::remove(dir / "with.png");
  }
  // A face of a collection other than the first.
  Result collection = letter({"--image", "pages/P001.jpg", "-o", "pages/cjk.png", "--fallback-font",
                              std::string(kNotoSansCjk) + ":2"});
  EXPECT_EQ(collection.status, 0) << collection.err;
}

TEST_F(BatchCli, UnusableFallbackFaceStopsBeforeAnyPage) {
  page("P001.jpg", kTwo);
  write_text(tmp / "notafont.ttf", "plain text");
  // The cases cover a missing file, a file that is no font, an index past a single-face font, an
  // index past a collection, and a folder in place of a file.
  struct Case {
    std::string arg, named;  // the flag's value and how the message names it
  } cases[] = {
      {"/nonexistent.ttf", "/nonexistent.ttf"},
      {(tmp / "notafont.ttf").string(), (tmp / "notafont.ttf").string()},
      {std::string(kSymbola) + ":1", std::string(kSymbola) + ":1"},
      {std::string(kNotoSansCjk) + ":99", std::string(kNotoSansCjk) + ":99"},
      {dir.string(), dir.string()},
  };
  for (const Case& c : cases) {
    for (const char* mode : {"--image", "--image-dir"}) {
      // The single-page mode takes the page and the folder mode takes its folder. The mode is
      // turned into a string because comparing pointers would not compare the text.
      const std::string target = mode == std::string("--image") ? (dir / "P001.jpg").string() : dir.string();
      Result r = letter({mode, target, "--fallback-font", c.arg});
      // The option is well formed, so this is a failure at work with status 1 and not a usage
      // error with status 2.
      EXPECT_EQ(r.status, 1) << c.arg;
      // Even the line naming the main font is absent, so the fallback is checked before anything
      // is reported.
      EXPECT_EQ(r.out, "") << c.arg;
      // One line: the face, then FreeType's reason naming the file again.
      EXPECT_THAT(r.err, testing::StartsWith("代替書体を読み込めません: " + c.named + "（")) << c.arg;
      EXPECT_THAT(r.err, testing::EndsWith("）\n")) << c.arg;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.arg;
      EXPECT_FALSE(fs::exists(dir / "P001_typeset.jpg")) << c.arg;
    }
  }
}

TEST_F(BatchCli, NeitherImageNorFolder) {
  // The script and the font alone satisfy the argument parser, so this is found later: the font
  // has already been reported and the status is 1.
  Result r = letter({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string("フォント: ") + kIpaexGothic + "\n");
  EXPECT_EQ(r.err, "Error: --image か --image-dir のどちらかが必要です。\n");
}

TEST_F(BatchCli, MissingFontStopsBeforeAnything) {
  page("P001.jpg", kTwo);
  // Calls run because letter would append a usable font after this one, and the last value would
  // win.
  Result r = run({"--font", "/no/such/font.ttf", "-y", yaml.string(), "--image", (dir / "P001.jpg").string()});
  EXPECT_EQ(r.status, 1);
  // The font line goes out only for a font that was found, so standard output stays empty.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "指定フォントが見つかりません: /no/such/font.ttf\n");
  EXPECT_FALSE(fs::exists(dir / "P001_typeset.jpg"));
}

TEST_F(BatchCli, OnePageLetteredBesideItsInput) {
  page("P003.jpg", kTwo);
  // Taken before the run, to be compared with the file afterwards.
  const std::string input_bytes = read_text(dir / "P003.jpg");
  Result r = letter({"--image", "pages/P003.jpg"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The first four lines are fixed text. The rest contain font sizes and columns, so they are
  // matched by patterns.
  const std::vector<std::string> want_start = {
      std::string("フォント: ") + kIpaexGothic, "", "[Page 3] P003.jpg", "  フキダシ検出: 2 個 / セリフ: 2 件"};
  std::vector<std::string> got;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) got.push_back(line);
  // Four opening lines, one for each of the two bubbles and one for the output path. It stops the
  // test here because the lines below are read by index.
  ASSERT_EQ(got.size(), 7u) << r.out;
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), want_start);
  // The long line shows its first 22 characters and an ellipsis.
  EXPECT_THAT(got[4], testing::MatchesRegex("    ✓ #1 [0-9]+px .* 「この一行はとても長くて二十二文字を超えるので…」"));
  EXPECT_THAT(got[5], testing::MatchesRegex("    ✓ #2 [0-9]+px .*「はい」"));
  // The input was given relative to the working directory, and the derived output path is reported
  // in the same form.
  EXPECT_EQ(got[6], "  → pages/P003_typeset.jpg");
  const raster::RgbImage out = raster::read_image((dir / "P003_typeset.jpg").string());
  EXPECT_EQ(out.width(), 420);
  // No marker colour may be left, neither in the bubbles nor as a fringe along their edges.
  EXPECT_EQ(magenta_page::count_pinkish(out), 0);
  EXPECT_EQ(read_text(dir / "P003.jpg"), input_bytes);  // the input is never written
}

TEST_F(BatchCli, AReportThatCannotBePrintedIsAFailure) {
  page("P001.jpg", kTwo);
  // Goes through a shell because the test needs its own redirection. On Linux, writing to
  // /dev/full fails as though the disk were full, and the error stream is kept in a file to be
  // read back.
  const std::string cmd = shell_quote(TYPESET_BUBBLES_EXE) + " --font " + shell_quote(kIpaexGothic) + " -y " + shell_quote(yaml.string()) +
                          " --image " + shell_quote((dir / "P001.jpg").string()) + " >/dev/full 2>" +
                          shell_quote((tmp / "stderr.txt").string());
  const int rc = std::system(cmd.c_str());
  // The raw status has to be decoded first. A program ended by a signal gives -1 here, which
  // cannot be mistaken for the expected 1.
  EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1);
  EXPECT_EQ(read_text(tmp / "stderr.txt"), "Error: the report could not be written to standard output\n");
  EXPECT_TRUE(fs::exists(dir / "P001_typeset.jpg"));  // the page itself was written
}

TEST_F(BatchCli, PageNumberFromOptionOrMissing) {
  // The name holds no digits from which a page number could be derived.
  page("scan.jpg", kTwo);
  Result r = letter({"--image", (dir / "scan.jpg").string()});
  // A page that cannot be placed is skipped with a message and does not count as a failure, so a
  // folder run can go on.
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, HasSubstr("\n[Page ?] scan.jpg\n"));
  EXPECT_EQ(r.err, "  ページ番号を特定できません。--page で指定してください。\n");
  EXPECT_FALSE(fs::exists(dir / "scan_typeset.jpg"));

  // An option given twice keeps its last value.
  r = letter({"--image", (dir / "scan.jpg").string(), "--page", "7", "--page", "3", "-o", (tmp / "out.png").string()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("\n[Page 3] scan.jpg\n"));
  // A PNG file carries these letters in bytes 1 to 3 of its signature. The input was a JPEG, so
  // this shows that the picture was encoded anew.
  EXPECT_EQ(read_text(tmp / "out.png").substr(1, 3), "PNG");  // the extension names the format

  page("P009.jpg", kTwo);
  r = letter({"--image", (dir / "P009.jpg").string()});
  // A page number the script lacks is likewise skipped with status 0 and leaves no output.
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "  YAML に Page 9 がありません。\n");
  EXPECT_FALSE(fs::exists(dir / "P009_typeset.jpg"));
}

TEST_F(BatchCli, FolderTakesOnlyCapitalPJpgPagesAndWarnsOnCounts) {
  page("P001.jpg", kThree);  // three bubbles, two lines
  // Has the name of an output, so it must not be taken as a page. It starts out with magenta
  // bubbles, which lets the colour check below prove that it was overwritten.
  page("P001_typeset.jpg", kTwo);
  raster::write_png((dir / "P002.png").string(), magenta_page::make_page(100, 80, {}));
  Result r = letter({"--image-dir", dir.string()});
  EXPECT_EQ(r.status, 0);
  // The first and last occurrence coincide when there is no second one. The next check makes sure
  // that there is one at all.
  EXPECT_EQ(r.out.find("[Page"), r.out.rfind("[Page"));  // one page only
  EXPECT_THAT(r.out, HasSubstr("[Page 1] P001.jpg\n  フキダシ検出: 3 個 / セリフ: 2 件\n"));
  EXPECT_EQ(r.err, "  ⚠️ 個数が一致しません（検出 3 / セリフ 2）。少ない方に合わせて流し込みます。\n");
  // The third bubble has no line, yet its marker colour is removed as well.
  EXPECT_EQ(magenta_page::count_pinkish(raster::read_image((dir / "P001_typeset.jpg").string())), 0);
  EXPECT_FALSE(fs::exists(dir / "P002_typeset.jpg"));
}

TEST_F(BatchCli, LayeredFilesBesideEachOutput) {
  page("P001.jpg", kThree);  // three bubbles, two lines: the third is erased, not lettered
  page("P002.jpg", kThree);
  // Two pages with two jobs, so the lines for the extra files must stay together with their own
  // page.
  Result r = letter({"--image-dir", dir.string(), "--layers", "both", "--debug", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char* p : {"P001", "P002"}) {
    const std::string stem = (dir / p).string() + "_typeset";
    // The three paths follow one another directly: the picture, then the PSD, then the ORA, all
    // sharing the output's stem.
    EXPECT_THAT(r.out, HasSubstr("  → " + stem + ".jpg\n  → " + stem + ".psd\n  → " + stem + ".ora\n"));
  }
  // An independent reader lists the layers as JSON and also writes the flattened picture, so the
  // file is not judged by the code that wrote it.
  const Result psd = testing_support::run_reader(
      "read_psd.py", {(dir / "P001_typeset.psd").string(), "--composite", (tmp / "composite.png").string()},
      tmp.path());
  ASSERT_EQ(psd.status, 0) << psd.err;
  const nlohmann::json read = nlohmann::json::parse(psd.out);
  // The page, the leftover fill and one group for each of the two lettered bubbles. The count is
  // asserted because the entries are then read by index.
  ASSERT_EQ(read["layers"].size(), 4u) << psd.out;
  EXPECT_EQ(read["layers"][0]["name"], "原稿");
  EXPECT_EQ(read["layers"][1]["name"], "その他の塗り");  // the bubble left without a line
  EXPECT_EQ(read["layers"][2]["name"], "#1 text こんにちは");
  EXPECT_EQ(read["layers"][3]["name"], "#2 text いい天気だね");
  // Entries 2 and 3 are the bubble groups. Each holds the fill first and then the text, so the two
  // can be edited apart.
  for (size_t g = 2; g < 4; ++g) {
    ASSERT_EQ(read["layers"][g]["children"].size(), 2u);
    EXPECT_EQ(read["layers"][g]["children"][0]["name"], "塗り");
    EXPECT_EQ(read["layers"][g]["children"][1]["name"], "文字");
  }
  // The composite is the lettered page (up to its JPEG encoding).
  const raster::RgbImage composite = raster::read_image((tmp / "composite.png").string());
  const raster::RgbImage jpeg = raster::read_image((dir / "P001_typeset.jpg").string());
  // The loop below indexes both pictures by the JPEG's byte count, so their dimensions have to
  // agree.
  ASSERT_EQ(composite.width(), jpeg.width());
  long long off = 0;
  // A byte counts as off when it differs by more than 40, which leaves room for JPEG noise around
  // sharp letters.
  for (size_t i = 0; i < jpeg.byte_count(); ++i) off += std::abs(int{composite.data()[i]} - int{jpeg.data()[i]}) > 40;
  // Less than one byte in a hundred may be off. For a 420 x 300 page that is fewer than 3780 of
  // 378000.
  EXPECT_LT(off, static_cast<long long>(jpeg.byte_count() / 100));

  // Asking for one format must not produce the other. The layered file takes its stem from the
  // given output path.
  Result ora = letter({"--image", (dir / "P001.jpg").string(), "--out", (tmp / "one.png").string(), "--layers", "ora"});
  ASSERT_EQ(ora.status, 0) << ora.err;
  EXPECT_TRUE(fs::exists(tmp / "one.ora"));
  EXPECT_FALSE(fs::exists(tmp / "one.psd"));
}

TEST_F(BatchCli, DebugPictureBesideTheOutput) {
  page("P001.jpg", kTwo);
  Result r = letter({"--image", (dir / "P001.jpg").string(), "--debug"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string dbg = (dir / "P001_typeset_debug.png").string();
  // The debug picture is announced before the first bubble's line, so it comes between the counts
  // and the lettering report.
  EXPECT_THAT(r.out, HasSubstr("\n  デバッグ画像: " + dbg + "\n    ✓ #1"));
  const raster::RgbImage img = raster::read_image(dbg);
  EXPECT_EQ(img.width(), 420);
}

TEST_F(BatchCli, BadInputStopsWithOneLineAndNoOutputFile) {
  page("P001.jpg", kTwo);
  write_text(dir / "P002.jpg", "this is not a picture");
  // A lone Latin-1 byte before the closing quote is not valid UTF-8, although the rest of the
  // script is well formed.
  write_text(tmp / "latin1.yaml", "pages:\n  - page: 1\n    panels: [{dialogue: [{text: \"caf\xe9\"}]}]\n");
  write_text(tmp / "broken.yaml", "pages: [\n  - page: 1\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string names;  // the file the message must name
  } cases[] = {
      {"corrupt image", {"--image", (dir / "P002.jpg").string(), "-y", yaml.string()}, (dir / "P002.jpg").string()},
      {"script not UTF-8", {"--image", (dir / "P001.jpg").string(), "-y", (tmp / "latin1.yaml").string()},
       (tmp / "latin1.yaml").string()},
      {"script not YAML", {"--image", (dir / "P001.jpg").string(), "-y", (tmp / "broken.yaml").string()},
       (tmp / "broken.yaml").string()},
      {"missing script", {"--image", (dir / "P001.jpg").string(), "-y", (tmp / "none.yaml").string()},
       (tmp / "none.yaml").string()},
      {"output folder missing",
       {"--image", (dir / "P001.jpg").string(), "-y", yaml.string(), "-o", (tmp / "no/such/dir/out.jpg").string()},
       (tmp / "no/such/dir/out.jpg").string()},
      {"output is the input",
       {"--image", (dir / "P001.jpg").string(), "-y", yaml.string(), "-o", (dir / "P001.jpg").string()},
       (dir / "P001.jpg").string()},
      {"folder missing", {"--image-dir", (tmp / "nowhere").string(), "-y", yaml.string()},
       (tmp / "nowhere").string()},
  };
  // One case names the input as its own output, so its bytes are kept to prove that the program
  // refused before writing.
  const std::string input_bytes = read_text(dir / "P001.jpg");
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // Only the font is added, because each case brings its own script. That is also why letter is
    // not used.
    args.insert(args.end(), {"--font", kIpaexGothic});
    Result r = run(args);
    EXPECT_EQ(r.status, 1) << c.name;
    // The last line of the error stream is the one error line.
    ASSERT_FALSE(r.err.empty()) << c.name;
    // Exactly one line is allowed, so a warning ahead of the error would fail as well.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
    // The offending file comes straight after the prefix, which tells the user whether the
    // picture, the script or the output is at fault.
    EXPECT_THAT(r.err, StartsWith("Error: " + c.names)) << c.name;
  }
  EXPECT_EQ(read_text(dir / "P001.jpg"), input_bytes);
  // Nothing but the two inputs: no outputs and no temporary files.
  int files = 0;
  // Checked once after all the cases, so a file left behind by any of them would raise the count.
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 2);
}

// A folder exercising every kind of page block: lettered, count warning, page
// missing from the script, no page number, and the debug picture.
TEST_F(BatchCli, JobsGiveTheSameBytesAsOnePageAtATime) {
  page("P001.jpg", kTwo);
  page("P002.jpg", kTwo);  // three lines, two bubbles
  page("P003.jpg", kThree);
  page("P004.jpg", kTwo);  // not in the script
  page("Pxyz.jpg", kTwo);  // no page number
  // Yields page number 1 just like P001.jpg, so two files are lettered from the same page of the
  // script.
  page("P01.jpg", kThree);
  std::vector<std::string> copies;
  // Each number of jobs gets its own copy of the folder, made before the first run, so no run
  // finds or overwrites the outputs of another.
  for (const char* jobs : {"1", "2", "3"}) {
    const fs::path copy = tmp / (std::string("jobs") + jobs);
    fs::copy(dir, copy);
    copies.push_back(copy.string());
  }
  std::vector<Result> results;
  for (size_t i = 0; i < copies.size(); ++i)
    results.push_back(letter({"--image-dir", "jobs" + std::to_string(i + 1), "--debug", "--jobs", std::to_string(i + 1)}));
  // The run with one job is the reference. It has to succeed, or equal failures would pass as
  // equal results.
  ASSERT_EQ(results[0].status, 0) << results[0].err;
  EXPECT_THAT(results[0].out, HasSubstr("[Page 1] P01.jpg"));
  EXPECT_THAT(results[0].err, HasSubstr("YAML に Page 4 がありません。"));
  for (size_t i = 1; i < results.size(); ++i) {
    // Paths in the report differ only by the folder's name.
    EXPECT_EQ(replace_all(results[i].out, "jobs" + std::to_string(i + 1), "jobs1"), results[0].out);
    // Compared without replacing the folder name, so the warnings must come in page order and must
    // not mention the folder.
    EXPECT_EQ(results[i].err, results[0].err);
    EXPECT_EQ(results[i].status, results[0].status);
    // Samples both kinds of output, including a page with a count mismatch and the second file for
    // page 1.
    for (const char* f : {"P001_typeset.jpg", "P002_typeset_debug.png", "P003_typeset.jpg", "P01_typeset.jpg"})
      EXPECT_EQ(read_text(fs::path(copies[i]) / f), read_text(fs::path(copies[0]) / f)) << f;
  }
}

// The pages after the broken one must leave no output even when several jobs could have started on
// them early. Otherwise the result would depend on timing.
TEST_F(BatchCli, AnErrorStopsTheFolderAtTheSamePageWhateverTheJobs) {
  std::vector<Result> results;
  for (const char* jobs : {"1", "3"}) {
    const fs::path d = tmp / (std::string("run") + jobs);
    fs::create_directory(d);
    for (const char* name : {"P001.jpg", "P003.jpg", "P004.jpg"})
      raster::write_jpeg((d / name).string(), magenta_page::make_page(420, 300, kTwo), 95);
    // Sorts second, so one good page comes before it and two come after it.
    write_text(d / "P002.jpg", "broken");
    // Given relative to the working directory, so the reports of the two runs differ by the folder
    // name alone.
    results.push_back(letter({"--image-dir", d.filename().string(), "--jobs", jobs}));
    EXPECT_EQ(results.back().status, 1);
    EXPECT_TRUE(fs::exists(d / "P001_typeset.jpg"));
    EXPECT_FALSE(fs::exists(d / "P003_typeset.jpg"));
    EXPECT_FALSE(fs::exists(d / "P004_typeset.jpg"));
  }
  EXPECT_EQ(replace_all(results[1].out, "run3", "run1"), results[0].out);
  EXPECT_EQ(replace_all(results[1].err, "run3", "run1"), results[0].err);
  // The heading of the failing page is the last thing printed: its error goes to the other stream,
  // and no later page is announced.
  EXPECT_THAT(results[0].out, testing::EndsWith("[Page 2] P002.jpg\n"));
}

}  // namespace
