#pragma once
// Small T-mesh builders shared by the T-mesh and T-spline tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kernel/geometry/tmesh.hpp"

namespace vantorel::kernel::geometry::testing {

using Position = std::function<core::Point3(double s, double t)>;

inline core::Point3 wavy(double s, double t) {
  return {s, t, std::sin(1.3 * s) * std::cos(0.7 * t) + 0.2 * s * t};
}

inline TmeshControlPointHandle loose_point(core::Point3 p, double s, double t) {
  TmeshControlPointState state;
  state.point = p;
  state.knot_coordinates = {s, t};
  return std::make_shared<TmeshControlPoint>(std::move(state));
}

inline void link(const TmeshControlPointHandle& a, const TmeshControlPointHandle& b,
                 TmeshDirection d, double k) {
  ASSERT_TRUE(TmeshControlPoint::connect(a, b, d, k).has_value());
}

inline void set_edge(const TmeshControlPointHandle& p, TmeshDirection d, double k) {
  p->write()->connection(d) = TmeshConnection::edge_condition(k);
}

// A full grid: column i at s[i], row j at t[j] (equal neighbours allowed),
// edge conditions of `edge` outward on the border. Point (i, j) is at list
// index j·s.size() + i.
inline Tmesh grid_mesh(const std::vector<double>& s, const std::vector<double>& t, double edge,
                       const std::function<core::Point3(std::size_t, std::size_t)>& position) {
  const std::size_t ns = s.size(), nt = t.size();
  std::vector<TmeshControlPointHandle> points;
  for (std::size_t j = 0; j < nt; ++j)
    for (std::size_t i = 0; i < ns; ++i) points.push_back(loose_point(position(i, j), s[i], t[j]));
  const auto at = [&](std::size_t i, std::size_t j) { return points[j * ns + i]; };
  for (std::size_t j = 0; j < nt; ++j) {
    for (std::size_t i = 0; i < ns; ++i) {
      if (i + 1 < ns) link(at(i, j), at(i + 1, j), TmeshDirection::Right, s[i + 1] - s[i]);
      if (j + 1 < nt) link(at(i, j), at(i, j + 1), TmeshDirection::Up, t[j + 1] - t[j]);
      if (i == 0) set_edge(at(i, j), TmeshDirection::Left, edge);
      if (i + 1 == ns) set_edge(at(i, j), TmeshDirection::Right, edge);
      if (j == 0) set_edge(at(i, j), TmeshDirection::Down, edge);
      if (j + 1 == nt) set_edge(at(i, j), TmeshDirection::Up, edge);
    }
  }
  // connect() moved the coordinates by the intervals; keep the exact values.
  for (std::size_t j = 0; j < nt; ++j)
    for (std::size_t i = 0; i < ns; ++i) at(i, j)->write()->knot_coordinates = {s[i], t[j]};
  return Tmesh(std::move(points));
}

// A T-mesh drawn by rows and vertical segments: every row is linked from
// point to point; a column segment {s, t_from, t_to} links the points at s
// between those heights; border points get edge conditions of `edge`
// outward; every other slot stays empty (a T-junction).
struct TmeshSketch {
  std::vector<std::pair<double, std::vector<double>>> rows;  // t, its s values
  std::vector<std::array<double, 3>> columns;                // s, t_from, t_to
  double edge = 0.25;
};

struct SketchedMesh {
  Tmesh mesh;
  std::map<std::pair<double, double>, TmeshControlPointHandle> at;  // by (s, t)
};

inline SketchedMesh sketch_mesh(const TmeshSketch& sketch, const Position& position = wavy) {
  SketchedMesh out;
  std::vector<TmeshControlPointHandle> points;
  double s_min = INFINITY, s_max = -INFINITY, t_min = INFINITY, t_max = -INFINITY;
  for (const auto& [t, row] : sketch.rows) {
    for (double s : row) {
      points.push_back(loose_point(position(s, t), s, t));
      out.at[{s, t}] = points.back();
      s_min = std::min(s_min, s), s_max = std::max(s_max, s);
      t_min = std::min(t_min, t), t_max = std::max(t_max, t);
    }
    for (std::size_t i = 0; i + 1 < row.size(); ++i)
      link(out.at[{row[i], t}], out.at[{row[i + 1], t}], TmeshDirection::Right,
           row[i + 1] - row[i]);
  }
  for (const auto& [s, from, to] : sketch.columns) {
    std::vector<double> heights;
    for (const auto& [key, point] : out.at)
      if (key.first == s && key.second >= from && key.second <= to) heights.push_back(key.second);
    std::sort(heights.begin(), heights.end());
    for (std::size_t i = 0; i + 1 < heights.size(); ++i)
      link(out.at[{s, heights[i]}], out.at[{s, heights[i + 1]}], TmeshDirection::Up,
           heights[i + 1] - heights[i]);
  }
  for (const auto& [key, point] : out.at) {
    if (key.first == s_min) set_edge(point, TmeshDirection::Left, sketch.edge);
    if (key.first == s_max) set_edge(point, TmeshDirection::Right, sketch.edge);
    if (key.second == t_min) set_edge(point, TmeshDirection::Down, sketch.edge);
    if (key.second == t_max) set_edge(point, TmeshDirection::Up, sketch.edge);
    point->write()->knot_coordinates = key;
  }
  out.mesh = Tmesh(std::move(points));
  return out;
}

// Two facing T-junctions: the column s = 0.5 stops at t = 1 from below and
// starts again at t = 3 above, so both rays through the gap walk around the
// face [0, 1.5] × [1, 3]. The row t = 4 starts at s = 0.5, so going on
// from the column s = 0 instead of s = 0.5 would show.
inline TmeshSketch facing_junctions() {
  const std::vector<double> row{0, 0.5, 1.5, 3};
  return {{{0, row}, {1, row}, {3, row}, {4, {0.5, 1.5, 3}}, {6, row}},
          {{0, 0, 6}, {1.5, 0, 6}, {3, 0, 6}, {0.5, 0, 1}, {0.5, 3, 6}}};
}

// The ray up from (0.5, 1) meets the row t = 2.5 between its points 0.25
// and 1, passing the point 0.25 first.
inline TmeshSketch offset_column_above() {
  return {{{0, {0, 0.5, 1}}, {1, {0, 0.5, 1}}, {2.5, {0, 0.25, 1}}, {4.5, {0, 0.25, 1}}},
          {{0, 0, 4.5}, {1, 0, 4.5}, {0.5, 0, 1}, {0.25, 2.5, 4.5}}};
}

// The ray up from (0.5, 1) meets the row t = 2.5 right of the column
// s = 0.25, which ends there; the walk goes on from the column s = 0.
inline TmeshSketch column_ending_beside_ray() {
  return {{{0, {0, 0.25, 0.5, 1}}, {1, {0, 0.25, 0.5, 1}}, {2.5, {0, 0.25, 1}}, {4.5, {0, 1}}},
          {{0, 0, 4.5}, {1, 0, 4.5}, {0.25, 0, 2.5}, {0.5, 0, 1}}};
}

}  // namespace vantorel::kernel::geometry::testing
