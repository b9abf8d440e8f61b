// Bubble bodies: the five shapes filled into a supersampled mask canvas.
//
// The body routine never sees page coordinates: it receives the body box
// already moved into the local canvas and multiplied by the supersampling
// factor. Geometry is real-valued in the canvas's continuous coordinates
// (pixel (i, j) is the square [i, i + 1) x [j, j + 1)), with centre
// cx = x + w/2, cy = y + h/2, half-axes rx = w/2, ry = h/2, mn = min(w, h);
// angles run from +x towards +y (clockwise on screen). Pixels are filled by
// the centre rule of raster/draw.h.
//
// Reproducibility: one seed must give the same outline on every machine,
// forever, because records store only the seed. The geometry is computed in
// IEEE double in the order written in bodies.cpp, with no fast-math and no
// fused multiply-add (the library is built with -ffp-contract=off). The only
// library functions are sqrt, which is exact, and sin, cos and pow, which the
// C library computes to within an ulp but not always correctly rounded: two C
// libraries (or one library's FMA and plain code paths) may disagree in the
// last bit, which moves a pixel only when an edge passes within about 1e-12
// pixel of a pixel centre. Changing any formula, its order of evaluation, or
// the order of generator draws changes saved bubbles.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "bubble_shapes/shape_tables.h"
#include "raster/draw.h"
#include "raster/image.h"

namespace shapes {

// Shape parameters of a body, with their defaults.
struct BodyParams {
  std::optional<double> lobes;   // "thought": lobe count; absent or 0 means automatic
  std::optional<double> spikes;  // "shout": spike count; absent or 0 means automatic
  int64_t seed = 0;              // "thought", "shout": generator seed
  double lobe_size = LOBE_RATIO;      // lobe radius / shorter side
  double spike_depth = SHOUT_INNER;   // valley radius / outer radius, clamped to [0.15, 0.95]
  double corner_ratio = CORNER_RATIO; // corner radius / shorter side
  double oval_power = OVAL_POWER;     // superellipse exponent; <= 2.03 draws the plain ellipse
};

// A circle: centre and radius in canvas coordinates.
struct Circle {
  double x = 0, y = 0, r = 0;
  friend bool operator==(const Circle&, const Circle&) = default;
};

// Explicit counts are truncated; a value that truncates to 0 or below, or is
// not finite, means automatic; larger than this is taken as this.
inline constexpr int kMaxExplicitCount = 1000;

// Fills the body of `shape` with `value` into `canvas`; box = (x, y, w, h) in
// canvas pixels. A box with a side <= 0 draws nothing. Throws
// UnknownShapeError ("未知のフキダシ形状: {shape}") for a name outside SHAPES.
// Any 8-bit single-channel raster serves, a Mask included (with value 1).
void _draw_body(raster::GrayImage& canvas, const raster::BoxI& box, std::string_view shape,
                const BodyParams& params = {}, uint8_t value = 255);

// Ramanujan's first approximation of an ellipse's perimeter:
// pi * (3(rx + ry) - sqrt((3rx + ry)(rx + 3ry))), the root's argument floored at 0.
double _ellipse_perimeter(double rx, double ry);

// n angles dividing the ellipse's perimeter into equal arcs, the k-th at arc
// fraction (k/n + offset_frac) mod 1, in the order of k (so with an offset the
// list wraps past 2*pi once). From a 721-sample table of the arc length
// (trapezoids), inverted piecewise-linearly. A degenerate ellipse gives the
// equal angles 2*pi*k/n. n <= 0 gives an empty list.
std::vector<double> _arc_uniform_angles(double rx, double ry, int n, double offset_frac = 0.0);

// `steps` outline points of the superellipse of exponent n about (cx, cy):
// (cx + rx sgn(cos t)|cos t|^e, cy + ry sgn(sin t)|sin t|^e), e = 2 / max(2, n),
// t = 2*pi*i/steps.
std::vector<raster::PointD> _superellipse_points(double cx, double cy, double rx, double ry, double n,
                                                 int steps = 168);

// v rounded (halves to even) and clamped to [lo, hi]; lo when v is not finite.
int _clamp_count(double v, int lo, int hi);

// The pieces of the shapes, as the body routine draws them (exposed so that the
// geometry can be checked without reading pixels).

// "normal"/"narration": min(trunc(mn * corner_ratio), trunc(mn / 2) - 1); the
// body is a plain rectangle when this is below 1.
int _corner_radius(const raster::BoxI& box, double corner_ratio);

// "thought": the core ellipse (centre and half-axes) and the lobes in drawing order.
struct CloudGeometry {
  double cx = 0, cy = 0, erx = 0, ery = 0;
  std::vector<Circle> lobes;
};
CloudGeometry _cloud_geometry(const raster::BoxI& box, const BodyParams& params);

// "shout": the 2n vertices, tips at even indices and valleys at odd ones.
std::vector<raster::PointD> _shout_vertices(const raster::BoxI& box, const BodyParams& params);

// The counts the bodies use: explicit when given (see kMaxExplicitCount),
// otherwise from the perimeter, clamped to 6..48 lobes and 5..48 spikes.
int _lobe_count(const raster::BoxI& box, const BodyParams& params);
int _spike_count(const raster::BoxI& box, const BodyParams& params);

}  // namespace shapes
