#include "core/part/values/enums.hpp"

namespace vantorel::base::json {

using namespace core::part;

const UnitEnum<BodyOperation>& Mapping<BodyOperation>::description() {
  static const UnitEnum<BodyOperation> e("BodyOperation", {{"new", BodyOperation::kNew},
                                                           {"add", BodyOperation::kAdd},
                                                           {"cut", BodyOperation::kCut},
                                                           {"intersect", BodyOperation::kIntersect}});
  return e;
}

const UnitEnum<ExtrudeDirection>& Mapping<ExtrudeDirection>::description() {
  static const UnitEnum<ExtrudeDirection> e("ExtrudeDirection", {{"normal", ExtrudeDirection::kNormal},
                                                                 {"reverse", ExtrudeDirection::kReverse},
                                                                 {"symmetric", ExtrudeDirection::kSymmetric}});
  return e;
}

const UnitEnum<HoleStandard>& Mapping<HoleStandard>::description() {
  static const UnitEnum<HoleStandard> e("HoleStandard", {{"iso", HoleStandard::kIso}, {"ansi", HoleStandard::kAnsi}});
  return e;
}

const UnitEnum<SurfaceKind>& Mapping<SurfaceKind>::description() {
  static const UnitEnum<SurfaceKind> e("SurfaceKind", {{"plane", SurfaceKind::kPlane},
                                                       {"cylinder", SurfaceKind::kCylinder},
                                                       {"cone", SurfaceKind::kCone},
                                                       {"sphere", SurfaceKind::kSphere},
                                                       {"torus", SurfaceKind::kTorus},
                                                       {"freeform", SurfaceKind::kFreeform}});
  return e;
}

const UnitEnum<AxisDirection>& Mapping<AxisDirection>::description() {
  static const UnitEnum<AxisDirection> e("AxisDirection", {{"+X", AxisDirection::kPosX},
                                                           {"-X", AxisDirection::kNegX},
                                                           {"+Y", AxisDirection::kPosY},
                                                           {"-Y", AxisDirection::kNegY},
                                                           {"+Z", AxisDirection::kPosZ},
                                                           {"-Z", AxisDirection::kNegZ}});
  return e;
}

const UnitEnum<BoundsFilter>& Mapping<BoundsFilter>::description() {
  static const UnitEnum<BoundsFilter> e("BoundsFilter", {{"max_x", BoundsFilter::kMaxX},
                                                         {"min_x", BoundsFilter::kMinX},
                                                         {"max_y", BoundsFilter::kMaxY},
                                                         {"min_y", BoundsFilter::kMinY},
                                                         {"max_z", BoundsFilter::kMaxZ},
                                                         {"min_z", BoundsFilter::kMinZ}});
  return e;
}

const UnitEnum<AxisName>& Mapping<AxisName>::description() {
  static const UnitEnum<AxisName> e("AxisName", {{"X", AxisName::kX}, {"Y", AxisName::kY}, {"Z", AxisName::kZ}});
  return e;
}

const UnitEnum<BasePlane>& Mapping<BasePlane>::description() {
  static const UnitEnum<BasePlane> e("BasePlane", {{"XY", BasePlane::kXY}, {"XZ", BasePlane::kXZ}, {"YZ", BasePlane::kYZ}});
  return e;
}

}  // namespace vantorel::base::json
