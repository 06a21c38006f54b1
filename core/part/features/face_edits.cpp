/*
 * Gives the four face edits their JSON form, one record table each. In all of them `faces` is
 * required and comes first, `target` is optional and comes last, and unknown keys are refused. The
 * tables share no state: each is built on the first call and the same object is returned
 * afterwards.
 */
#include "core/part/features/face_edits.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::DeleteFace;
using core::part::kWhenSet;
using core::part::MoveFace;
using core::part::OffsetFace;
using core::part::ResizeHole;

const Record<DeleteFace>& Mapping<DeleteFace>::record() {
  static const auto r = Record<DeleteFace>("DeleteFace")
                            .field("faces", &DeleteFace::faces)
                            .field("target", &DeleteFace::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<OffsetFace>& Mapping<OffsetFace>::record() {
  // `distance` has no write condition because it is required, while an absent `tangent` stays out
  // of the text.
  static const auto r = Record<OffsetFace>("OffsetFace")
                            .field("faces", &OffsetFace::faces)
                            .field("distance", &OffsetFace::distance)
                            .field("tangent", &OffsetFace::tangent, kWhenSet)
                            .field("target", &OffsetFace::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<MoveFace>& Mapping<MoveFace>::record() {
  // `direction` stands before `distance`, and written bodies and refusal lists follow that order.
  static const auto r = Record<MoveFace>("MoveFace")
                            .field("faces", &MoveFace::faces)
                            .field("direction", &MoveFace::direction, kWhenSet)
                            .field("distance", &MoveFace::distance)
                            .field("tangent", &MoveFace::tangent, kWhenSet)
                            .field("target", &MoveFace::target, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<ResizeHole>& Mapping<ResizeHole>::record() {
  // The size is a `diameter`; a `radius` key is accepted inside `faces` only, as a filter.
  static const auto r = Record<ResizeHole>("ResizeHole")
                            .field("faces", &ResizeHole::faces)
                            .field("diameter", &ResizeHole::diameter)
                            .field("target", &ResizeHole::target, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
