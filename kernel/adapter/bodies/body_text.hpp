#pragma once
// The body text: the one form in which an exact solid leaves the kernel as
// data, stored by the geometry cache of part files and read back by any
// later run. It is the compact JSON array [1, record], 1 being the format
// version and record the solid's index-table record (body_record_json.hpp).
//
// serialize_body_operation  the handle's solid as text; refusals of the
//   admission unchanged; "cannot serialize the solid: <why>" (kind 8) for a
//   solid holding a number that is not finite, which could never be read
//   back, or one whose record cannot be made (a stop while copying it).
//   Not guarded, not cancellable.
// deserialize_body_operation  a new solid body from text. Refusals, kind 3:
//   "invalid serialized solid: <reader's sentence at line L column C>",
//   "serialized solid format <v> is not 1", "invalid serialized solid:
//   <topology sentence>", and "invalid serialized solid: <element> holds
//   <degenerate geometry>" for geometry that later kernel code would divide
//   by or invert (a plane without area, a sphere of radius 0, a torus of
//   tube radius 0, a revolution axis of length 0, a placement without
//   inverse, a rational control point of weight 0 or below). The
//   conversion runs under the guard as "deserialize" (crash kind 6,
//   cancellation kind 7); reading is neither guarded nor cancellable. The
//   solid is returned as the text describes it: not validated, reoriented or
//   renumbered.
// deserialize_valid_body_operation  the same, then the solid's validity
//   check (solid_validity.hpp): a solid the check rejects is refused with
//   "invalid serialized solid: <its message>" (kind 3), so that no operation
//   ever starts on it; a stop inside the check keeps its crash (kind 6), a
//   cancellation gives "the operation was cancelled" (kind 7). The kernel's
//   body-text slot reads through this one.
#include <string>
#include <string_view>

#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"

namespace vantorel::kernel::adapter {

KernelResult<std::string> serialize_body_operation(const ShapeHandle& body);
KernelResult<ShapeHandle> deserialize_body_operation(std::string_view text);
KernelResult<ShapeHandle> deserialize_valid_body_operation(std::string_view text);

}  // namespace vantorel::kernel::adapter
