#include "velmora/model/orinaka.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "velmora/model/number_entry.h"
#include "velmora/model/page_files.h"
#include "velmora/model/settings.h"
#include "velmora/model/shape_tables.h"
#include "velmora/model/ui_names.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

// Control variables and their values when the window is made.
std::map<std::string, std::string> initial_controls() {
  std::map<std::string, std::string> controls{
      {ui::var_only_flagged, "1"}, {ui::var_mode, MODE_FIX},       {ui::var_shape, "oval"},
      {ui::var_tail, "1"},         {ui::var_tailstyle, "triangle"}, {ui::var_adj, "2.6"},
      {ui::var_lw, "2"},           {ui::var_tailw, "26"},          {ui::var_count, "0"},
      {ui::var_autofill, "1"},     {ui::var_font, "（読み込み中…）"}, {ui::var_bold, "0"},
      {ui::var_size, "20"},        {ui::var_auto, "1"},
  };
  // The typesetting options start at their defaults.
  for (const LetteringField& f : lettering_options()) {
    if (f.control.kind == ControlKind::FontChoice)
      controls[f.control.var] = NO_FALLBACK_FONT;
    else if (f.control.var)
      controls[f.control.var] = option_control_text(f, option_default(f));
  }
  return controls;
}

// Variables of whole-number fields: a typed fraction reads as its whole part.
bool is_integer_var(const std::string& var) {
  return var == ui::var_lw || var == ui::var_tailw || var == ui::var_count || var == ui::var_size;
}

}  // namespace

Orinaka::Orinaka(View& view, Dialogs& dialogs, Scheduler& scheduler, CommandLine options,
                 std::string settings_file)
    : find_default_font([] { return typeset::find_font(); }),
      new_bubble_seed([] {
        static std::mt19937_64 seeds{std::random_device{}()};
        return std::uniform_int_distribution<int64_t>(0, 1000000)(seeds);
      }),
      view_(view),
      dialogs_(dialogs),
      scheduler_(scheduler),
      settings_file_(std::move(settings_file)),
      dir_arg_(options.dir),
      controls_(initial_controls()) {
  // The --dir folder becomes the open folder only once it has opened (start);
  // a folder without pages is never remembered as the last one.
  folder.yaml_path = options.yaml;
  folder._yaml_from_arg = !options.yaml.empty();
  folder.repair_list = options.repair_list;
  for (const auto& s : SHAPE_TABLE) {
    bubble.shape_mem[s.shape];
    bubble.tscale_mem[s.shape] = s.text_scale_default;
  }
  if (const AdjSpec* oval = shape_spec("oval")) {
    bubble._adj_lo = oval->range.lo;
    bubble._adj_hi = oval->range.hi;
  }
}

Orinaka::~Orinaka() {
  _font_scan.disown();
  for (Scheduler::JobId job : {canvas._fit_job, canvas._render_job, canvas._font_poll_job})
    if (job) scheduler_.cancel(job);
}

void Orinaka::start() {
  // The panels that follow the mode and the shape take their first state.
  on_shape_change(false);
  on_mode_change(true);
  set_erase_color(style.erase_color, ticked(ui::var_autofill));
  try {
    style.font_path = find_default_font();
    log("🔤 フォント: " + fs::path(style.font_path).filename().string());
  } catch (const std::exception& e) {
    style.font_path.clear();
    log(std::string("⚠️ フォントが見つかりません: ") + e.what());
  }
  start_font_scan();
  if (!dir_arg_.empty()) {
    load_folder(dir_arg_);
    return;
  }
  auto settings = load_settings(settings_file_);
  auto it = settings.find("last_folder");
  if (it == settings.end() || !it->is_string()) return;
  std::string last = it->get<std::string>();
  std::error_code ec;
  if (!last.empty() && fs::is_directory(fs::path(last), ec)) load_folder(last);
}

// ---- control values ------------------------------------------------------------

void Orinaka::set_control(const std::string& var, const std::string& value) { controls_[var] = value; }

const std::string& Orinaka::control(const std::string& var) const {
  static const std::string kEmpty;
  auto it = controls_.find(var);
  return it == controls_.end() ? kEmpty : it->second;
}

bool Orinaka::ticked(const std::string& var) const {
  auto v = parse_number_text(control(var));
  return v && *v != 0;
}

void Orinaka::put_control(const std::string& var, const std::string& value) {
  controls_[var] = value;
  view_.set_var(var, value);
}

double Orinaka::_numv(const std::string& var, const std::string& key, double dflt, double lo, double hi,
                      bool as_int) {
  const std::string& text = control(var);
  auto v = is_integer_var(var) ? parse_integer_text(text) : parse_number_text(text);
  if (!v) {
    auto it = _numcache.find(key);
    return it == _numcache.end() ? dflt : it->second;
  }
  double x = std::clamp(*v, lo, hi);
  if (as_int) x = std::nearbyint(x);
  _numcache[key] = x;
  return x;
}

double Orinaka::_safe_get(const std::string& var, double dflt) const {
  const std::string& text = control(var);
  auto v = is_integer_var(var) ? parse_integer_text(text) : parse_number_text(text);
  return v ? *v : dflt;
}

std::string Orinaka::_hex(raster::Rgb rgb) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb.r, rgb.g, rgb.b);
  return buf;
}

void Orinaka::log(const std::string& msg) { view_.append_log(msg); }


// ---- closing ---------------------------------------------------------------------

bool Orinaka::_on_close() {
  std::optional<int> open_page;
  if (page_open()) open_page = page_number();
  // The open page is left out of the second question, having had its own; but
  // when the save it was given failed, it is listed after all, so that its
  // edits are never dropped without a word.
  bool open_page_unsaved = false;
  if (page.dirty) {
    Answer a = dialogs_.ask_yes_no_cancel("保存しますか？", "このページに保存していない編集があります。保存しますか？");
    if (a == Answer::Cancel) return false;
    if (a == Answer::Yes) open_page_unsaved = !save_open_page();
  }
  std::set<int> listed;
  for (int p : records.unsaved_pages)
    if (!open_page || p != *open_page) listed.insert(p);
  if (open_page_unsaved && open_page) listed.insert(*open_page);
  std::string pages;
  for (int p : listed) {
    if (!pages.empty()) pages += "、";
    pages += page_code(p);
  }
  if (!pages.empty()) {
    std::string msg = "次のページに保存していない編集があります:\n" + pages +
                      "\n\n各ページを開いて「💾 保存」すると残ります。\nこのまま閉じますか？";
    if (!dialogs_.ask_ok_cancel("未保存のページがあります", msg)) return false;
  }
  if (!folder.images_dir.empty()) {
    // Remembered as an absolute path: a folder given relative to the working
    // folder (--dir pages) must still be found by a start from elsewhere.
    std::error_code ec;
    fs::path dir = fs::absolute(fs::path(folder.images_dir), ec);
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s["last_folder"] = ec ? folder.images_dir : dir.lexically_normal().string();
    save_settings(settings_file_, s);
  }
  return true;
}

}  // namespace velmora
