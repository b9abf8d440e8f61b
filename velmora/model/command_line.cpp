/*
 * Declares the options to CLI11, parses argv and packs the outcome into one CommandLineResult. The
 * window's options are bound straight to `r.options`, while the rendering ones gather in a local
 * `render` that is copied over only after the whole parse has succeeded. Parse errors end here as
 * an exit status and a message.
 */
#include "velmora/model/command_line.h"

#include <CLI/CLI.hpp>
#include <filesystem>
#include <thread>

namespace velmora {

CommandLineResult parse_command_line(int argc, const char* const* argv) {
  CommandLineResult r;
  CLI::App app("Orinaka（誤字を直す／フキダシを置く）", argc > 0 ? argv[0] : "velmora");
  // As usual on command lines, an option given twice keeps its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  auto* dir = app.add_option("-d,--dir", r.options.dir, "ページ画像（.jpg/.png）が入っているフォルダ");
  auto* yaml = app.add_option("-y,--yaml", r.options.yaml, "script.yaml（省略時は --dir から探す）");
  auto* list = app.add_option("--repair-list", r.options.repair_list, "repair_list.json（省略時は --dir から探す）");

  RenderOptions render;
  // hardware_concurrency may report 0 for unknown. The result stays in the range --jobs accepts: 0
  // becomes 1, 12 stays 12 and 512 becomes 256.
  const unsigned cores = std::thread::hardware_concurrency();
  render.jobs = static_cast<int>(cores == 0 ? 1 : std::min(cores, 256u));
  int page = 0;
  auto* opt_render = app.add_option("--render", render.dir,
                                    "窓を開かずに、このフォルダの各ページを編集の記録から描き直す")
                         ->check(CLI::ExistingDirectory);
  auto* opt_out = app.add_option("--out", render.out, "描き直したページの書き出し先（--render と一緒に）");
  auto* opt_page = app.add_option("--page", page, "このページだけ描き直す（--render と一緒に）")
                       ->check(CLI::Range(0, 1 << 30));
  auto* opt_jobs = app.add_option("--jobs", render.jobs, "同時に描き直すページ数（--render と一緒に）")
                       ->check(CLI::Range(1, 256));
  std::string layers;
  auto* opt_layers = app.add_option("--layers", layers,
                                    "レイヤー付きのファイルも書き出す（psd / ora / both、--render と一緒に）")
                         ->check(CLI::IsMember({"psd", "ora", "both"}));
  // --render and --out require each other, so --page, --jobs or --layers given with --render alone
  // still fails for want of --out.
  opt_out->needs(opt_render);
  opt_page->needs(opt_render);
  opt_jobs->needs(opt_render);
  opt_layers->needs(opt_render);
  opt_render->needs(opt_out);
  opt_render->excludes(dir)->excludes(yaml)->excludes(list);
  // Runs within app.parse once the options are read, so its ValidationError reaches the ParseError
  // handler below. An output folder that does not exist yet passes, because the exists test fails
  // first.
  app.final_callback([&] {
    if (opt_render->count() == 0) return;
    std::error_code ec;
    if (std::filesystem::exists(render.out, ec) && std::filesystem::equivalent(render.dir, render.out, ec))
      throw CLI::ValidationError("--out", "the output folder must not be the page folder itself");
  });
  try {
    app.parse(argc, argv);
    if (opt_render->count() > 0) {
      // `page` starts at 0, which --page also accepts, so only the count tells a given 0 from no
      // option.
      if (opt_page->count() > 0) render.page = page;
      if (opt_layers->count() > 0) render.layers = layered::parse_formats(layers);
      r.options.render = render;
    }
  } catch (const CLI::CallForHelp&) {
    // CallForHelp is itself a ParseError and has to be caught first, or asking for help would end
    // with status 2.
    r.exit_code = 0;
    r.message = app.help();
  } catch (const CLI::ParseError& e) {
    r.exit_code = 2;
    r.message = std::string(e.what()) + "\n" + app.help("", CLI::AppFormatMode::Normal);
  }
  return r;
}

}  // namespace velmora
