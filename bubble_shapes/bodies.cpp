/*
 * Turns a body box and its parameters into filled pixels. _draw_body checks the shape name,
 * derives the centre and half-axes, and either fills a rectangle or ellipse directly or asks a
 * geometry function for points or circles to fill. The cloud and the shout share one scheme: a
 * count comes from the parameters or the perimeter, angles are spread evenly along the ellipse's
 * arc, and a generator seeded from the parameters varies the sizes. No state is kept between
 * calls, so equal inputs repeat the same sequence of draws.
 */
#include "bubble_shapes/bodies.h"

#include <algorithm>
#include <cmath>

#include "bubble_shapes/shape_rng.h"

namespace shapes {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2.0 * kPi;
constexpr int kArcSamples = 720;  // intervals of the arc-length table (721 samples)

struct Frame {
  double cx, cy, rx, ry, mn;
};

Frame frame_of(const raster::BoxI& b) {
  // Dividing by 2.0 keeps the half pixel of odd sides: x = 10, w = 5 gives cx = 12.5 and rx = 2.5.
  return {b.x + b.w / 2.0, b.y + b.h / 2.0, b.w / 2.0, b.h / 2.0, static_cast<double>(std::min(b.w, b.h))};
}

// An explicitly given count, or nullopt for automatic.
std::optional<int> explicit_count(const std::optional<double>& v) {
  if (!v || !std::isfinite(*v)) return std::nullopt;
  const double t = std::trunc(*v);
  if (t < 1.0) return std::nullopt;
  // The cap is applied while the value is still a double, because converting one too large for int
  // is undefined. So 7.9 gives 7 and 1e12 gives 1000.
  return static_cast<int>(std::min(t, static_cast<double>(kMaxExplicitCount)));
}

// lr is the lobe radius before random variation; erx and ery are the half-axes of the inner
// ellipse that carries the lobe centres.
struct CloudFrame {
  Frame f;
  double lr, erx, ery;
};

CloudFrame cloud_frame(const raster::BoxI& box, double lobe_size) {
  const Frame f = frame_of(box);
  const double lr = std::max(2.0, f.mn * lobe_size);
  // The core is pulled in by 0.75 lr, so a lobe of radius lr at the end of an axis still reaches
  // 0.25 lr past the box. A 200 x 100 box with lobe_size 0.2 gives lr = 20, erx = 85 and ery = 35.
  // The quarter-size floor keeps the core from vanishing or turning negative when lobes are large.
  const double erx = std::max(0.25 * f.rx, f.rx - 0.75 * lr);
  const double ery = std::max(0.25 * f.ry, f.ry - 0.75 * lr);
  return {f, lr, erx, ery};
}

}  // namespace

double _ellipse_perimeter(double rx, double ry) {
  const double q = std::max(0.0, (3.0 * rx + ry) * (rx + 3.0 * ry));
  return kPi * (3.0 * (rx + ry) - std::sqrt(q));
}

