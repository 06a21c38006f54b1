#pragma once
// The answers of the body queries that describe a body without changing it:
// its edges and faces as the document core picks them, its separate pieces,
// its measurement for selection and drawings, and the batches of separated
// bodies. Every record is a plain copy owned by the caller; nothing in it
// refers back into the body. Record positions (`index`) count from 0 in the
// returned list, edges shell by shell in order of first use.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kernel/api/fitting.hpp"
#include "kernel/core/vector_math.hpp"
#include "kernel/meshing/display_mesh.hpp"

namespace vantorel::kernel::api {

using meshing::BoundingBox;

enum class EdgeKind : std::uint8_t { Line = 0, Circle = 1, Curve = 2 };

// One distinct edge, sampled in its listed direction (the direction of its
// first use as the faces orient their boundaries).
struct EdgeInfo {
  std::optional<core::Vector3> direction;  // lines: unit, from start to end
  std::optional<core::Point3> center;      // circles
  std::optional<double> radius;            // circles
  std::optional<core::Vector3> axis;       // circles: the edge turns counter-clockwise about it
  std::vector<core::Point3> samples;       // at equal parameter steps, both ends included
  core::Point3 start;
  core::Point3 end;
  double length = 0.0;  // chord of a line, swept angle × radius of a circle, else the polygon
  std::uint32_t index = 0;
  bool smooth = false;  // used twice, the two faces' normals agreeing there
  EdgeKind kind = EdgeKind::Curve;
  friend bool operator==(const EdgeInfo&, const EdgeInfo&) = default;
};

// One face: its boundary loops as closed polygons (no repeated closing
// point) and, for a plane, the plane as the face orients it.
struct FaceInfo {
  std::optional<core::Vector3> normal;
  std::optional<core::Point3> origin;
  std::vector<std::vector<core::Point3>> loops;
  std::uint32_t index = 0;
  bool planar = false;
  friend bool operator==(const FaceInfo&, const FaceInfo&) = default;
};

// One separate lump of a body: an outer shell with the voids inside it.
struct PieceInfo {
  BoundingBox bounds;
  std::uint64_t face_count = 0;
  double volume = 0.0;  // of material: outer shells outward, voids inward
  friend bool operator==(const PieceInfo&, const PieceInfo&) = default;
};

// One face of a measured body: its mesh wound like the face, its area and
// area centroid, and the simple form it was recognised as. `kind` None sets
// none of the optional fields.
struct FaceMeasurement {
  std::optional<core::Vector3> normal;  // planes
  std::optional<core::Vector3> axis;    // cylinders and tori
  std::optional<core::Point3> origin;   // plane point, a point on the axis, the centre
  std::optional<double> radius;         // cylinders and spheres; a torus's tube
  // A torus's distance from its axis to its tube's centres: the face's own
  // torus where its surface is one, else the torus fitted to its mesh.
  std::optional<double> major_radius;
  std::vector<core::Point3> positions;
  std::vector<std::array<std::uint32_t, 3>> triangles;
  double area = 0.0;
  // The area is the measuring mesh's (refined where a form was fitted): the
  // surface measure did not take the face's shell, so it holds only to the
  // mesh's chords.
  bool area_from_mesh = false;
  core::Point3 centroid;
  std::uint32_t index = 0;
  SurfaceFitKind kind = SurfaceFitKind::None;
  friend bool operator==(const FaceMeasurement&, const FaceMeasurement&) = default;
};

struct BodyMeasurement {
  std::vector<FaceMeasurement> faces;
  std::vector<EdgeInfo> edges;
  double tolerance = 0.0;  // chord tolerance of the measuring tessellation
  friend bool operator==(const BodyMeasurement&, const BodyMeasurement&) = default;
};

}  // namespace vantorel::kernel::api
