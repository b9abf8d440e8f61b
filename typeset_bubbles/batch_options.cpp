#include "typeset_bubbles/batch_options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <climits>
#include <optional>
#include <tuple>
#include <utility>

#include "raster/outline_alpha.h"

namespace typeset {
namespace {

// The engine clamps wider borders, so the command must not promise more.
static_assert(kMaxOutlineWidthOption <= raster::kMaxOutlineWidth);

// A number written as ASCII decimal digits only (no sign, no spaces, no 0x), at
// most `max`.
std::optional<int> parse_decimal(const std::string& s, int max) {
  if (s.empty()) return std::nullopt;
  long long v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > max) return std::nullopt;
  }
  return static_cast<int>(v);
}

// A finite decimal number from kMinPitchOption to kMaxPitchOption; the same text
// gives the same double as the literal in the source, whatever the locale.
std::optional<double> parse_pitch(const std::string& s) {
  double v = 0;
  const char* end = s.data() + s.size();
  const auto [stop, ec] = std::from_chars(s.data(), end, v);
  if (ec != std::errc() || stop != end || !(v >= kMinPitchOption && v <= kMaxPitchOption)) return std::nullopt;
  return v;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// RRGGBB: exactly six hex digits, either case, without a '#'.
std::optional<raster::Rgb> parse_rgb(const std::string& s) {
  if (s.size() != 6) return std::nullopt;
  uint8_t v[3];
  for (size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(s[2 * i]), lo = hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    v[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return raster::Rgb{v[0], v[1], v[2]};
}

// PATH[:INDEX]: the face index follows the last colon only when everything after
// it is digits, so a path with a colon of its own keeps it. An empty path, or an
// index too large for an int, is refused.
std::optional<std::pair<std::string, int>> parse_face(const std::string& s) {
  std::pair<std::string, int> face{s, 0};
  const size_t colon = s.rfind(':');
  if (colon != std::string::npos && colon + 1 < s.size()) {
    const std::string tail = s.substr(colon + 1);
    if (tail.find_first_not_of("0123456789") == std::string::npos) {
      const std::optional<int> index = parse_decimal(tail, INT_MAX);
      if (!index) return std::nullopt;
      face = {s.substr(0, colon), *index};
    }
  }
  if (face.first.empty()) return std::nullopt;
  return face;
}

// A check that refuses what `parse` cannot read, with `what` as the reason.
template <class Parse>
CLI::Validator accepts(Parse parse, std::string what) {
  return CLI::Validator(
      [parse, what](std::string& value) {
        return parse(value) ? std::string() : "'" + value + "' is not " + what;
      },
      "");
}

}  // namespace

ParsedArgs parse_args(int argc, const char* const* argv) {
  ParsedArgs r;
  BatchOptions& o = r.options;
  CLI::App app(BATCH_DESCRIPTION, "typeset_bubbles");
  std::string image, image_dir, out;
  int page = 0, jobs = 0;
  // An option given twice keeps its last value, as with most command lines.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* image_opt = app.add_option("--image", image, "写植モードで生成した画像 1枚");
  auto* dir_opt = app.add_option("--image-dir", image_dir, "画像フォルダ（P001.jpg 等をまとめて処理）");
  app.add_option("-y,--yaml", o.yaml, "セリフの入った script.yaml")->required();
  auto* page_opt = app.add_option("-p,--page", page, "--image のときのページ番号（省略時はファイル名から推測）");
  auto* out_opt = app.add_option("-o,--out", out, "出力パス（省略時は <元名>_typeset.jpg）");
  app.add_option("--font", o.font, "使用するフォントファイル");
  app.add_flag("--debug", o.debug, "検出枠を可視化した画像も出す");
  auto* jobs_opt = app.add_option("--jobs", jobs,
                                  "--image-dir のとき同時に処理するページ数（省略時は CPU のコア数）")
                       ->check(CLI::Range(1, kMaxJobs));
  std::string breaking = "char", kinsoku = "weak";
  int tcy_digits = 2;
  app.add_option("--breaking", breaking, "改行の単位: char（1字ごと）または phrase（文節）")
      ->check(CLI::IsMember({"char", "phrase"}));
  app.add_option("--kinsoku", kinsoku, "禁則: weak（弱い禁則）または strong（強い禁則）")
      ->check(CLI::IsMember({"weak", "strong"}));
  app.add_option("--tcy-digits", tcy_digits, "縦中横にする数字の桁数の上限: 2, 3, 4")->check(CLI::IsMember({2, 3, 4}));
  app.add_flag("--tcy-marks", o.style.cells.tcy_marks, "！？ や !! を縦中横にする");
  std::string layers;
  auto* layers_opt =
      app.add_option("--layers", layers,
                     "レイヤー付きのファイルも書き出す: psd, ora, both（<元名>_typeset.psd / .ora、フキダシごとにグループ）")
          ->check(CLI::IsMember({"psd", "ora", "both"}));
  std::string glyph_forms = "rotate", punct = "full";
  app.add_option("--glyph-forms", glyph_forms,
                 "縦組みの字形: rotate（括弧などを回して作る）または font（書体の縦組み字形を使う）")
      ->check(CLI::IsMember({"rotate", "font"}));
  app.add_option("--punct", punct, "約物: full（全角）または compact（括弧・句読点を半角に）")
      ->check(CLI::IsMember({"full", "compact"}));
  // Read as text and checked here: CLI11's own numbers take 010 as octal, 0x10,
  // nan and spaces.
  std::string outline_width, outline_color, row_pitch, col_pitch, fallback;
  auto* outline_width_opt =
      app.add_option("--outline-width", outline_width, "文字の縁取りの太さ（ピクセル）: 0〜100（0 は縁取りなし）")
          ->type_name("INT")
          ->check(accepts([](const std::string& v) { return parse_decimal(v, kMaxOutlineWidthOption); },
                          "a whole number from 0 to 100"));
  auto* outline_color_opt =
      app.add_option("--outline-color", outline_color, "縁取りの色: RRGGBB（16進6桁、省略時は FFFFFF）")
          ->type_name("RRGGBB")
          ->check(accepts(parse_rgb, "six hex digits RRGGBB"));
  auto* row_pitch_opt =
      app.add_option("--row-pitch", row_pitch, "字送り（文字の大きさの倍数）: 0.5〜3.0（省略時は 1.0）")
          ->type_name("FLOAT")
          ->check(accepts(parse_pitch, "a number from 0.5 to 3.0"));
  auto* col_pitch_opt =
      app.add_option("--col-pitch", col_pitch, "行送り（文字の大きさの倍数）: 0.5〜3.0（省略時は 1.13）")
          ->type_name("FLOAT")
          ->check(accepts(parse_pitch, "a number from 0.5 to 3.0"));
  auto* fallback_opt =
      app.add_option("--fallback-font", fallback,
                     "代替書体: 使用するフォントにない文字を描くフォントファイル（.ttc の中の番号は PATH:INDEX）")
          ->type_name("PATH[:INDEX]")
          ->check(accepts(parse_face, "a font file PATH or PATH:INDEX"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    r.exit_code = 0;
    r.message = app.help();
    return r;
  } catch (const CLI::ParseError& e) {
    r.exit_code = 2;
    r.message = app.help("", CLI::AppFormatMode::Normal) + std::string(e.what()) + "\n";
    return r;
  }
  if (*image_opt) o.image = image;
  if (*dir_opt) o.image_dir = image_dir;
  if (*page_opt) o.page = page;
  if (*out_opt) o.out = out;
  if (*jobs_opt) o.jobs = jobs;
  if (*layers_opt) o.layers = layers;
  o.style.breaks.breaking = breaking == "phrase" ? Breaking::Phrase : Breaking::Char;
  o.style.breaks.kinsoku = kinsoku == "strong" ? Kinsoku::Strong : Kinsoku::Weak;
  o.style.cells.tcy_digits = tcy_digits;
  o.style.glyph_forms = glyph_forms == "font" ? GlyphForms::Font : GlyphForms::Rotate;
  o.style.breaks.punct = punct == "compact" ? Punct::Compact : Punct::Full;
  // Each was checked above, so every parse succeeds.
  if (*outline_width_opt) o.style.outline_width = *parse_decimal(outline_width, kMaxOutlineWidthOption);
  if (*outline_color_opt) o.style.outline_color = *parse_rgb(outline_color);
  if (*row_pitch_opt) o.style.row_pitch = *parse_pitch(row_pitch);
  if (*col_pitch_opt) o.style.col_pitch = *parse_pitch(col_pitch);
  if (*fallback_opt) std::tie(o.style.fallback_font_path, o.style.fallback_font_index) = *parse_face(fallback);
  return r;
}

}  // namespace typeset
