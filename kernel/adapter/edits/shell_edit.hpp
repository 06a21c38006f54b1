#pragma once
// The edit of one shell that the rebuild after face edits carries out.
//
// The first three lists have exactly one entry per face of the shell, in the
// shell's face order; a face is a "moved face" when it has a replacement
// surface or a transform. Vertices and edges are named by their handles
// (identity, not position): a merge pair makes two vertices one vertex, a
// rail pair names the two side edges of a removed blend strip, each shared
// by the strip and one face that stays.
#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/geometry/model_surface.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The rails' ends are read along their curves (the stored vertex pair), so
// the edge that replaces them runs the way rail_a's curve does.
struct RailPair {
  topology::Edge rail_a;
  topology::Edge rail_b;
  // rail_b's curve runs the way rail_a's does (start beside start).
  bool same_direction = false;
};

struct ShellEdit {
  // The face's replacement surface.
  std::vector<std::optional<geometry::Surface>> new_surfaces;
  // A rigid motion applied to the face's surface (column order, as the
  // kernel stores matrices).
  std::vector<std::optional<core::Matrix4>> transforms;
  // The face is deleted from the shell.
  std::vector<bool> removed;
  std::vector<std::pair<topology::Vertex, topology::Vertex>> merge_vertices;
  std::vector<RailPair> rail_pairs;

  // An edit that changes nothing, its per-face lists sized for the shell.
  static ShellEdit for_faces(std::size_t face_count) {
    ShellEdit edit;
    edit.new_surfaces.resize(face_count);
    edit.transforms.resize(face_count);
    edit.removed.assign(face_count, false);
    return edit;
  }
};

}  // namespace vantorel::kernel::adapter
