#include "typeset_bubbles/batch_run.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "raster/codecs.h"
#include "raster/draw.h"
#include "raster/file_io.h"
#include "raster/utf8.h"
#include "typeset_bubbles/debug_digits.h"
#include "typeset_bubbles/draw_text.h"
#include "typeset_bubbles/face_cache.h"
#include "typeset_bubbles/font_discovery.h"
#include "typeset_bubbles/magenta_bubbles.h"
#include "typeset_bubbles/reading_order.h"
#include "typeset_bubbles/worker_pool.h"

namespace fs = std::filesystem;

namespace typeset {
namespace {

unsigned default_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// 0..9 for an ASCII or full-width digit, -1 otherwise.
int digit_value(char32_t c) {
  if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
  if (c >= U'\uFF10' && c <= U'\uFF19') return static_cast<int>(c - U'\uFF10');
  return -1;
}

// The one line for a fallback face that cannot be loaded: its file, its index
// when not the first face, and FreeType's reason.
std::string msg_bad_fallback_font(const std::string& path, int index, const std::string& reason) {
  std::string m = "代替書体を読み込めません: " + path;
  if (index != 0) m += ':' + std::to_string(index);
  return m + "（" + reason + "）";
}

bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

void draw_debug_boxes(raster::RgbImage& dbg, const DetectedBubble& b, int number) {
  const auto red = raster::Pixel<3>{DEBUG_BBOX_COLOR.r, DEBUG_BBOX_COLOR.g, DEBUG_BBOX_COLOR.b};
  const auto blue = raster::Pixel<3>{DEBUG_BOX_COLOR.r, DEBUG_BOX_COLOR.g, DEBUG_BOX_COLOR.b};
  raster::draw_rect_outline(dbg, b.bbox.x0, b.bbox.y0, b.bbox.x1, b.bbox.y1, DEBUG_LINE_WIDTH, red);
  raster::draw_rect_outline(dbg, b.box.x, b.box.y, b.box.x + b.box.w, b.box.y + b.box.h, DEBUG_LINE_WIDTH, blue);
  draw_number(dbg, b.bbox.x0 + 3, b.bbox.y0 + 3, number, DEBUG_BBOX_COLOR);
}

// One target of the command, prepared: its header, its skip message or its
// lettered page, and the error that stops the command, if one happened.
struct TargetJob {
  PageOutput output;
  std::exception_ptr error;
};

// The script, read and parsed once, by the first page that needs it; when it
// cannot be read, each page that asks gets the same error.
class SharedScript {
 public:
  explicit SharedScript(std::string path) : path_(std::move(path)) {}
  const PageScript& get() {
    std::call_once(once_, [&] {
      try {
        script_.emplace(path_);
      } catch (...) {
        error_ = std::current_exception();
      }
    });
    if (error_) std::rethrow_exception(error_);
    return *script_;
  }

 private:
  std::string path_;
  std::once_flag once_;
  std::optional<PageScript> script_;
  std::exception_ptr error_;
};

TargetJob prepare_target(const Target& t, SharedScript& script, const TextStyle& style, bool debug,
                         unsigned threads, const LayeredEncoder* layered) {
  TargetJob job;
  Console& log = job.output.before;
  log.out("");
  log.out(msg_page_header(t.page, fs::path(t.image).filename().string()));
  try {
    if (!t.page) {
      log.err(msg_no_page_number());
      return job;
    }
    const auto texts = script.get().texts(*t.page);
    if (!texts) {
      log.err(msg_page_not_in_script(*t.page));
      return job;
    }
    prepare_typeset(t.image, *texts, style, t.out, debug, true, job.output, threads, layered);
    job.output.after.out(msg_written(t.out));
    // The layered files follow the image and the debug picture.
    for (size_t i = debug ? 2 : 1; i < job.output.files.size(); ++i)
      job.output.after.out(msg_written(job.output.files[i].first));
  } catch (...) {
    job.error = std::current_exception();
  }
  return job;
}

std::string error_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown error";
  }
}

