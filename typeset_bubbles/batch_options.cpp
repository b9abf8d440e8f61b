#include "typeset_bubbles/batch_options.h"

#include <CLI/CLI.hpp>

namespace typeset {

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
  o.style.breaks.breaking = breaking == "phrase" ? Breaking::Phrase : Breaking::Char;
  o.style.breaks.kinsoku = kinsoku == "strong" ? Kinsoku::Strong : Kinsoku::Weak;
  o.style.cells.tcy_digits = tcy_digits;
  return r;
}

}  // namespace typeset
