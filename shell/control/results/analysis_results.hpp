#pragma once
// Results of the body analyses the control methods answer: mass properties
// and measurements, as value trees (objects print sorted by key). Measures
// are floats, whole values keeping ".0"; a measure that is not finite is
// null; a bounding box is {max, min}.
#include "base/json/value.hpp"
#include "core/check/measure/mass_report.hpp"
#include "core/check/measure/measurement.hpp"

namespace vantorel::shell::control {

// [x, y, z].
base::json::Value point_json(const kernel::core::Point3& p);
base::json::Value vector_json(const kernel::core::Vector3& v);
// {"max": [..], "min": [..]}.
base::json::Value bbox_json(const kernel::meshing::BoundingBox& box);

// {area, bbox, bodies?, centerOfMass, density?, mass?, material?,
// unassigned?, volume}: lists only when not empty.
base::json::Value mass_properties_result_json(const core::check::MassPropertiesReport& report);
// The rows of "bodies": bodyId, volume, then material, density and mass
// when the body has a material.
base::json::Value body_mass_rows_json(const std::vector<core::check::BodyMass>& rows);

// {a, angle?, b?, centerDistance?, distance?, exact, method, tolerance?, warnings}.
base::json::Value measure_result_json(const core::check::Measurement& measurement);
base::json::Value measured_entity_json(const core::check::EntityGeometry& entity);

}  // namespace vantorel::shell::control