// Prints and writes a prepared target; false (after printing the error) when
// the command must stop.
bool commit_target(const TargetJob& job, std::ostream& out, std::ostream& err) {
  if (job.error) {
    job.output.before.replay(out, err);
    err << "Error: " << error_text(job.error) << "\n";
    err.flush();
    return false;
  }
  try {
    commit_page(job.output, out, err);
  } catch (const std::exception& e) {
    err << "Error: " << e.what() << "\n";
    err.flush();
    return false;
  }
  return true;
}

// Prepares the targets on `jobs` threads and commits them in page order on a
// thread of its own: printing and writing (each file is flushed to the disk)
// mostly wait on the disk, and a lettering thread that waited there would
// leave its core idle. Threads start a page only a few pages ahead of the
// commits, so memory stays bounded; after an error no page is started or
// committed.
int run_targets(const std::vector<Target>& targets, const std::string& yaml, const TextStyle& style, bool debug,
                unsigned jobs, const LayeredEncoder* layered, std::ostream& out, std::ostream& err) {
  const size_t n = targets.size();
  const unsigned workers = static_cast<unsigned>(std::min<size_t>(std::max(1u, jobs), std::max<size_t>(n, 1)));
  // A page's bubbles may be shared among all the threads: a thread with no
  // page left to start helps with them (worker_pool.h), which matters when
  // there are fewer pages than threads and at the end of a folder.
  const unsigned page_threads = std::max(1u, jobs);
  const size_t ahead = 2 * static_cast<size_t>(workers);
  SharedScript script(yaml);
  std::vector<std::optional<TargetJob>> done(n);
  std::mutex mu;
  std::condition_variable cv;
  size_t committed = 0;
  bool stop = false;
  std::thread committer([&] {
    std::unique_lock lock(mu);
    while (committed < n) {
      cv.wait(lock, [&] { return stop || done[committed].has_value(); });
      if (stop) return;
      TargetJob next = std::move(*done[committed]);
      done[committed].reset();
      lock.unlock();
      const bool ok = commit_target(next, out, err);
      lock.lock();
      ++committed;
      if (!ok) stop = true;
      cv.notify_all();
    }
  });
  try {
    parallel_for(n, workers, [&](size_t i) {
      {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return stop || i < committed + ahead; });
        if (stop) return;
      }
      TargetJob job = prepare_target(targets[i], script, style, debug, page_threads, layered);
      std::lock_guard lock(mu);
      done[i] = std::move(job);
      cv.notify_all();
    });
  } catch (...) {
    {
      std::lock_guard lock(mu);
      stop = true;
    }
    cv.notify_all();
    committer.join();
    throw;
  }
  committer.join();
  return stop ? 1 : 0;
}

}  // namespace

std::optional<int> page_from_name(const std::string& path) {
  const std::string stem = fs::path(path).stem().string();
  std::u32string cps;
  if (raster::is_valid_utf8(stem))
    cps = raster::utf8_decode(stem);
  else
    for (unsigned char c : stem) cps.push_back(c < 0x80 ? c : U'\uFFFD');
  for (size_t i = 0; i < cps.size(); ++i) {
    if (digit_value(cps[i]) < 0) continue;
    int value = 0;
    for (size_t k = i; k < cps.size() && k < i + 3 && digit_value(cps[k]) >= 0; ++k)
      value = value * 10 + digit_value(cps[k]);
    return value;
  }
  return std::nullopt;
}

std::string default_output_path(const std::string& image_path) {
  const fs::path p(image_path);
  return (p.parent_path() / (p.stem().string() + "_typeset.jpg")).string();
}

std::string debug_output_path(const std::string& out_path) {
  const fs::path p(out_path);
  return (p.parent_path() / (p.stem().string() + "_debug.png")).string();
}

