#pragma once
// A reference plane feature carries the members of a plane reference flat
// in its own object, so it is that record and reads and writes through its
// mapping.
#include "core/part/values/plane_ref.hpp"

namespace vantorel::core::part {

using PlaneFeature = PlaneRef;

}  // namespace vantorel::core::part
