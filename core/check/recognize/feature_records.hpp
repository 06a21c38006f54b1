#pragma once
// The features that recognition reports for one body. Lengths in mm, areas
// in mm²; every number is rounded to six decimals (round6).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kernel/core/vector_math.hpp"

namespace vantorel::core::check {

using kernel::core::Point3;
using kernel::core::Vector3;

// The part's hole feature that made a recognized hole.
struct HoleWizardLink {
  std::string feature;
  std::string kind;
  std::optional<std::string> standard;
  std::optional<std::string> size;
  std::optional<std::string> fit;
  std::string role;  // "drill", "counterbore" or "counterdrill"
  std::vector<std::string> callout;

  bool operator==(const HoleWizardLink&) const = default;
};

struct RecognizedHole {
  std::string id;  // "h1", "h2", ... in report order
  std::vector<std::uint32_t> face_ids;       // walls and inside faces, ascending
  std::vector<std::uint32_t> wall_face_ids;  // ascending
  double diameter = 0.0;
  Vector3 axis;  // canonical: its largest component positive
  Point3 center;  // halfway along the wall
  double depth = 0.0;
  bool through = false;
  std::vector<Point3> near;  // one reference point per entry of face_ids
  std::optional<HoleWizardLink> wizard;
  std::optional<std::string> thread;
  // A counterbore or counterdrill cylinder: the id of the drilled hole of
  // the same hole that it belongs to, so that one hole is not counted twice.
  std::optional<std::string> part_of = std::nullopt;

  bool operator==(const RecognizedHole&) const = default;
};

struct RecognizedBoss {
  std::string id;  // "b1", "b2", ...
  std::vector<std::uint32_t> face_ids;
  std::vector<std::uint32_t> wall_face_ids;
  double diameter = 0.0;
  Vector3 axis;
  Point3 center;
  double height = 0.0;
  std::vector<Point3> near;

  bool operator==(const RecognizedBoss&) const = default;
};

struct RecognizedFillet {
  std::string id;  // "r1", "r2", ...
  std::vector<std::uint32_t> face_ids;
  std::optional<double> radius;
  bool convex = true;
  std::vector<Point3> near;

  bool operator==(const RecognizedFillet&) const = default;
};

struct RecognizedChamfer {
  std::string id;  // "c1", "c2", ...
  std::vector<std::uint32_t> face_ids;  // exactly one
  double width = 0.0;     // between the two rails, across the face
  double distance = 0.0;  // setback along the neighbouring faces
  bool convex = true;
  std::vector<Point3> near;

  bool operator==(const RecognizedChamfer&) const = default;
};

struct RecognizedPlane {
  std::uint32_t face_id = 0;
  Vector3 normal;  // zero when the face has none
  double area = 0.0;
  Point3 point;

  bool operator==(const RecognizedPlane&) const = default;
};

// A thread the part models on a body, as its regeneration records it.
struct RecognizedThread {
  std::string feature;
  std::string body;
  bool internal = false;
  std::string standard;
  std::string designation;
  std::string thread_class;  // "class"
  double major = 0.0;
  double minor = 0.0;
  double pitch = 0.0;
  Point3 origin;
  Vector3 axis;
  double length = 0.0;
  bool modeled = false;
  bool left_hand = false;
  double wall = 0.0;  // radius of the threaded wall; not reported

  bool operator==(const RecognizedThread&) const = default;
};

struct BodyFeatures {
  std::string body_id;
  std::uint64_t faces = 0;
  std::vector<RecognizedHole> holes;
  std::vector<RecognizedBoss> bosses;
  std::vector<RecognizedFillet> fillets;
  std::vector<RecognizedChamfer> chamfers;
  std::vector<RecognizedPlane> planes;  // at most kReportedPlaneLimit
  std::uint64_t planes_omitted = 0;
  std::vector<RecognizedThread> threads;  // the part's threads of this body
};

}  // namespace vantorel::core::check
