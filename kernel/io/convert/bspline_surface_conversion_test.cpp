/*
 * Checks surface conversion against an independent evaluation of the same data. One small control
 * net is written out as STEP text in each knot form, plain and rational, then read, converted
 * under two length scales and sampled. iso_point computes the expected position straight from the
 * net, the weights and the knots listed in the test.
 */
#include "kernel/io/convert/bspline_surface_conversion.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "kernel/io/convert/conversion_scale.hpp"
#include "kernel/io/convert/surface_conversion.hpp"
#include "kernel/io/load/testing/surface_test_support.hpp"

namespace vantorel::kernel::io::convert {
namespace {

using core::Point3;
using testing::real;
using testing::surface_record;

// A 4 × 3 control net (rows along u) and its weights.
Point3 net_point(int i, int j) { return Point3(i, j, 0.5 * i * j - 0.25 * j * j + 0.1 * i); }
// The weights run from 1 to 2.75, so the rational denominator stays positive, and they change
// differently along i and j, so swapped directions would show.
double net_weight(int i, int j) { return 1.0 + 0.25 * i + 0.5 * j; }
constexpr int kRows = 4, kColumns = 3;

// N_{i,p}(t) by the Cox–de Boor recursion of ISO 10303-42, for t inside the
// knot range (0/0 read as 0).
double basis(const std::vector<double>& k, std::size_t i, std::size_t p, double t) {
  // The span is half open, so at the very end of the knot range every basis function is 0. The
  // samples in the test therefore stop short of it.
  if (p == 0) return (k[i] <= t && t < k[i + 1]) ? 1.0 : 0.0;
  double value = 0.0;
  if (k[i + p] > k[i]) value += (t - k[i]) / (k[i + p] - k[i]) * basis(k, i, p - 1, t);
  if (k[i + p + 1] > k[i + 1]) {
    value += (k[i + p + 1] - t) / (k[i + p + 1] - k[i + 1]) * basis(k, i + 1, p - 1, t);
  }
  return value;
}

// Sums the net weighted by the products of the basis functions. The scale s multiplies the
// coordinates but not w, matching a conversion that scales points and leaves weights alone. In the
// plain case w adds up to 1 inside the range, so the division changes nothing beyond rounding.
Point3 iso_point(const std::vector<double>& ku, std::size_t pu, const std::vector<double>& kv,
                 std::size_t pv, bool rational, double s, double u, double v) {
  double x = 0, y = 0, z = 0, w = 0;
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kColumns; ++j) {
      const double b = basis(ku, i, pu, u) * basis(kv, j, pv, v) * (rational ? net_weight(i, j) : 1);
      const Point3 p = net_point(i, j);
      x += b * p.x * s;
      y += b * p.y * s;
      z += b * p.z * s;
      w += b;
    }
  }
  return Point3(x / w, y / w, z / w);
}

// Row i, column j gets the number 100 + 10i + j, so row 2, column 1 is #121. net_list repeats this
// formula and must change with it; numbers stay distinct while there are at most ten columns.
std::string net_body() {
  std::string body;
  for (int i = 0; i < kRows; ++i) {
    for (int j = 0; j < kColumns; ++j) {
      const Point3 p = net_point(i, j);
      body += "#" + std::to_string(100 + 10 * i + j) + "=CARTESIAN_POINT('',(" + real(p.x) + "," +
              real(p.y) + "," + real(p.z) + "));";
    }
  }
  return body;
}

std::string net_list() {
  std::string list = "(";
  for (int i = 0; i < kRows; ++i) {
    list += i ? ",(" : "(";
    for (int j = 0; j < kColumns; ++j) list += (j ? ",#" : "#") + std::to_string(100 + 10 * i + j);
    list += ")";
  }
  return list + ")";
}

std::string weight_list() {
  std::string list = "(";
  for (int i = 0; i < kRows; ++i) {
    list += i ? ",(" : "(";
    for (int j = 0; j < kColumns; ++j) list += (j ? "," : "") + real(net_weight(i, j));
    list += ")";
  }
  return list + ")";
}

// u_knots and v_knots are the expected expanded vectors. Each holds control count + degree + 1
// values: four rows at degree 2 need seven.
struct Form {
  const char* entity;        // the knot form's entity
  int u_degree, v_degree;
  const char* knot_part;     // the with-knots attributes, or ""
  std::vector<double> u_knots, v_knots;
};

