#pragma once
// Points, directions, vectors, placements and the axis placements, with the
// select AXIS_2_PLACEMENT. No value is tested here: a point may have any
// number of coordinates and a direction may be zero.
#include "kernel/io/entities/holder_core.hpp"

namespace vantorel::kernel::io::entities {

template <Form M>
struct CartesianPointT {
  VANTOREL_HOLDER(CartesianPointT, "CARTESIAN_POINT", "placement::CartesianPointHolder", name,
                  coordinates)
  Label name;
  CoordinateList coordinates;
};

template <Form M>
struct DirectionT {
  VANTOREL_HOLDER(DirectionT, "DIRECTION", "placement::DirectionHolder", name, direction_ratios)
  Label name;
  CoordinateList direction_ratios;
};

template <Form M>
struct VectorT {
  VANTOREL_HOLDER(VectorT, "VECTOR", "placement::VectorHolder", name, orientation, magnitude)
  Label name;
  Slot<M, DirectionT> orientation;
  double magnitude = 0.0;
};

template <Form M>
struct PlacementT {
  VANTOREL_HOLDER(PlacementT, "PLACEMENT", "placement::PlacementHolder", name, location)
  Label name;
  Slot<M, CartesianPointT> location;
};

template <Form M>
struct Axis1PlacementT {
  VANTOREL_HOLDER(Axis1PlacementT, "AXIS_1_PLACEMENT", "placement::Axis1PlacementHolder", name,
                  location, axis)
  Label name;
  Slot<M, CartesianPointT> location;
  std::optional<Slot<M, DirectionT>> axis;
};

template <Form M>
struct Axis2Placement2dT {
  VANTOREL_HOLDER(Axis2Placement2dT, "AXIS_2_PLACEMENT_2D", "placement::Axis2Placement2dHolder",
                  name, location, ref_direction)
  Label name;
  Slot<M, CartesianPointT> location;
  // The attribute must still be written: AXIS_2_PLACEMENT_2D('',#1,$) leaves this empty, but two
  // items alone fail the count check in read_attributes.
  std::optional<Slot<M, DirectionT>> ref_direction;
};

template <Form M>
struct Axis2Placement3dT {
  VANTOREL_HOLDER(Axis2Placement3dT, "AXIS_2_PLACEMENT_3D", "placement::Axis2Placement3dHolder",
                  name, location, axis, ref_direction)
  Label name;
  Slot<M, CartesianPointT> location;
  // Has the same type as ref_direction, so swapping the two in the macro list would still compile
  // and silently exchange the directions.
  std::optional<Slot<M, DirectionT>> axis;
  std::optional<Slot<M, DirectionT>> ref_direction;
};

// The keywords and the variant must run in the same order: read_record passes on the index of the
// matching keyword, and that index picks the alternative. AXIS_2_PLACEMENT_3D is at index 1, so it
// fills the second box. A bare list is refused, as it has no keyword to choose by.
template <Form M>
struct Axis2PlacementT {
  VANTOREL_SELECT(Axis2PlacementT, "AXIS_2_PLACEMENT", "placement::Axis2PlacementHolder",
                  "AXIS_2_PLACEMENT_2D", "AXIS_2_PLACEMENT_3D")
  std::variant<Box<Axis2Placement2dT<M>>, Box<Axis2Placement3dT<M>>> value;
};

using CartesianPointHolder = CartesianPointT<Form::Holder>;
using DirectionHolder = DirectionT<Form::Holder>;
using VectorHolder = VectorT<Form::Holder>;
using PlacementHolder = PlacementT<Form::Holder>;
using Axis1PlacementHolder = Axis1PlacementT<Form::Holder>;
using Axis2Placement2dHolder = Axis2Placement2dT<Form::Holder>;
using Axis2Placement3dHolder = Axis2Placement3dT<Form::Holder>;
using Axis2PlacementHolder = Axis2PlacementT<Form::Holder>;

// Three coordinates in place, with no block of their own.
static_assert(sizeof(CartesianPointHolder) <= 40);
static_assert(sizeof(DirectionHolder) <= 40);
static_assert(sizeof(VectorHolder) <= 48);

using CartesianPoint = CartesianPointT<Form::Owned>;
using Direction = DirectionT<Form::Owned>;
using Vector = VectorT<Form::Owned>;
using Placement = PlacementT<Form::Owned>;
using Axis1Placement = Axis1PlacementT<Form::Owned>;
using Axis2Placement2d = Axis2Placement2dT<Form::Owned>;
using Axis2Placement3d = Axis2Placement3dT<Form::Owned>;
using Axis2Placement = Axis2PlacementT<Form::Owned>;

}  // namespace vantorel::kernel::io::entities
