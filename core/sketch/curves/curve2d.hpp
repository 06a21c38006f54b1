#pragma once
// The one planar curve type of the sketch layer. Every kind runs over
// t in [0, 1]: t = 0 is the start, t = 1 the end.
//
//   Line     start + t·(end − start)
//   Arc      center + radius·(cos a, sin a),        a = start_angle + t·sweep
//   Ellipse  center + cos a·major + sin a·minor,    a = start + t·sweep
//   Bezier   a chain of rational Bézier segments; the parameter is spread
//            evenly over the segments (s = t·n, segment ⌊s⌋ at u = s − ⌊s⌋),
//            not by arc length.
//
// Angles are radians; a positive sweep runs counter-clockwise. A circle is an
// arc with start angle 0 and sweep 2π. Rational control points are stored
// weighted, (w·x, w·y, w). Every operation is a pure function of its
// arguments.
#include <utility>
#include <variant>
#include <vector>

namespace vantorel::core::sketch {

struct Point2 {
  double x = 0.0;
  double y = 0.0;

  bool operator==(const Point2&) const = default;
};

// (w·x, w·y, w); the Cartesian point is (wx / w, wy / w).
struct HomogeneousPoint {
  double wx = 0.0;
  double wy = 0.0;
  double w = 1.0;

  bool operator==(const HomogeneousPoint&) const = default;
};

// Degree = size − 1; one point is a point, two a straight piece.
using BezierSegment = std::vector<HomogeneousPoint>;

struct CurveSample {
  double t = 0.0;
  Point2 point;

  bool operator==(const CurveSample&) const = default;
};

struct Box2 {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;

  bool operator==(const Box2&) const = default;
};

struct ClosestParam {
  double t = 0.0;
  double distance = 0.0;
};

struct Curve2d {
  struct Line {
    Point2 start;
    Point2 end;
    bool operator==(const Line&) const = default;
  };
  struct Arc {
    double radius = 0.0;
    double start_angle = 0.0;
    double sweep = 0.0;
    Point2 center;
    bool operator==(const Arc&) const = default;
  };
  struct Ellipse {
    double start = 0.0;
    double sweep = 0.0;
    Point2 center;
    Point2 major;  // center → curve at parameter angle 0
    Point2 minor;  // center → curve at parameter angle π/2
    bool operator==(const Ellipse&) const = default;
  };
  // At least one segment, each with at least one point.
  struct Bezier {
    std::vector<BezierSegment> segments;
    bool operator==(const Bezier&) const = default;
  };

  std::variant<Line, Arc, Ellipse, Bezier> kind;

  bool operator==(const Curve2d&) const = default;

  Point2 point_at(double t) const;
  Point2 derivative(double t) const;
  Point2 tangent_at(double t) const;  // unit
  double size() const;                // scales tolerances
  double length() const;
  Box2 bounding_box() const;
  std::vector<CurveSample> tessellate(double tolerance) const;
  ClosestParam closest_param(Point2 p) const;
  // The part from a to b re-parameterised over [0, 1]; b < a wraps over the
  // end (arcs, ellipses, chains).
  Curve2d sub_curve(double a, double b) const;
};

inline constexpr double kFullTurn = 6.283185307179586;

// Rational Bézier primitives on one segment of m ≥ 1 points.
std::vector<BezierSegment> de_casteljau_levels(const BezierSegment& points, double u);
Point2 rational_bezier_point(const BezierSegment& points, double u);
Point2 rational_bezier_derivative(const BezierSegment& points, double u);
std::pair<BezierSegment, BezierSegment> split_bezier(const BezierSegment& points, double u);

// (wx / w, wy / w) of each point, in order; a zero weight divides as it does.
std::vector<Point2> dehomogenize_points(const std::vector<HomogeneousPoint>& points);

}  // namespace vantorel::core::sketch