std::vector<std::string> folder_pages(const std::string& dir) {
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) throw std::runtime_error(dir + ": not a folder");
  std::vector<std::string> names;
  fs::directory_iterator it(dir, ec), end;
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  for (; it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() < 5 || name[0] != 'P' || !ends_with(name, ".jpg")) continue;
    if (ends_with(name.substr(0, name.size() - 4), "_typeset")) continue;
    std::error_code fe;
    if (!fs::is_regular_file(it->path(), fe)) continue;
    names.push_back(name);
  }
  if (ec) throw std::runtime_error(dir + ": " + ec.message());
  std::sort(names.begin(), names.end());  // bytewise order of UTF-8 is code-point order
  std::vector<std::string> out;
  for (const std::string& name : names) out.push_back((fs::path(dir) / name).string());
  return out;
}

std::optional<std::vector<Target>> make_targets(const BatchOptions& o) {
  std::vector<Target> targets;
  if (o.image) {
    Target t;
    t.image = *o.image;
    t.page = (o.page && *o.page != 0) ? o.page : page_from_name(*o.image);
    t.out = o.out ? *o.out : default_output_path(*o.image);
    targets.push_back(t);
    return targets;
  }
  if (!o.image_dir) return std::nullopt;
  for (const std::string& image : folder_pages(*o.image_dir))
    targets.push_back({image, page_from_name(image), default_output_path(image)});
  return targets;
}

LetteredPage letter_page(raster::RgbImage page, const std::vector<DialogueEntry>& texts, const TextStyle& style,
                         bool debug, bool verbose, Console& log, unsigned threads, PageLayerSet* layers) {
  RunDetection det = detect_bubbles_runs(page, MAGENTA_MIN_AREA, MAGENTA_CLOSE_RATIO, MAGENTA_INSET_RATIO, threads);
  const std::vector<DetectedBubble> bubbles = manga_reading_order(det.bubbles);
  if (verbose) log.out(msg_detected(bubbles.size(), texts.size()));
  if (bubbles.size() != texts.size()) log.err(msg_count_mismatch(bubbles.size(), texts.size()));
  const size_t pairs = std::min(bubbles.size(), texts.size());
  std::vector<raster::PlacedLayer> erased;
  if (layers) {
    layers->base = page;
    layers->bubbles.clear();
    std::vector<BubbleBBox> boxes;
    for (size_t i = 0; i < pairs; ++i) boxes.push_back(bubbles[i].bbox);
    // The erase grows MAGENTA_GROW steps beyond the magenta, whose opening may
    // have trimmed a pixel off the box.
    split_erase(det.erase, boxes, MAGENTA_GROW + 2, {255, 255, 255}, erased, layers->other_erase);
  }
  paint_runs(page, det.erase, {255, 255, 255});
  LetteredPage r;
  if (debug) r.debug = page;  // painted, not yet lettered
  for (size_t i = 0; i < pairs; ++i) {
    const DetectedBubble& b = bubbles[i];
    const std::string& text = texts[i].text;
    const int n = static_cast<int>(i) + 1;
    const TextBox box{static_cast<double>(b.box.x), static_cast<double>(b.box.y), static_cast<double>(b.box.w),
                      static_cast<double>(b.box.h)};
    const std::optional<DrawResult> res = draw_text_in_box(page, box, text, style);
    if (layers) {
      BubbleLayerSet set{n, text, std::move(erased[i]), {}};
      if (res) draw_text_layer(page.width(), page.height(), box, text, style, set.lettering);
      layers->bubbles.push_back(std::move(set));
    }
    if (!res) {
      r.rows.push_back({n, text, std::nullopt, NOTE_TOO_SMALL});
      continue;
    }
    r.rows.push_back({n, text, res->size, fit_note(res->cols, res->rows)});
    if (debug) draw_debug_boxes(*r.debug, b, n);
  }
  r.page = std::move(page);
  return r;
}

std::vector<uint8_t> encode_for_path(const std::string& path, const raster::RgbImage& img) {
  const std::string ext = lower_ascii(fs::path(path).extension().string());
  if (ext == ".jpg" || ext == ".jpeg") return raster::encode_jpeg(img, OUTPUT_JPEG_QUALITY);
  if (ext == ".png") return raster::encode_png(img);
  throw std::runtime_error(path + ": unknown image format (the output must end in .jpg, .jpeg or .png)");
}

