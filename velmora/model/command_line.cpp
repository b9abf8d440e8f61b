#include "velmora/model/command_line.h"

#include <CLI/CLI.hpp>

namespace velmora {

CommandLineResult parse_command_line(int argc, const char* const* argv) {
  CommandLineResult r;
  CLI::App app("Orinaka（誤字を直す／フキダシを置く）", argc > 0 ? argv[0] : "velmora");
  // As usual on command lines, an option given twice keeps its last value.
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  app.add_option("-d,--dir", r.options.dir, "ページ画像（.jpg/.png）が入っているフォルダ");
  app.add_option("-y,--yaml", r.options.yaml, "script.yaml（省略時は --dir から探す）");
  app.add_option("--repair-list", r.options.repair_list, "repair_list.json（省略時は --dir から探す）");
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    r.exit_code = 0;
    r.message = app.help();
  } catch (const CLI::ParseError& e) {
    r.exit_code = 2;
    r.message = std::string(e.what()) + "\n" + app.help("", CLI::AppFormatMode::Normal);
  }
  return r;
}

}  // namespace velmora
