#pragma once
// Taking the pieces whose side the imprint already knows out of an
// operand's divided faces, before the others are classified by rays.
//
// A divided face is known when its own identity is in the known-side map, or
// else when the face it was cut from is (a piece inherits its parent's
// flag). Known faces leave `faces` and `side_of_face`; the predecessor map
// stays as it is. The flag is the imprint's: true when the covering face of
// the other operand points the opposite way.
#include <unordered_map>
#include <vector>

#include "kernel/solid/divide/divide_faces.hpp"

namespace vantorel::kernel::solid {

struct CoplanarPiece {
  WorkingFace face;
  bool opposite;
};

// Working-face identity → the imprint's opposite flag.
using KnownSideMap = std::unordered_map<FaceIdentity, bool>;

// The known faces, moved out in division order; `divided.faces` keeps the
// others in their order.
std::vector<CoplanarPiece> take_coplanar_pieces(DividedOperand& divided, const KnownSideMap& known);

}  // namespace vantorel::kernel::solid