// The results are values of the parameter t in (rx cos t, ry sin t), not polar angles, so callers
// must put them back through that form. s holds the speed along the curve at each sample and c its
// running integral, the arc length so far.
std::vector<double> _arc_uniform_angles(double rx, double ry, int n, double offset_frac) {
  std::vector<double> out;
  if (n <= 0) return out;
  out.reserve(static_cast<size_t>(n));
  double t[kArcSamples + 1], s[kArcSamples + 1], c[kArcSamples + 1];
  for (int j = 0; j <= kArcSamples; ++j) {
    t[j] = kTwoPi * j / kArcSamples;
    const double a = rx * std::sin(t[j]), b = ry * std::cos(t[j]);
    s[j] = std::sqrt(a * a + b * b);
  }
  const double dt = kTwoPi / kArcSamples;
  c[0] = 0.0;
  for (int j = 0; j < kArcSamples; ++j) c[j + 1] = c[j] + (s[j] + s[j + 1]) / 2.0 * dt;
  const double total = c[kArcSamples];
  // Written as a negated comparison so that a NaN total also lands here. The offset is ignored in
  // this case.
  if (!(total > 0.0)) {
    for (int k = 0; k < n; ++k) out.push_back(kTwoPi * k / n);
    return out;
  }
  for (int k = 0; k < n; ++k) {
    double frac = std::fmod(static_cast<double>(k) / n + offset_frac, 1.0);
    // For example, k/n = 0.25 with an offset of -0.5 leaves -0.25, which becomes 0.75.
    if (frac < 0.0) frac += 1.0;  // a floored modulo, for negative offsets
    const double target = frac * total;
    // The interval [c[j], c[j + 1]] holding the target.
    int j = static_cast<int>(std::upper_bound(c, c + kArcSamples + 1, target) - c) - 1;
    // Adding 1 to a tiny negative fraction can round to exactly 1, which puts the target at the
    // end of the table; the clamp then stops c[j + 1] from reading past it.
    j = std::clamp(j, 0, kArcSamples - 1);
    const double span = c[j + 1] - c[j];
    out.push_back(span > 0.0 ? t[j] + (target - c[j]) * (t[j + 1] - t[j]) / span : t[j]);
  }
  return out;
}

std::vector<raster::PointD> _superellipse_points(double cx, double cy, double rx, double ry, double n, int steps) {
  std::vector<raster::PointD> pts;
  if (steps <= 0) return pts;
  pts.reserve(static_cast<size_t>(steps));
  const double e = 2.0 / std::max(2.0, n);
  for (int i = 0; i < steps; ++i) {
    const double t = kTwoPi * i / steps;
    const double ct = std::cos(t), st = std::sin(t);
    // The sign is taken apart from the power because pow of a negative base with a fractional
    // exponent is NaN. For n = 4, e is 0.5, so at 45 degrees the point sits at 0.841 rx instead of
    // 0.707 rx, a squarer outline.
    const double sx = (ct > 0.0) - (ct < 0.0), sy = (st > 0.0) - (st < 0.0);
    pts.push_back({cx + rx * sx * std::pow(std::fabs(ct), e), cy + ry * sy * std::pow(std::fabs(st), e)});
  }
  return pts;
}

int _clamp_count(double v, int lo, int hi) {
  if (!std::isfinite(v)) return lo;
  // The limits are compared as doubles before the cast, so a huge value cannot overflow int. An
  // infinite value has already returned lo, even when positive.
  const double r = std::nearbyint(v);
  if (r < lo) return lo;
  if (r > hi) return hi;
  return static_cast<int>(r);
}

int _corner_radius(const raster::BoxI& box, double corner_ratio) {
  const int mn = std::min(box.w, box.h);
  const double by_ratio = std::trunc(mn * corner_ratio);
  // The argument order matters: std::min returns its first argument when the comparison with NaN
  // fails, so a NaN ratio reaches the test below. Swapped, it would yield the largest radius
  // instead.
  const double r = std::min(by_ratio, static_cast<double>(mn / 2 - 1));
  return r >= 1.0 ? static_cast<int>(r) : 0;  // also 0 for a ratio that is not a number
}

int _lobe_count(const raster::BoxI& box, const BodyParams& p) {
  if (auto n = explicit_count(p.lobes)) return *n;
  const CloudFrame cf = cloud_frame(box, p.lobe_size);
  // Centres about 1.85 radii apart leave neighbouring lobes overlapping. With erx = 85, ery = 35
  // and lr = 20 the perimeter is about 393.5, and 393.5 / 37 = 10.6 gives 11 lobes.
  return _clamp_count(_ellipse_perimeter(cf.erx, cf.ery) / (1.85 * cf.lr), 6, 48);
}

int _spike_count(const raster::BoxI& box, const BodyParams& p) {
  if (auto n = explicit_count(p.spikes)) return *n;
  const Frame f = frame_of(box);
  // Perimeter and pitch both grow with the box, so doubling both sides leaves the count unchanged.
  return _clamp_count(_ellipse_perimeter(f.rx, f.ry) / (SPIKE_PITCH * f.mn), 5, 48);
}

