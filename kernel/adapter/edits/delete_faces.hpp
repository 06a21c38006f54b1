#pragma once
// Deleting faces from an exact body and closing the solid again. Three ways
// are tried in this order; the first that gives a valid solid wins:
//   1. close openings: every removed face leaves whole boundary loops on the
//      faces that stay (a hole's wall, a boss's sides and top); those loops
//      are dropped and the faces that stay cover the gap;
//   2. heal: the removed faces are blend strips or bands, and their
//      neighbours are extended until they meet (heal_after_delete.hpp);
//   3. close openings again, with the selection completed by every region
//      of faces it cuts off from the rest of its shell (a boss's top when
//      only its walls were picked).
// Face numbers are those of the body's edge-face incidence.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/edits/heal_after_delete.hpp"
#include "kernel/adapter/queries/edge_face_incidence.hpp"
#include "kernel/api/operation_records.hpp"
#include "kernel/api/shape_handle.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The delete-faces slot. Before the guard: the body's admission errors,
// then "delete: no faces selected" (kind Refused). Under the guard labelled
// "delete faces": "face id <id> does not exist (body has <n> faces)" and
// "delete: cannot remove every face of the body" (kind Refused), and when
// no way works "cannot delete and heal face(s) [<ids>]: <reason>" (kind
// Invalid, with advice), <reason> being the heal's refusal. The body given
// is never changed.
KernelResult<api::DeleteFacesResult> delete_faces_operation(const api::ShapeHandle& body,
                                                            std::span<const std::uint32_t> face_ids);

// Ways 1 and 3: the new body, or none when the removed faces do not leave
// whole loops, when a shell would lose every face, or when the result is
// not a valid solid (that error is not kept).
std::optional<api::ShapeHandle> close_openings(std::span<const topology::Shell> shells,
                                               const EdgeFaceIncidence& incidence,
                                               const FaceIndexSet& removed);

// The set plus, in every shell holding a selected face whose other faces
// fall into several regions (connected across edges between two faces that
// stay), every region but the largest (on equal sizes, the one holding the
// lowest face number stays).
FaceIndexSet complete_enclosed_regions(const EdgeFaceIncidence& incidence,
                                       const FaceIndexSet& selected);

// The members, ascending.
std::vector<std::uint32_t> sorted_face_ids(const FaceIndexSet& set);

}  // namespace vantorel::kernel::adapter
