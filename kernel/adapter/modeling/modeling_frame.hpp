#pragma once
// The frame of the modeling operations (extrude, revolve, box, cylinder,
// transform, draft, shell). It is the adapter's operation frame
// (operation_frame.hpp) with the guard of guard.hpp, plus the two entries
// the modeling operations need besides framed_on_solid:
//   framed_on_face     admission of a profile face ("shape belongs to
//                      another kernel", "expected a face, got a solid", the
//                      mesh-only refusal), then the argument check, then the
//                      work under the guard;
//   framed_on_numbers  operations that take no body: the argument check,
//                      then the work under the guard.
// Argument checks run before the guard, so their refusals (kind 5, no
// advice) answer even while the caller's cancel flag is raised. The work
// returns the finished body (a topology::Solid or topology::Face), which the
// frame wraps into a new handle, or its own KernelResult. A stop inside the
// work answers "kernel crashed during <label>: <text>" (kind 6), a raised
// cancel flag "the operation was cancelled" (kind 7), whatever the work
// produced.
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kernel/adapter/bodies/guard.hpp"
#include "kernel/adapter/bodies/kernel_error.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/bodies/operation_frame.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

// The labels that name each modeling operation in its crash message.
inline constexpr std::string_view kExtrudeLabel = "extrude";
inline constexpr std::string_view kRevolveLabel = "revolve";
inline constexpr std::string_view kBoxLabel = "box";
inline constexpr std::string_view kCylinderLabel = "cylinder";
inline constexpr std::string_view kTransformLabel = "transform";
inline constexpr std::string_view kShellLabel = "shell";
inline constexpr std::string_view kDraftLabel = "draft";

// A new handle holding the only reference to the finished body.
inline ShapeHandle wrap_body(topology::Solid solid) { return make_solid_handle(std::move(solid)); }
inline ShapeHandle wrap_body(topology::Face face) { return make_face_handle(std::move(face)); }
inline ShapeHandle wrap_body(ShapeHandle handle) { return handle; }

namespace modeling_detail {

template <class Body>
KernelResult<ShapeHandle> wrap_answer(Body&& body) {
  return wrap_body(std::forward<Body>(body));
}
template <class Body>
KernelResult<ShapeHandle> wrap_answer(KernelResult<Body>&& body) {
  if (!body.has_value()) return base::Err(std::move(body.error()));
  return wrap_body(std::move(body.value()));
}

}  // namespace modeling_detail

// `check()` gives the refusal of the plain arguments or none; `work()` the
// body. Both on the calling thread.
template <class Check, class Work>
KernelResult<ShapeHandle> framed_on_numbers(std::string_view label, Check&& check, Work&& work) {
  if (std::optional<KernelError> refusal = check()) return base::Err(std::move(*refusal));
  return guarded(label, [&]() -> KernelResult<ShapeHandle> {
    return modeling_detail::wrap_answer(work());
  });
}

// The same on the face inside `profile`: `check(face)`, then `work(face)`;
// both read the face only.
template <class Check, class Work>
KernelResult<ShapeHandle> framed_on_face(std::string_view label, const ShapeHandle& profile,
                                         Check&& check, Work&& work) {
  KernelResult<const topology::Face*> face = face_from_shape(profile);
  if (!face.has_value()) return base::Err(std::move(face.error()));
  const topology::Face& admitted = *face.value();
  return framed_on_numbers(
      label, [&] { return check(admitted); }, [&] { return work(admitted); });
}

}  // namespace vantorel::kernel::adapter
