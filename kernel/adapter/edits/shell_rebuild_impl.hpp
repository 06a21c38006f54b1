#pragma once
// Working tables of one shell's rebuild after a face edit, shared by the
// vertex-and-edge half (shell_rebuild.cpp) and the blend-strip-and-face half
// (blend_strip_rebuild.cpp). Used by this folder only.
//
// Notation. f is a local face index (position in the shell's face list), its
// body-wide id is offset + f. Vertices get indices in order of first meeting
// during the shell walk; merged vertices form a group named by its root, the
// group's smallest index. Edges are kept in their curve's direction (front =
// the vertex at the curve's start), in order of first use. A "moved" face has
// a replacement surface or a transform; its target surface is the surface it
// will lie on, its extended surface the target with a cylinder or cone
// lengthened so that neighbours can meet it beyond its old boundary.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "kernel/adapter/edits/shell_edit.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_curve.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter::rebuild_detail {

// A step of the rebuild: nothing, or the message that ends it.
using Step = base::Result<void, std::string>;

struct EdgeEntry {
  topology::Edge edge;            // in its curve's direction
  std::vector<std::size_t> faces;  // faces using it, first use, no repeats
};

struct GroupResult {
  std::optional<topology::Vertex> vertex;  // the new vertex of the group
  bool changed = false;                     // the position was recomputed
  bool rigid = false;                       // ... by one common transform
  core::Matrix4 transform = core::Matrix4::identity();
};

struct ShellRebuild {
  ShellRebuild(std::span<const topology::Face> faces, const ShellEdit& edit, double model_size,
               std::uint64_t offset)
      : faces(faces), edit(edit), model_size(model_size), offset(offset) {}

  std::span<const topology::Face> faces;
  const ShellEdit& edit;
  double model_size;
  std::uint64_t offset;

  std::vector<geometry::Surface> targets;
  std::vector<geometry::Surface> extended;
  std::vector<bool> moved;

  std::vector<EdgeEntry> edges;
  std::unordered_map<topology::EdgeId, std::size_t> edge_index;

  std::vector<topology::Vertex> vertices;
  std::vector<core::Point3> vertex_points;
  std::vector<std::vector<std::size_t>> vertex_faces;
  std::unordered_map<topology::VertexId, std::size_t> vertex_index;

  std::vector<std::size_t> roots;
  std::map<std::size_t, std::vector<std::size_t>> groups;  // root → indices
  std::vector<GroupResult> results;                        // by root

  std::vector<std::optional<topology::Edge>> new_edges;  // by edge index

  // rail edge → (pair index, side 0 for rail_a, 1 for rail_b)
  std::unordered_map<topology::EdgeId, std::pair<std::size_t, int>> rail_sides;
  std::vector<topology::Edge> meeting_edges;  // one per rail pair

  std::uint64_t face_id(std::size_t f) const { return offset + f; }
  bool removed(std::size_t f) const { return edit.removed[f]; }
  bool is_rail(topology::EdgeId id) const { return rail_sides.contains(id); }
  // Not a rail, and some face using it is removed.
  bool edge_is_dropped(std::size_t edge) const;
  // The group root of a vertex of the shell; another vertex stops the work.
  std::size_t vertex_root(const topology::Vertex& vertex) const;
  const topology::Vertex& new_vertex(std::size_t root) const { return *results[root].vertex; }
};

// Every entry differs by less than 1e-12.
bool transforms_equal(const core::Matrix4& a, const core::Matrix4& b);

// The point near `start` where the surfaces meet, checked to lie on each of
// them within 1e-6 · max(size, 1); otherwise the meeting check's message or
// "face <id> cannot be extended to meet its neighbours near (x, y, z) (only
// planes, cylinders and cones can be extended)".
base::Result<core::Point3, std::string> meeting_point_on_faces(
    const core::Point3& start, std::span<const geometry::Surface* const> surfaces,
    std::span<const std::uint64_t> face_ids, double model_size);

// The curve through the points, parameterised by chord length on [0, 1];
// "an edge near (x, y, z) degenerates" (the report point) when two
// consecutive points lie within 1e-12 · size, or the fit's own message.
base::Result<geometry::Curve, std::string> interpolate_edge_points(
    std::span<const core::Point3> points, double model_size, const core::Point3& report_point);

// "(1.00, -2.50, 0.00)".
std::string point_text(const core::Point3& p);

// The steps of the blend-strip half, in the order the rebuild runs them.
Step check_rails(ShellRebuild& r);
Step build_meeting_edges(ShellRebuild& r);
base::Result<std::vector<topology::Face>, std::string> reassemble_faces(const ShellRebuild& r);

}  // namespace vantorel::kernel::adapter::rebuild_detail