// The surface is always #1. A plain form lists its attributes in one entity, while a rational one
// spreads them over the parts of a complex instance.
std::string form_body(const Form& f, bool rational) {
  const std::string head = std::to_string(f.u_degree) + "," + std::to_string(f.v_degree) + "," +
                           net_list() + ",.UNSPECIFIED.,.F.,.F.,.F.";
  const std::string knots = f.knot_part;
  if (!rational) {
    return "#1=" + std::string(f.entity) + "(''," + head + (knots.empty() ? "" : "," + knots) +
           ");" + net_body();
  }
  // The parts of a complex instance in the alphabetical order files use.
  std::map<std::string, std::string> parts{
      {"BOUNDED_SURFACE", ""},
      {"B_SPLINE_SURFACE", head},
      {f.entity, knots},
      {"GEOMETRIC_REPRESENTATION_ITEM", ""},
      {"RATIONAL_B_SPLINE_SURFACE", weight_list()},
      {"REPRESENTATION_ITEM", "''"},
      {"SURFACE", ""}};
  // The map iterates in key order, so the knot form's part lands where its name sorts:
  // BEZIER_SURFACE comes first, UNIFORM_SURFACE last.
  std::string body = "#1=(";
  for (const auto& [keyword, parameters] : parts) body += keyword + "(" + parameters + ")";
  return body + ");" + net_body();
}

TEST(BsplineSurfaceConversion, EightFormsEvaluateAsTheirRecordsSayAtBothScales) {
  const Form forms[] = {
      {"B_SPLINE_SURFACE_WITH_KNOTS", 2, 1,
       "(3,1,3),(2,1,2),(0.,0.4,1.),(0.,0.5,1.),.UNSPECIFIED.",
       {0, 0, 0, 0.4, 1, 1, 1}, {0, 0, 0.5, 1, 1}},
      {"UNIFORM_SURFACE", 2, 1, "", {-2, -1, 0, 1, 2, 3, 4}, {-1, 0, 1, 2, 3}},
      {"QUASI_UNIFORM_SURFACE", 2, 1, "", {0, 0, 0, 1, 2, 2, 2}, {0, 0, 1, 2, 2}},
      {"BEZIER_SURFACE", 3, 2, "", {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1}},
  };
  for (const Form& f : forms) {
    for (const bool rational : {false, true}) {
      // The record is read once, outside the scale loop, so both scales convert the same data and
      // any difference comes from the conversion.
      const auto record = surface_record(form_body(f, rational));
      for (const double s : {1.0, 25.4}) {
        ConversionScaleScope scope(s);
        auto surface = convert_surface_any(record);
        ASSERT_TRUE(surface) << f.entity << " rational " << rational << ": "
                             << surface.error().message;
        const auto pu = static_cast<std::size_t>(f.u_degree);
        const auto pv = static_cast<std::size_t>(f.v_degree);
        // The usable range runs from knot p to knot n. For the uniform form in u, with p = 2 and n
        // = 4, that is 0 to 2, although the knots span -2 to 4.
        const double u0 = f.u_knots[pu], u1 = f.u_knots[kRows];
        const double v0 = f.v_knots[pv], v1 = f.v_knots[kColumns];
        for (const double a : {0.0, 0.13, 0.5, 0.77}) {
          for (const double b : {0.0, 0.31, 0.6, 0.9}) {
            const double u = u0 + a * (u1 - u0), v = v0 + b * (v1 - v0);
            const Point3 want = iso_point(f.u_knots, pu, f.v_knots, pv, rational, s, u, v);
            // The tolerance grows with s because rounding errors grow with the coordinates.
            EXPECT_NEAR(core::distance(surface->evaluate(u, v), want), 0.0, 1e-12 * s * 10)
                << f.entity << " rational " << rational << " s=" << s << " at " << u << "," << v;
          }
        }
        // Knots and weights are as read; only the points carry the scale.
        if (rational) {
          const auto& nurbs = std::get<geometry::NurbsSurface>(surface->kind);
          EXPECT_EQ(nurbs.u_knot_vec().as_slice(), f.u_knots) << f.entity;
          EXPECT_EQ(nurbs.control_points()[1][2].w, net_weight(1, 2));
        } else {
          const auto& plain = std::get<geometry::BsplineSurface<Point3>>(surface->kind);
          EXPECT_EQ(plain.v_knot_vec().as_slice(), f.v_knots) << f.entity;
          // The net point at (3, 2) has x = 3 and y = 2, so each coordinate must come out
          // multiplied by s exactly.
          EXPECT_EQ(plain.control_point(3, 2), Point3(3 * s, 2 * s, net_point(3, 2).z * s));
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantorel::kernel::io::convert
