/*
 * Checks bubble bodies from the bottom up: shape tables, random draws, ellipse arithmetic, lobe
 * and spike counts, seeded outlines, and last the masks that _draw_body fills. Expected values are
 * fixed numbers, formulas replayed with a second generator of the same seed, or masks compared
 * pixel by pixel. The replays work only while they take draws in the same order as the code under
 * test, so a draw added or moved there shifts every later value.
 */
#include "bubble_shapes/bodies.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bubble_shapes/shape_rng.h"
#include "bubble_shapes/shape_tables.h"

namespace {

using raster::BoxI;
using raster::GrayImage;
using shapes::BodyParams;

constexpr double kPi = 3.141592653589793;

GrayImage body(const BoxI& box, std::string_view shape, const BodyParams& p = {}, int pad = 40) {
  // The margin `pad` is added on the right and bottom only; on the left and top the room is box.x
  // and box.y, so tests of shapes that overhang need a box away from the origin.
  GrayImage g(box.x + box.w + pad, box.y + box.h + pad);
  shapes::_draw_body(g, box, shape, p);
  return g;
}

TEST(ShapeTables, CatalogueOrderAndDefaults) {
  EXPECT_EQ(shapes::SHAPES[0], "normal");
  EXPECT_EQ(shapes::SHAPES[4], "narration");
  // Every catalogue shape needs a row in both tables, so a shape added to SHAPES alone fails here.
  for (std::string_view s : shapes::SHAPES) {
    EXPECT_TRUE(shapes::SHAPE_LABELS.contains(s));
    EXPECT_TRUE(shapes::HAS_TAIL.contains(s));
  }
  EXPECT_EQ(shapes::SHAPE_LABELS.at("thought"), "💭 思考（雲）");
  EXPECT_FALSE(shapes::HAS_TAIL.at("narration"));
  EXPECT_EQ(shapes::DEFAULT_TAIL_STYLE.at("thought"), "bubbles");
  EXPECT_EQ(shapes::DEFAULT_TAIL_STYLE.at("shout"), "triangle");
  EXPECT_EQ(shapes::BUBBLE_TYPE_TO_SHAPE.at("Offscreen"), "normal");
  // An unknown bubble type is reported by a null pointer from find, not by an error or a default
  // row.
  EXPECT_EQ(shapes::BUBBLE_TYPE_TO_SHAPE.find("Whisper"), nullptr);
}

TEST(ShapeRng, IsTheReferenceMersenneTwisterWithInitGenrandSeeding) {
  // The reference generator's first outputs for its default seed 5489.
  shapes::ShapeRng rng(5489);
  for (uint32_t v : {3499211612u, 581869302u, 3890346734u, 3586334585u, 545404204u}) EXPECT_EQ(rng.next_u32(), v);
  // The 10000th output of a default-seeded MT19937.
  shapes::ShapeRng again(5489);
  // Throws away 9999 outputs so that the next call yields the 10000th, which takes the state
  // through many full refills.
  for (int i = 1; i < 10000; ++i) again.next_u32();
  EXPECT_EQ(again.next_u32(), 4123659995u);
}

TEST(ShapeRng, DrawsAreTheReference53BitReals) {
  // Published genrand_res53 values after init_genrand(0) and init_genrand(42).
  shapes::ShapeRng zero = shapes::_rng(0);
  // Compared exactly, not within a tolerance. Each 53-bit real uses up two 32-bit outputs, so a
  // generator spending one per draw would fail.
  EXPECT_EQ(zero.random(), 0.5488135039273248);
  EXPECT_EQ(zero.random(), 0.7151893663724195);
  EXPECT_EQ(zero.random(), 0.6027633760716439);
  shapes::ShapeRng answer = shapes::_rng(42);
  EXPECT_EQ(answer.random(), 0.3745401188473625);
  EXPECT_EQ(answer.random(), 0.9507143064099162);
}

TEST(ShapeRng, OnlyTheLow31BitsOfTheSeedCount) {
  for (int64_t seed : {int64_t{0}, int64_t{12345}, int64_t{0x7fffffff}}) {
    // 2^31 and 5 · 2^40 are both multiples of 2^31, so adding them leaves the low 31 bits alone.
    shapes::ShapeRng a(seed), b(seed + (int64_t{1} << 31)), c(seed + (int64_t{5} << 40));
    for (int i = 0; i < 4; ++i) {
      const double v = a.random();
      EXPECT_EQ(b.random(), v);
      EXPECT_EQ(c.random(), v);
    }
  }
  // In two's complement -1 has all low 31 bits set, which is 0x7fffffff.
  shapes::ShapeRng neg(-1), top(0x7fffffff);
  EXPECT_EQ(neg.next_u32(), top.next_u32());
}

TEST(Bodies, EllipsePerimeter) {
  EXPECT_NEAR(shapes::_ellipse_perimeter(10, 10), 2 * kPi * 10, 1e-9);
  EXPECT_NEAR(shapes::_ellipse_perimeter(150, 100), 793.272, 0.001);  // true value 793.2722
  // For a flat ellipse the approximation gives about 27.884, not the true 4 · 7 = 28. The test
  // holds the formula to its own value, since the automatic counts follow from the perimeter.
  EXPECT_NEAR(shapes::_ellipse_perimeter(7, 0), kPi * 7 * (3 - std::sqrt(3.0)), 1e-9);
  EXPECT_EQ(shapes::_ellipse_perimeter(0, 0), 0.0);
}

// Sums the speed of (rx cos t, ry sin t) at the middle of 20000 slices between angles a and b. It
// shares no code with _arc_uniform_angles, so it can judge that function's result.
double arc_length(double rx, double ry, double a, double b) {
  const int n = 20000;
  double s = 0;
  for (int i = 0; i < n; ++i) {
    const double t = a + (b - a) * (i + 0.5) / n;
    s += std::hypot(rx * std::sin(t), ry * std::cos(t)) * (b - a) / n;
  }
  return s;
}

TEST(Bodies, ArcUniformAnglesCutEqualArcs) {
  const double rx = 300, ry = 80;
  const auto t = shapes::_arc_uniform_angles(rx, ry, 12);
  ASSERT_EQ(t.size(), 12u);
  EXPECT_EQ(t[0], 0.0);
  const double total = arc_length(rx, ry, 0, 2 * kPi);
  for (int k = 0; k < 12; ++k) {
    // The twelfth arc has no next angle and closes at the full turn.
    const double b = k + 1 < 12 ? t[static_cast<size_t>(k + 1)] : 2 * kPi;
    EXPECT_NEAR(arc_length(rx, ry, t[static_cast<size_t>(k)], b), total / 12, total * 1e-4) << k;
  }
  // On an elongated ellipse equal arcs are not equal angles.
  EXPECT_GT(std::fabs(t[1] - 2 * kPi / 12), 0.1);
}

TEST(Bodies, ArcUniformAnglesOffsetWrapsAndDegenerateFallsBack) {
  // The offset is a fraction of the whole perimeter, not of one step: 0.625 + 2/4 = 1.125 wraps to
  // 0.125. The angles are therefore not in ascending order.
  const auto c = shapes::_arc_uniform_angles(50, 50, 4, 0.625);
  ASSERT_EQ(c.size(), 4u);
  // Fractions 0.625, 0.875, 0.125, 0.375 of a circle, in the order of k.
  const double expect[] = {0.625, 0.875, 0.125, 0.375};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(c[static_cast<size_t>(k)], 2 * kPi * expect[k], 1e-3);
  const auto d = shapes::_arc_uniform_angles(0, 0, 4, 0.3);
  ASSERT_EQ(d.size(), 4u);
  // With zero radii there is no arc to divide, so the angles are evenly spaced and the offset 0.3
  // is dropped.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d[static_cast<size_t>(k)], 2 * kPi * k / 4);
  EXPECT_TRUE(shapes::_arc_uniform_angles(10, 5, 0).empty());
}

TEST(Bodies, SuperellipsePoints) {
  const auto e = shapes::_superellipse_points(100, 50, 40, 20, 2.0);
  // 168 is the point count when none is given.
  ASSERT_EQ(e.size(), 168u);
  // With exponent 2 the curve is an ordinary ellipse, so each point must satisfy the ellipse
  // equation.
  for (const auto& p : e) EXPECT_NEAR(std::pow((p.x - 100) / 40, 2) + std::pow((p.y - 50) / 20, 2), 1.0, 1e-12);
  const auto s = shapes::_superellipse_points(0, 0, 40, 20, 4.0, 8);  // t = pi/4 is step 1
  // Exponent 4 raises the cosine to 2/4, a square root.
  EXPECT_NEAR(s[1].x, 40 * std::sqrt(std::cos(kPi / 4)), 1e-12);
  EXPECT_NEAR(s[1].y, 20 * std::sqrt(std::sin(kPi / 4)), 1e-12);
  // Step 4 of 8 is t = π. The cosine is negative there, and its sign must survive the fractional
  // power.
  EXPECT_NEAR(s[4].x, -40, 1e-12);
  // Exponents below 2 are taken as 2.
  EXPECT_EQ(shapes::_superellipse_points(0, 0, 40, 20, 1.0), shapes::_superellipse_points(0, 0, 40, 20, 2.0));
}

TEST(Bodies, ClampCountRoundsHalvesToEvenAndClamps) {
  // Rounding comes first, then the limits: 2.5 becomes 2 and is raised to 6. A huge finite value
  // goes to the upper limit, while NaN and infinity both go to the lower one.
  const struct {
    double v;
    int want;
  } cases[] = {{2.5, 6}, {17.5, 18}, {18.5, 18}, {19.5, 20}, {-3, 6}, {1e300, 48}, {NAN, 6}, {INFINITY, 6}};
  for (const auto& c : cases) EXPECT_EQ(shapes::_clamp_count(c.v, 6, 48), c.want) << c.v;
  // A lower limit of 0 lets the rounding itself show: 2.5 goes down to 2 and 3.5 up to 4.
  EXPECT_EQ(shapes::_clamp_count(2.5, 0, 10), 2);
  EXPECT_EQ(shapes::_clamp_count(3.5, 0, 10), 4);
}

TEST(Bodies, AutomaticCountsFollowThePerimeterAtAnyScale) {
  // 60x40 is 300x200 at a fifth of the size and must get the same 18, so counts depend on
  // proportions. The longest box ends at 48 for both kinds.
  const struct {
    int w, h, lobes, spikes;
  } cases[] = {{300, 200, 18, 18}, {60, 40, 18, 18}, {200, 200, 14, 14}, {70, 70, 14, 14},
               {400, 120, 35, 33}, {1000, 100, 48, 48}};
  for (const auto& c : cases)
    for (int ss : {1, 3}) {
      // Scales both sides by ss, so a body drawn three times larger keeps its number of lobes and
      // spikes.
      const BoxI box{5, 5, c.w * ss, c.h * ss};
      EXPECT_EQ(shapes::_lobe_count(box, {}), c.lobes) << c.w << "x" << c.h << " ss" << ss;
      EXPECT_EQ(shapes::_spike_count(box, {}), c.spikes) << c.w << "x" << c.h << " ss" << ss;
    }
}

TEST(Bodies, ExplicitCountsAreTruncatedNotClamped) {
  const BoxI box{0, 0, 300, 200};
  BodyParams p;
  p.lobes = 3.9;
  p.spikes = 60;
  // 3.9 gives 3, where rounding would give 4; the lower limit of 6 is not applied either.
  EXPECT_EQ(shapes::_lobe_count(box, p), 3);
  EXPECT_EQ(shapes::_spike_count(box, p), 60);
  EXPECT_EQ(shapes::_cloud_geometry(box, p).lobes.size(), 3u);
  // Each spike has a tip and a valley, so 60 spikes make 120 vertices.
  EXPECT_EQ(shapes::_shout_vertices(box, p).size(), 120u);
  // 0 means automatic; so does nonsense (negative, not a number); absurd counts are capped.
  for (double v : {0.0, 0.4, -5.0, double(NAN)}) {
    p.lobes = v;
    EXPECT_EQ(shapes::_lobe_count(box, p), 18) << v;
  }
  p.spikes = 1e12;
  EXPECT_EQ(shapes::_spike_count(box, p), shapes::kMaxExplicitCount);
}

TEST(Bodies, CloudLobesSitOnTheCoreEllipseWithSeededRadii) {
  const BoxI box{30, 20, 900, 600};
  BodyParams p;
  p.seed = 77;
  const shapes::CloudGeometry g = shapes::_cloud_geometry(box, p);
  // The mean lobe radius is a share of the shorter side, here 600.
  const double lr = 600 * shapes::LOBE_RATIO;
  EXPECT_DOUBLE_EQ(g.erx, 450 - 0.75 * lr);
  EXPECT_DOUBLE_EQ(g.ery, 300 - 0.75 * lr);
  ASSERT_EQ(g.lobes.size(), 18u);
  // The first lobe at the right end of the core; lobe k takes draw k.
  EXPECT_DOUBLE_EQ(g.lobes[0].x, g.cx + g.erx);
  EXPECT_DOUBLE_EQ(g.lobes[0].y, g.cy);
  shapes::ShapeRng rng = shapes::_rng(77);
  for (const shapes::Circle& c : g.lobes) {
    // Each draw scales the mean radius by a factor from 0.88 up to 1.12.
    EXPECT_DOUBLE_EQ(c.r, lr * (0.88 + 0.24 * rng.random()));
    EXPECT_NEAR(std::pow((c.x - g.cx) / g.erx, 2) + std::pow((c.y - g.cy) / g.ery, 2), 1.0, 1e-9);
  }
}

TEST(Bodies, ShoutPhaseAndJitterComeFromTheDrawsInOrder) {
  const BoxI box{0, 0, 900, 600};
  BodyParams p;
  p.seed = 5;
  const auto v = shapes::_shout_vertices(box, p);
  ASSERT_EQ(v.size(), 36u);
  shapes::ShapeRng rng = shapes::_rng(5);
  // The phase must be drawn before the loop below; taking it later would pair every vertex with
  // the wrong draw.
  const auto angles = shapes::_arc_uniform_angles(450, 300, 36, rng.random());
  for (size_t i = 0; i < v.size(); ++i) {
    // Even vertices are tips, odd ones valleys at 0.7 of the half-axes by default; the draw varies
    // either by up to 6%.
    const double f = (i % 2 ? 0.7 : 1.0) * (0.94 + 0.12 * rng.random());
    // The same factor scales x and y, so jitter moves a vertex straight toward or away from the
    // centre.
    EXPECT_DOUBLE_EQ(v[i].x, 450 + 450 * f * std::cos(angles[i])) << i;
    EXPECT_DOUBLE_EQ(v[i].y, 300 + 300 * f * std::sin(angles[i])) << i;
  }
}

// Coordinates worked out separately, in plain double arithmetic, from the
// published algorithm: an MT19937 seeded by init_genrand with 53-bit draws, the
// 721-sample trapezoid arc table inverted by linear interpolation, the phase
// drawn first and one draw per vertex or lobe. They pin the whole chain (counts,
// draw order, arc table, formulas) that saved bubbles replay through.
TEST(Bodies, SeededGeometryMatchesValuesWorkedOutIndependently) {
  BodyParams shout;
  shout.seed = 5;
  const auto v = shapes::_shout_vertices({0, 0, 900, 600}, shout);
  ASSERT_EQ(v.size(), 36u);
  // Vertex 0 has y = 609.9 in a box 600 high. That is expected: its jitter factor is about 1.044,
  // so the tip stands outside the box.
  const struct {
    size_t i;
    double x, y;
  } tips[] = {{0, 519.5026126255224, 609.9016037976348},
              {1, 450.3681446296349, 502.60917406446924},
              {17, 356.2586708332839, 96.11744374828271},
              {35, 536.7939606279708, 488.77238798876164}};
  for (const auto& t : tips) {
    EXPECT_NEAR(v[t.i].x, t.x, 1e-9) << t.i;
    EXPECT_NEAR(v[t.i].y, t.y, 1e-9) << t.i;
  }

  BodyParams cloud;
  cloud.seed = 77;
  const shapes::CloudGeometry g = shapes::_cloud_geometry({30, 20, 900, 600}, cloud);
  ASSERT_EQ(g.lobes.size(), 18u);
  // Lobe 0 can be checked by hand: the centre is 30 + 450 = 480, the core half-axis is 450 - 47.25
  // = 402.75, and together they give x = 882.75.
  const struct {
    size_t i;
    double x, y, r;
  } lobes[] = {{0, 882.75, 320.0, 69.33692856080363},
               {1, 844.6349117386151, 427.32742453394724, 65.14999747084869},
               {9, 77.25, 320.0000000000023, 63.68679463470769},
               {17, 844.6349117386144, 212.6725754660519, 61.82965802446905}};
  for (const auto& l : lobes) {
    EXPECT_NEAR(g.lobes[l.i].x, l.x, 1e-9) << l.i;
    EXPECT_NEAR(g.lobes[l.i].y, l.y, 1e-9) << l.i;
    EXPECT_NEAR(g.lobes[l.i].r, l.r, 1e-9) << l.i;
  }
}

TEST(Bodies, SpikeDepthIsClamped) {
  const BoxI box{0, 0, 300, 200};
  // Both sets keep the same default seed, so the depth is the only thing that could make the
  // vertices differ.
  BodyParams a, b;
  a.spike_depth = 0.05;
  b.spike_depth = 0.15;
  EXPECT_EQ(shapes::_shout_vertices(box, a), shapes::_shout_vertices(box, b));
  a.spike_depth = 1.2;
  b.spike_depth = 0.95;
  EXPECT_EQ(shapes::_shout_vertices(box, a), shapes::_shout_vertices(box, b));
}

TEST(Bodies, SameSeedSameMaskAndASeedChangesShapeButNotCounts) {
  const BoxI box{20, 20, 450, 300};
  for (std::string_view shape : {"thought", "shout"}) {
    BodyParams p;
    p.seed = 123;
    const GrayImage a = body(box, shape, p), b = body(box, shape, p);
    EXPECT_EQ(a, b) << shape;
    BodyParams q = p;
    // Even neighbouring seeds must give a visibly different mask.
    q.seed = 124;
    EXPECT_NE(body(box, shape, q), a) << shape;
  }
  BodyParams p, q;
  p.seed = 1;
  q.seed = 2;
  EXPECT_EQ(shapes::_cloud_geometry(box, p).lobes.size(), shapes::_cloud_geometry(box, q).lobes.size());
  // Radii are compared because lobe 0 sits at the right end of the core for every seed; its
  // position would not differ.
  EXPECT_NE(shapes::_cloud_geometry(box, p).lobes[0].r, shapes::_cloud_geometry(box, q).lobes[0].r);
  EXPECT_EQ(shapes::_shout_vertices(box, p).size(), shapes::_shout_vertices(box, q).size());
  EXPECT_NE(shapes::_shout_vertices(box, p)[0].x, shapes::_shout_vertices(box, q)[0].x);
  // Seeds do not touch the smooth shapes.
  EXPECT_EQ(body(box, "normal", p), body(box, "normal", q));
  EXPECT_EQ(body(box, "oval", p), body(box, "oval", q));
}

TEST(Bodies, OvalIsAPlainEllipseUpTo2_03AndASuperellipseAbove) {
  const BoxI box{10, 10, 300, 200};
  // 360x260 is the box offset 10, the size 300x200 and the margin 50 passed to body below. Masks
  // of another size could not compare equal.
  GrayImage ellipse(360, 260);
  raster::fill_ellipse(ellipse, 160, 110, 150, 100, {255});
  GrayImage super(360, 260);
  const auto pts = shapes::_superellipse_points(160, 110, 150, 100, 2.04);
  raster::fill_polygon(super, std::span<const raster::PointD>(pts), {255});
  for (double power : {2.0, 2.03}) {
    BodyParams p;
    p.oval_power = power;
    EXPECT_EQ(body(box, "oval", p, 50), ellipse) << power;
  }
  BodyParams p;
  p.oval_power = 2.04;
  EXPECT_EQ(body(box, "oval", p, 50), super);
  // Shows that the two reference masks differ; otherwise the checks above could not tell which way
  // the oval was drawn.
  EXPECT_NE(super, ellipse);
}

TEST(Bodies, CornerRadius) {
  // Half of the shorter side would be 150, but the radius is held one below it, at 149.
  EXPECT_EQ(shapes::_corner_radius({0, 0, 400, 300}, 0.5), 149);
  EXPECT_EQ(shapes::_corner_radius({0, 0, 400, 300}, 0.28), 84);
  EXPECT_EQ(shapes::_corner_radius({0, 0, 400, 300}, 0.0), 0);
  EXPECT_EQ(shapes::_corner_radius({0, 0, 4, 4}, 0.28), 1);  // trunc(1.12) = 1, trunc(2) - 1 = 1
  // Square corners fill the whole box; rounded ones leave the corner pixel.
  BodyParams square;
  square.corner_ratio = 0;
  const GrayImage s = body({5, 5, 30, 20}, "narration", square, 5);
  EXPECT_EQ(*s.at(5, 5), 255);
  // (34, 24) is the last pixel of the box: 5 + 30 - 1 and 5 + 20 - 1.
  EXPECT_EQ(*s.at(34, 24), 255);
  EXPECT_EQ(*s.at(4, 5), 0);
  const GrayImage r = body({5, 5, 30, 20}, "normal", {}, 5);
  EXPECT_EQ(*r.at(5, 5), 0);
  // The middle of the top edge is filled, so only the corners are cut back.
  EXPECT_EQ(*r.at(20, 5), 255);
}

TEST(Bodies, EveryShapeStaysNearItsBoxAndTouchesIt) {
  const BoxI box{40, 40, 300, 200};
  for (std::string_view shape : shapes::SHAPES) {
    const GrayImage g = body(box, shape);
    // The limits start inverted, so a mask with no pixel set fails the checks below.
    int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    for (int y = 0; y < g.height(); ++y)
      for (int x = 0; x < g.width(); ++x)
        if (*g.at(x, y)) {
          x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    // Shout tips may stand out by 6% of the half-axes; lobes by a little.
    EXPECT_GE(x0, 40 - 10) << shape;
    EXPECT_LE(x0, 40 + 2) << shape;
    // 339 is the last column, 40 + 300 - 1. The 10 pixels of slack cover a tip overhang of 6% of
    // 150, which is 9.
    EXPECT_LE(x1, 339 + 10) << shape;
    EXPECT_GE(x1, 339 - 2) << shape;
    EXPECT_GE(y0, 40 - 10) << shape;
    EXPECT_LE(y1, 239 + 10) << shape;
  }
}

TEST(Bodies, UnknownShapeIsRefusedWithItsName) {
  GrayImage g(10, 10);
  try {
    shapes::_draw_body(g, {0, 0, 5, 5}, "star");
    // Reached only when nothing was thrown; an exception of another type escapes the catch and
    // fails the test too.
    FAIL() << "no error";
  } catch (const shapes::UnknownShapeError& e) {
    EXPECT_STREQ(e.what(), "未知のフキダシ形状: star");
  }
  // A box without area is no way round the name check, and the error can be caught as
  // std::invalid_argument.
  EXPECT_THROW(shapes::_draw_body(g, {0, 0, 0, 0}, ""), std::invalid_argument);
}

}  // namespace