CloudGeometry _cloud_geometry(const raster::BoxI& box, const BodyParams& p) {
  const CloudFrame cf = cloud_frame(box, p.lobe_size);
  CloudGeometry g{cf.f.cx, cf.f.cy, cf.erx, cf.ery, {}};
  const int n = _lobe_count(box, p);
  ShapeRng rng = _rng(p.seed);
  const std::vector<double> angles = _arc_uniform_angles(cf.erx, cf.ery, n);
  g.lobes.reserve(angles.size());
  for (double t : angles) {
    const double x = cf.f.cx + cf.erx * std::cos(t);
    const double y = cf.f.cy + cf.ery * std::sin(t);
    // One draw per lobe, in angle order; a draw of 0.5 gives exactly lr.
    const double rr = cf.lr * (0.88 + 0.24 * rng.random());
    g.lobes.push_back({x, y, rr});
  }
  return g;
}

std::vector<raster::PointD> _shout_vertices(const raster::BoxI& box, const BodyParams& p) {
  const Frame f = frame_of(box);
  const int n = _spike_count(box, p);
  ShapeRng rng = _rng(p.seed);
  const double inner = std::clamp(p.spike_depth, 0.15, 0.95);
  // The phase must stay the first draw, ahead of the one per vertex below, or the outline of each
  // seed changes. It rotates the tips and valleys together along the arc.
  const double phase = rng.random();
  const std::vector<double> angles = _arc_uniform_angles(f.rx, f.ry, 2 * n, phase);
  std::vector<raster::PointD> v;
  v.reserve(angles.size());
  for (size_t i = 0; i < angles.size(); ++i) {
    const double base = i % 2 == 0 ? 1.0 : inner;
    // The same factor scales both axes, moving the vertex along its ray from the centre. A draw
    // above 0.5 takes a tip beyond the box's ellipse.
    const double k = base * (0.94 + 0.12 * rng.random());
    v.push_back({f.cx + f.rx * k * std::cos(angles[i]), f.cy + f.ry * k * std::sin(angles[i])});
  }
  return v;
}

void _draw_body(raster::GrayImage& canvas, const raster::BoxI& box, std::string_view shape, const BodyParams& p,
                uint8_t value) {
  // The name is checked before the size, so an unknown shape throws even for an empty box.
  if (!is_shape(shape)) throw UnknownShapeError(shape);
  if (box.w <= 0 || box.h <= 0) return;
  const Frame f = frame_of(box);
  // The rectangle fills take inclusive far corners, hence the -1.
  const int x1 = box.x + box.w - 1, y1 = box.y + box.h - 1;
  if (shape == "normal" || shape == "narration") {
    const int r = _corner_radius(box, p.corner_ratio);
    if (r >= 1)
      raster::fill_rounded_rect(canvas, box.x, box.y, x1, y1, r, {value});
    else
      raster::fill_rect(canvas, box.x, box.y, x1, y1, {value});
  } else if (shape == "oval") {
    if (p.oval_power <= 2.03) {
      raster::fill_ellipse(canvas, f.cx, f.cy, f.rx, f.ry, {value});
    } else {
      const auto pts = _superellipse_points(f.cx, f.cy, f.rx, f.ry, p.oval_power);
      raster::fill_polygon(canvas, std::span<const raster::PointD>(pts), {value});
    }
  } else if (shape == "thought") {
    const CloudGeometry g = _cloud_geometry(box, p);
    raster::fill_ellipse(canvas, g.cx, g.cy, g.erx, g.ery, {value});
    // Lobes and core are painted with the same value, so overlaps merge into one silhouette.
    for (const Circle& c : g.lobes) raster::fill_ellipse(canvas, c.x, c.y, c.r, c.r, {value});
  } else {  // "shout"
    // Reached by whatever name passed is_shape without a branch above, so a shape added to that
    // check alone would be drawn as a shout.
    const auto pts = _shout_vertices(box, p);
    raster::fill_polygon(canvas, std::span<const raster::PointD>(pts), {value});
  }
}

}  // namespace shapes
