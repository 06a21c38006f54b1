#pragma once
// The finished mesh of a trimmed face.
//
// Ordinary modes: the constrained triangulation (face_triangulation.hpp),
// oriented by the normals, then the structuring filter.
//
// Iso-grid mode: the grid of parameter_division.hpp over the loops' box; a
// cell is full when its four corners, its centre and its four edge
// midpoints lie inside the loops; the result is the grid mesh (all grid
// points) with one quad per full cell, followed by the triangulation minus
// every face whose uv mean lies in a full cell (the two are not welded),
// oriented by the normals. Without a full cell, or with fewer than two grid
// values in a direction, it falls back to the oriented triangulation; the
// structuring filter never runs in this mode.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "kernel/mesh/poly_boundary.hpp"
#include "kernel/mesh/polygon_mesh.hpp"
#include "kernel/mesh/tessellation_options.hpp"
#include "kernel/meshing/mesh_trace.hpp"
#include "kernel/meshing/tessellation_surface.hpp"

namespace vantorel::kernel::meshing {

struct PreparedGrid;

// `prepared`, when given, as prepare_rectangle_face_grid made it for this
// surface, tolerance and options (see PreparedGrid).
template <TessellationSurface S>
mesh::PolygonMesh mesh_trimmed_face(const S& surface, const mesh::PolyBoundary& boundary,
                                    double tolerance, const mesh::TessellationOptions& options,
                                    std::uint64_t face = kModelFaceNumber,
                                    const PreparedGrid* prepared = nullptr);

// The grid mesh_trimmed_face would make of a face whose boundary runs around
// the rectangle `box` of `surface` along parameter lines, worked out ahead
// of the boundary; none for options that make no measuring mesh, whose
// triangulations never take one.
template <TessellationSurface S>
std::shared_ptr<const PreparedGrid> prepare_rectangle_face_grid(
    const S& surface, const ParameterRect& box, double tolerance,
    const mesh::TessellationOptions& options);

// Whether cell (i, j) of the coverage grid is full; point_inside holds the
// inside flags of the grid points (flat order, nv per row).
bool cell_is_full(std::size_t i, std::size_t j, std::span<const std::uint8_t> point_inside,
                  std::span<const double> u, std::span<const double> v,
                  const mesh::PolyBoundary& boundary);

// Whether the uv mean of the face's corners lies in a full cell; false for a
// corner without uv index and for means outside the division.
bool face_in_full_cell(std::span<const mesh::StandardVertex> corners,
                       std::span<const core::Vector2> uv_coords, std::span<const double> u,
                       std::span<const double> v, std::span<const std::uint8_t> cell_full);

extern template mesh::PolygonMesh mesh_trimmed_face(const ModelSurface&, const mesh::PolyBoundary&,
                                                    double, const mesh::TessellationOptions&,
                                                    std::uint64_t, const PreparedGrid*);
extern template mesh::PolygonMesh mesh_trimmed_face(const StepSurface&, const mesh::PolyBoundary&,
                                                    double, const mesh::TessellationOptions&,
                                                    std::uint64_t, const PreparedGrid*);
extern template std::shared_ptr<const PreparedGrid> prepare_rectangle_face_grid(
    const ModelSurface&, const ParameterRect&, double, const mesh::TessellationOptions&);

}  // namespace vantorel::kernel::meshing
