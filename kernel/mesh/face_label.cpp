/*
 * Keeps the face label in a per-thread integer, so it needs no lock, and the switch in one object
 * all threads share.
 */
#include "kernel/mesh/face_label.hpp"

#include "base/env.hpp"

namespace vantorel::kernel::mesh {
namespace {

thread_local std::uint64_t face_label_slot = kNoFaceLabel;

// constinit forbids dynamic initialisation, so even another file's static initialiser finds this
// constructed.
constinit base::EnvSwitch verified_footpoint{"MT_MESH_VERIFIED_FOOTPOINT",
                                             base::EnvRule::kUnlessZero};

}  // namespace

void set_current_face_label(std::uint64_t face) { face_label_slot = face; }

std::string current_face_label() {
  // The largest 64-bit value is reserved, so a face with that number would also print "?".
  return face_label_slot == kNoFaceLabel ? std::string("?") : std::to_string(face_label_slot);
}

bool verified_footpoint_enabled() { return verified_footpoint.get(); }

}  // namespace vantorel::kernel::mesh
