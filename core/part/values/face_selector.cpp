#include "core/part/values/face_selector.hpp"

namespace vantorel::base::json {

const Record<core::part::FaceSelector>& Mapping<core::part::FaceSelector>::record() {
  using core::part::kWhenSet;
  using F = core::part::FaceSelector;
  static const auto r = Record<F>("FaceSelector")
                            .field("near", &F::near, kWhenSet)
                            .field("plane", &F::plane, kWhenSet)
                            .field("normal", &F::normal, kWhenSet)
                            .field("ids", &F::ids, kWhenSet)
                            .field("surface", &F::surface, kWhenSet)
                            .field("radius", &F::radius, kWhenSet)
                            .field("diameter", &F::diameter, kWhenSet)
                            .field("concave", &F::concave, kWhenSet)
                            .field("axis", &F::axis, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
