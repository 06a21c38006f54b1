#pragma once
// The enumerations shared by the part records. Each reads from its name as
// a string, or from an object holding the name as its only key with a null
// value (below a feature's tag, an empty object as the value too), and is
// written as its name.
#include "core/part/values/writing.hpp"

namespace vantorel::core::part {

// How a feature's solid is combined with the part's bodies.
enum class BodyOperation { kNew, kAdd, kCut, kIntersect };
// The side an extrusion grows to from its sketch plane.
enum class ExtrudeDirection { kNormal, kReverse, kSymmetric };
// Size family of holes and threads.
enum class HoleStandard { kIso, kAnsi };
// The kind of a face's surface.
enum class SurfaceKind { kPlane, kCylinder, kCone, kSphere, kTorus, kFreeform };
// A signed world axis.
enum class AxisDirection { kPosX, kNegX, kPosY, kNegY, kPosZ, kNegZ };
// One side of a body's axis-aligned bounding box.
enum class BoundsFilter { kMaxX, kMinX, kMaxY, kMinY, kMaxZ, kMinZ };
// A world axis without sense.
enum class AxisName { kX, kY, kZ };
// The three standard planes through the world origin.
enum class BasePlane { kXY, kXZ, kYZ };

}  // namespace vantorel::core::part

namespace vantorel::base::json {

#define VANTOREL_PART_UNIT_ENUM(Type)                          \
  template <>                                                  \
  struct Mapping<core::part::Type> : UnitEnumMapping<core::part::Type> { \
    static const UnitEnum<core::part::Type>& description();    \
  };

VANTOREL_PART_UNIT_ENUM(BodyOperation)
VANTOREL_PART_UNIT_ENUM(ExtrudeDirection)
VANTOREL_PART_UNIT_ENUM(HoleStandard)
VANTOREL_PART_UNIT_ENUM(SurfaceKind)
VANTOREL_PART_UNIT_ENUM(AxisDirection)
VANTOREL_PART_UNIT_ENUM(BoundsFilter)
VANTOREL_PART_UNIT_ENUM(AxisName)
VANTOREL_PART_UNIT_ENUM(BasePlane)

#undef VANTOREL_PART_UNIT_ENUM

}  // namespace vantorel::base::json
