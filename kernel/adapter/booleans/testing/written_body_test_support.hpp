#pragma once
// A body held to what its STEP file shows another reader (tests only): no
// written edge shorter than the uncertainty the file declares, loops of one
// face touching only at a vertex they share, and the file reading back as a
// valid body of the same volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "kernel/adapter/import/work_items.hpp"
#include "kernel/api/kernel.hpp"
#include "kernel/geometry/step_surface_search.hpp"
#include "kernel/io/load/shell_conversion.hpp"
#include "kernel/io/load/step_load.hpp"

namespace vantorel::kernel::adapter::testing {

inline constexpr double kWrittenUncertainty = 1e-6;  // the uncertainty the files declare

// The distance from p to a written edge: the segment between its vertices
// for an unbounded curve (a line), else the nearest of dense samples over
// the curve's range, narrowed between that sample's neighbours (a sample
// alone misses a point on the curve by up to half a sample's step).
inline double written_edge_distance(const io::load::StepCompressedShell& shell, std::size_t index,
                                    const core::Point3& p) {
  const io::load::StepCompressedEdge& edge = shell.edges.at(index);
  const auto [t0, t1] = edge.curve.parameter_range();
  if (!std::isfinite(t0) || !std::isfinite(t1)) {
    const core::Point3 a = shell.vertices.at(edge.vertices.first),
                       b = shell.vertices.at(edge.vertices.second);
    const core::Vector3 d = b - a;
    const double s = std::clamp(core::dot(p - a, d) / std::max(core::dot(d, d), 1e-300), 0.0, 1.0);
    return core::distance(p, a + d * s);
  }
  double best = std::numeric_limits<double>::infinity();
  int nearest = 0;
  constexpr int kSamples = 4096;
  const auto at = [&](double t) { return core::distance(p, edge.curve.evaluate(t)); };
  for (int k = 0; k <= kSamples; ++k) {
    const double d = at(t0 + (t1 - t0) * k / kSamples);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  double lo = t0 + (t1 - t0) * std::max(nearest - 1, 0) / kSamples;
  double hi = t0 + (t1 - t0) * std::min(nearest + 1, kSamples) / kSamples;
  for (int k = 0; k < 100; ++k) {
    const double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
    if (at(m1) <= at(m2))
      hi = m2;
    else
      lo = m1;
  }
  return std::min(best, at(0.5 * (lo + hi)));
}

// The file's `shells` shells as written: no edge between two vertices
// closer than the uncertainty, and no vertex of a face's loop within it of
// an edge of another loop of that face unless the vertex is that edge's own.
inline void expect_clean_written_loops(const std::string& text, std::size_t shells = 1) {
  auto model = io::load::load_step_model(text, nullptr);
  ASSERT_TRUE(model);
  const std::vector<ShellRoot> roots = find_shell_roots(*model);
  ASSERT_EQ(roots.size(), shells);
  for (const ShellRoot& root : roots) {
    const io::load::StepCompressedShell shell =
        io::load::to_compressed_shell(root.shell->cfs_faces, *model).value().shell;
    for (const io::load::StepCompressedEdge& e : shell.edges) {
      if (e.vertices.first == e.vertices.second) continue;
      EXPECT_GT(
          core::distance(shell.vertices.at(e.vertices.first), shell.vertices.at(e.vertices.second)),
          kWrittenUncertainty);
    }
    for (std::size_t f = 0; f < shell.faces.size(); ++f) {
      const auto& loops = shell.faces[f].boundaries;
      for (std::size_t a = 0; a < loops.size(); ++a)
        for (std::size_t b = 0; b < loops.size(); ++b) {
          if (a == b) continue;
          for (const topology::CompressedEdgeIndex& use : loops[a])
            for (const std::size_t v : {shell.edges.at(use.index).vertices.first,
                                        shell.edges.at(use.index).vertices.second})
              for (const topology::CompressedEdgeIndex& other : loops[b]) {
                const auto& ends = shell.edges.at(other.index).vertices;
                if (v == ends.first || v == ends.second) continue;
                EXPECT_GT(written_edge_distance(shell, other.index, shell.vertices.at(v)),
                          kWrittenUncertainty)
                    << "face " << f << ": a vertex of loop " << a << " lies on loop " << b;
              }
        }
    }
  }
}

// What a reader takes for a written edge: its space curve alone.
inline const geometry::step_geometry::Curve& written_space_curve(
    const geometry::step_geometry::Curve& curve) {
  namespace sg = geometry::step_geometry;
  if (const auto* s = std::get_if<sg::SurfaceCurve>(&curve.kind))
    return written_space_curve(s->curve_3d.get());
  if (const auto* i = std::get_if<sg::IntersectionCurve>(&curve.kind))
    return written_space_curve(i->leader.get());
  return curve;
}

// The largest distance of 65 points of the curve from the surface, each
// searched from the foot of the one before.
inline double written_curve_gap(const geometry::step_geometry::Curve& curve,
                                const geometry::step_geometry::Surface& surface) {
  constexpr int kSamples = 64;
  const auto [t0, t1] = curve.parameter_range();
  std::optional<core::Point2> hint;
  double worst = 0;
  for (int k = 0; k <= kSamples; ++k) {
    const core::Point3 p = curve.evaluate(t0 + (t1 - t0) * k / kSamples);
    // The nearer of the feet searched from the last foot and afresh: a
    // search from a hint may settle on a farther stationary point.
    double gap = std::numeric_limits<double>::infinity();
    for (const std::optional<core::Point2>& from : {hint, std::optional<core::Point2>()}) {
      const auto uv = geometry::step_geometry::nearest_parameter(surface, p, from, 100);
      if (!uv) continue;
      const double d = core::distance(surface.evaluate(uv->x, uv->y), p);
      if (d < gap) {
        gap = d;
        hint = uv;
      }
    }
    worst = std::max(worst, gap);
  }
  return worst;
}

// Every written edge lies on each face it bounds within the uncertainty.
inline void expect_written_edges_on_faces(const std::string& text) {
  auto model = io::load::load_step_model(text, nullptr);
  ASSERT_TRUE(model);
  for (const ShellRoot& root : find_shell_roots(*model)) {
    const io::load::StepCompressedShell shell =
        io::load::to_compressed_shell(root.shell->cfs_faces, *model).value().shell;
    for (std::size_t f = 0; f < shell.faces.size(); ++f)
      for (const auto& wire : shell.faces[f].boundaries)
        for (const topology::CompressedEdgeIndex& use : wire)
          EXPECT_LE(written_curve_gap(written_space_curve(shell.edges.at(use.index).curve),
                                      shell.faces[f].surface),
                    kWrittenUncertainty)
              << "edge " << use.index << " off face " << f;
  }
}

// The body is valid, measures `volume` (within `reach`, 1e-9 of it
// unless given), and its file has clean loops and reads back as `lumps`
// valid bodies of that volume (`read_share`, beside the reach).
inline void expect_written_body(const api::KernelOperations& ops,
                                const api::KernelResult<api::ShapeHandle>& body, double volume,
                                std::size_t lumps = 1, double read_share = 1e-6,
                                std::optional<double> reach = std::nullopt) {
  ASSERT_TRUE(body) << body.error().message;
  EXPECT_TRUE(ops.validity_check(*body).value().valid);
  EXPECT_NEAR(ops.mass_properties(*body).value().volume, volume, reach.value_or(1e-9 * volume));
  const auto text = ops.step_export(std::span(&*body, 1), "body");
  ASSERT_TRUE(text) << text.error().message;
  expect_clean_written_loops(*text, lumps);
  const std::vector<std::uint8_t> bytes(text->begin(), text->end());
  const auto read = ops.direct_edit()->import_step(bytes);
  ASSERT_TRUE(read) << read.error().message;
  ASSERT_EQ(read->bodies.size(), lumps);
  double read_volume = 0.0;
  for (const auto& lump : read->bodies) {
    EXPECT_TRUE(ops.validity_check(lump.shape).value().valid);
    read_volume += ops.mass_properties(lump.shape).value().volume;
  }
  EXPECT_NEAR(read_volume, volume, read_share * volume + reach.value_or(0.0));
}

// The written loops of one face that both pass through `p` (a point of
// touch of two circles) meet there at a vertex they share: another reader
// takes two loops touching inside their edges for loops that cross.
inline void expect_loops_share_vertex_at(const api::KernelOperations& ops,
                                         const api::ShapeHandle& body, const core::Point3& p) {
  const auto text = ops.step_export(std::span(&body, 1), "body");
  ASSERT_TRUE(text);
  auto model = io::load::load_step_model(*text, nullptr);
  ASSERT_TRUE(model);
  for (const ShellRoot& root : find_shell_roots(*model)) {
    const io::load::StepCompressedShell shell =
        io::load::to_compressed_shell(root.shell->cfs_faces, *model).value().shell;
    for (const auto& face : shell.faces) {
      std::vector<std::vector<std::size_t>> at;  // per loop: its vertices at p
      std::size_t passing = 0;
      for (const auto& loop : face.boundaries) {
        bool near = false;
        std::vector<std::size_t> ends;
        for (const topology::CompressedEdgeIndex& use : loop) {
          near = near || written_edge_distance(shell, use.index, p) <= 1e-6;
          for (const std::size_t v : {shell.edges.at(use.index).vertices.first,
                                      shell.edges.at(use.index).vertices.second})
            if (core::distance(shell.vertices.at(v), p) <= 1e-6) ends.push_back(v);
        }
        if (!near) continue;
        ++passing;
        at.push_back(ends);
      }
      if (passing < 2) continue;
      ASSERT_EQ(at.size(), 2u);
      const bool shared = std::any_of(at[0].begin(), at[0].end(), [&](std::size_t v) {
        return std::find(at[1].begin(), at[1].end(), v) != at[1].end();
      });
      EXPECT_TRUE(shared) << "two loops touch at (" << p.x << ", " << p.y << ", " << p.z
                          << ") without a vertex they share";
    }
  }
}

}  // namespace vantorel::kernel::adapter::testing
