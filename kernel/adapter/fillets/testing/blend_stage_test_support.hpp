#pragma once
// Shells and staged constructions for the tests of the blend stages (tests
// only): boxes with vertex i + 2j + 4k at corner (i, j, k), the context and
// first phase for edges named by their end vertices, the stages run in
// order up to a chosen one, and the checks every finished shell must pass.
#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kernel/adapter/blends/blend_faces.hpp"
#include "kernel/adapter/blends/build_blends.hpp"
#include "kernel/adapter/blends/corner_points.hpp"
#include "kernel/adapter/blends/end_caps.hpp"
#include "kernel/adapter/blends/shell_closure.hpp"
#include "kernel/adapter/blends/trimmed_edges.hpp"
#include "kernel/adapter/booleans/boolean_calls.hpp"
#include "kernel/adapter/edits/checked_solid.hpp"
#include "kernel/adapter/fillets/blend_shell.hpp"
#include "kernel/topology/shell_condition.hpp"
#include "kernel/topology/testing/test_solids.hpp"

namespace vantorel::kernel::adapter::blend::testing {

using topology::testing::BuiltShell;

// An x × y × z box from the origin, faces bottom, top, front (y = 0), back,
// left (x = 0), right.
inline BuiltShell box(double x, double y, double z) {
  std::vector<Point3> points;
  for (int k = 0; k < 2; ++k)
    for (int j = 0; j < 2; ++j)
      for (int i = 0; i < 2; ++i) points.emplace_back(i * x, j * y, k * z);
  return topology::testing::build_shell(points, topology::testing::cube_loops());
}

inline Edge edge_between(const BuiltShell& shell, std::size_t a, std::size_t b) {
  const VertexId va = shell.vertices.at(a).id(), vb = shell.vertices.at(b).id();
  for (const Face& f : shell.faces)
    for (const Wire& w : f.boundaries())
      for (const Edge& e : w)
        if ((e.front().id() == va && e.back().id() == vb) ||
            (e.front().id() == vb && e.back().id() == va))
          return e;
  throw std::logic_error("no edge between these vertices");
}

// How far the stages run.
enum class Through { kClassified, kCornerPoints, kTrimmedEdges, kEndCaps };

// One construction on a shell, its tables filled up to a stage.
struct Staged {
  BlendContext context;
  BlendTables tables;
  std::vector<Edge> selected;
  base::Result<void, BlendError> status;

  Staged(const BuiltShell& shell, std::initializer_list<std::pair<std::size_t, std::size_t>> edges,
         double size, bool chamfer = false, bool curvature_continuous = false,
         Through through = Through::kEndCaps)
      : context(make_blend_context(shell.faces, size, chamfer, curvature_continuous)) {
    for (const auto& [a, b] : edges) selected.push_back(edge_between(shell, a, b));
    status = classify_blend_vertices(context, selected, tables);
    if (status.has_value() && through >= Through::kCornerPoints)
      status = place_corner_points(context, tables);
    if (status.has_value() && through >= Through::kTrimmedEdges)
      status = trim_neighbouring_edges(context, tables);
    if (status.has_value() && through >= Through::kEndCaps) status = build_end_caps(context, tables);
  }

  // The message of the failure that stopped the stages, "" when none did.
  std::string failure() const { return status.has_value() ? "" : status.error().message; }

  // The remaining two stages.
  base::Result<BlendResult, BlendError> finish() const {
    if (!status.has_value()) return base::Err(status.error());
    auto faces = build_blend_faces(context, tables);
    if (!faces.has_value()) return base::Err(std::move(faces).error());
    return close_blended_shell(context, tables, std::move(faces).value());
  }
};

// The point of the vertex stored under (v, face) in corner_points.
inline Point3 corner_point(const Staged& s, const Vertex& v, std::uint64_t face) {
  return entry(s.tables.corner_points, VertexFace{v.id(), face}).point();
}

// A finished shell: closed, a valid solid, its volume (none when it cannot
// be measured).
inline std::optional<double> checked_volume(const std::vector<Face>& faces) {
  EXPECT_EQ(topology::shell_condition_of_faces(faces), topology::ShellCondition::Closed);
  auto solid = solid_from_shells_checked("blend", {topology::Shell{faces}});
  EXPECT_TRUE(solid.has_value()) << (solid.has_value() ? "" : solid.error().message);
  if (!solid.has_value()) return std::nullopt;
  return solid_volume(solid.value());
}

}  // namespace vantorel::kernel::adapter::blend::testing