void prepare_typeset(const std::string& image_path, const std::vector<DialogueEntry>& texts,
                     const TextStyle& style, const std::string& out_path, bool debug, bool verbose,
                     PageOutput& out, unsigned threads, const LayeredEncoder* layered) {
  const std::string dbg_path = debug ? debug_output_path(out_path) : std::string();
  if (same_file(image_path, out_path) || (debug && same_file(image_path, dbg_path)))
    throw std::runtime_error((same_file(image_path, out_path) ? out_path : dbg_path) +
                             ": the output would replace the input page");
  PageLayerSet layers;
  LetteredPage lettered = letter_page(raster::read_image(image_path), texts, style, debug, verbose, out.before,
                                      threads, layered ? &layers : nullptr);
  out.files.emplace_back(out_path, encode_for_path(out_path, lettered.page));
  if (debug) {
    out.files.emplace_back(dbg_path, raster::encode_png(*lettered.debug));
    if (verbose) out.after.out(msg_debug_image(dbg_path));
  }
  if (layered)
    for (OutputFile& f : (*layered)(out_path, layers, lettered.page)) out.files.push_back(std::move(f));
  if (verbose)
    for (const ReportRow& row : lettered.rows) out.after.out(format_report_row(row));
  out.rows = std::move(lettered.rows);
}

void commit_page(const PageOutput& out, std::ostream& out_stream, std::ostream& err_stream) {
  out.before.replay(out_stream, err_stream);
  for (const auto& [path, bytes] : out.files) raster::write_file_atomic(path, bytes);
  out.after.replay(out_stream, err_stream);
}

std::vector<ReportRow> typeset(const std::string& image_path, const std::vector<DialogueEntry>& texts,
                               const TextStyle& style, const std::string& out_path, bool debug, bool verbose) {
  PageOutput out;
  try {
    prepare_typeset(image_path, texts, style, out_path, debug, verbose, out, default_threads());
  } catch (...) {
    out.before.replay(std::cout, std::cerr);
    throw;
  }
  commit_page(out, std::cout, std::cerr);
  return out.rows;
}

int run_batch(const BatchOptions& o, std::ostream& out, std::ostream& err, const LayeredEncoder* layered) {
  if (o.layers && !layered) {
    err << "Error: this program cannot write layered files\n";
    return 1;
  }
  if (!o.layers) layered = nullptr;
  std::string font;
  try {
    font = find_font(o.font);
  } catch (const std::exception& e) {
    err << e.what() << "\n";
    return 1;
  }
  // The fallback face is loaded now, so that a file that cannot be used stops the
  // command before any page is read or written, as a missing font does.
  if (!o.style.fallback_font_path.empty()) {
    try {
      acquire_face(o.style.fallback_font_path, o.style.fallback_font_index);
    } catch (const FontError& e) {
      err << msg_bad_fallback_font(o.style.fallback_font_path, o.style.fallback_font_index, e.what()) << "\n";
      return 1;
    }
  }
  out << msg_font(font) << "\n";
  out.flush();
  std::optional<std::vector<Target>> targets;
  try {
    targets = make_targets(o);
  } catch (const std::exception& e) {
    err << "Error: " << e.what() << "\n";
    return 1;
  }
  if (!targets) {
    err << msg_need_image() << "\n";
    return 1;
  }
  const unsigned jobs = o.jobs ? static_cast<unsigned>(std::max(1, *o.jobs)) : default_threads();
  TextStyle style = o.style;
  style.font_path = font;
  const int status = run_targets(*targets, o.yaml, style, o.debug, jobs, layered, out, err);
  // A report that could not be printed (a full disc, a closed pipe) is a
  // failure, even though the pages were written.
  out.flush();
  if (status == 0 && !out) {
    err << "Error: the report could not be written to standard output\n";
    return 1;
  }
  return status;
}

}  // namespace typeset
