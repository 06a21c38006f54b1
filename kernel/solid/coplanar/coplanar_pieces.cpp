/*
 * Separates the divided faces that have a known flag from the rest, reading each face's identity
 * before the face is moved into either list.
 */
#include "kernel/solid/coplanar/coplanar_pieces.hpp"

#include <optional>

namespace vantorel::kernel::solid {

namespace {

// Looks one step up only: a flag on the parent's own parent is not found, and the face then counts
// as unknown.
std::optional<bool> known_flag(const DividedOperand& divided, const KnownSideMap& known,
                               FaceIdentity id) {
  if (const auto own = known.find(id); own != known.end()) return own->second;
  if (const auto parent = divided.predecessor_of_face.find(id);
      parent != divided.predecessor_of_face.end())
    if (const auto inherited = known.find(parent->second); inherited != known.end())
      return inherited->second;
  return std::nullopt;
}

}  // namespace

std::vector<CoplanarPiece> take_coplanar_pieces(DividedOperand& divided, const KnownSideMap& known) {
  std::vector<CoplanarPiece> pieces;
  if (known.empty()) return pieces;
  std::vector<WorkingFace> unknown;
  for (WorkingFace& face : divided.faces) {
    const FaceIdentity id = face_identity(face);
    if (const std::optional<bool> flag = known_flag(divided, known, id)) {
      divided.side_of_face.erase(id);
      pieces.push_back({std::move(face), *flag});
    } else {
      unknown.push_back(std::move(face));
    }
  }
  // The loop has moved every face out of the old list, so the list is replaced whole.
  divided.faces = std::move(unknown);
  return pieces;
}

}  // namespace vantorel::kernel::solid
