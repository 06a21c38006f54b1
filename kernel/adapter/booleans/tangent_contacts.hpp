#pragma once
// Two bodies that touch along a line only: a flat face lying tangent on a
// cylinder, or two cylinders with parallel axes touching from outside or
// inside. The boolean kernel then fails at every tolerance or returns a
// shell that touches itself along the line (a non-manifold edge); this
// finds the contact so that the refusal can name the faces and the line.
//
// Candidates come from exact analytic tests (axes parallel within 1e-9,
// distances within J = 1e-7 × size); each is confirmed on face meshes at
// tol2 = max(0.002 × size, 0.001) at 65 stations along the line, a station
// counting when both faces' triangles lie within 3 × tol2 of it. size is
// the larger bounding-box diagonal of the two bodies (1 for a body without
// a box), at least 0.001. Faces are numbered shell by shell, face by face,
// from zero.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kernel/core/vector_math.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// Copies of the body's faces (sharing edges and surfaces), shells in order,
// then faces in order.
std::vector<topology::Face> body_faces(const topology::Solid& body);

// One exact contact before its confirmation on the meshes. The first face
// belongs to the body `first_body` names (0 the first, 1 the second); the
// second face, always a cylinder, to the other body.
struct ContactCandidate {
  std::string description;  // "planar" or "cylinder, radius <r, 4 decimals>"
  unsigned first_body = 0;
  std::size_t first_face = 0;
  std::size_t second_face = 0;
  core::Point3 point;      // on the contact line
  core::Vector3 direction;  // unit, along the line
  double second_radius = 0.0;
};

// The confirmed part of the contact line, and the sentence naming it:
// "face <i> of the first body (<description>) is tangent to face <j> of the
// second body (cylinder, radius <r>) along the line from (<x>, <y>, <z>) to
// (<x>, <y>, <z>)", lengths and coordinates with four decimals.
struct TangentContact {
  std::string message;
  core::Point3 from;
  core::Point3 to;
};

// One flag per face of `own`: 0 where the face's cylinder form, whatever it
// is, could take part in no candidate against `other` that the meshes
// confirm, so that the costly recognition of a free-form face is left out.
// A spline face counts only when its control box comes within 10 × tol2 of
// a face of `other` that is, or may be, a cylinder, or of a plane face that
// its recognition samples lie on one side of (a tangent cylinder's
// boundary does, within the recognition and candidate tolerances; a
// cylinder crossing the plane does not). Revolution faces always count, and
// faces of other kinds never do. `size` as for the candidates.
std::vector<std::uint8_t> contact_cylinder_faces(const std::vector<topology::Face>& own,
                                                 const std::vector<topology::Face>& other,
                                                 double size);

// The first candidate confirmed at two stations or more, or none. Planar
// faces of the first body against cylinders of the second come first, then
// the reverse, then pairs of cylinders. Cancellation unwinds to the caller.
std::optional<TangentContact> tangent_contact_line(const topology::Solid& first,
                                                   const topology::Solid& second);

// The contact's message when a boolean result shows it: some result shell
// has, at the points 1/4, 1/2 and 3/4 along the contact line, two faces
// whose nearby triangles face back to back (normals' dot product below
// −0.9). Writes "ADAPTER tangent_contact_line <seconds>s" under the ladder
// trace.
std::optional<std::string> tangent_contact_in_result(const topology::Solid& first,
                                                     const topology::Solid& second,
                                                     std::span<const topology::Shell> result);

}  // namespace vantorel::kernel::adapter
