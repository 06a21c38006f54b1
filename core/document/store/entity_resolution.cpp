/*
 * Turns a reference to a point, face, edge or body into the geometry a measurement works with.
 * resolve_entity answers points directly and otherwise finds the model and hands over to the
 * resolver for an import, a part or an assembly. Imports are measured on their display mesh, parts
 * on the kernel's body, and assembly bodies on the kernel's body where it can be measured and on
 * the mesh otherwise. Assembly results are then moved from the body's own frame to the component's
 * place. The mappings at the end define how a reference is written in JSON.
 */
#include "core/document/store/entity_resolution.hpp"

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "core/assembly/mates/mate_reference.hpp"
#include "core/check/measure/entities.hpp"
#include "core/document/store/analysis_errors.hpp"
#include "core/document/store/mass_properties.hpp"
#include "core/regen/measure/mesh_measure.hpp"
#include "kernel/api/kdm_buffer.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using check::EntityKind;
using check::MeasuredEntity;
using operation::ErrorCode;
using operation::OpError;

using Resolved = base::Result<MeasuredEntity, OpError>;

OpError bad_request(std::string message) { return OpError::make(ErrorCode::kBadRequest, std::move(message)); }
OpError not_found(std::string message) { return OpError::make(ErrorCode::kNotFound, std::move(message)); }

// Tests whether an id was given, not its value, so id 0 is accepted.
base::Result<std::uint32_t, OpError> require_entity_id(const std::optional<std::uint32_t>& id) {
  if (!id) return base::Err(bad_request("faces and edges need a numeric 'id' (from get_selection or the viewport)"));
  return *id;
}

// Any kind other than a face is worded as an edge, so this is meant for those two kinds only.
OpError missing_entity(EntityKind kind, std::uint32_t id, const std::string& body_id) {
  return not_found(std::string(kind == EntityKind::kFace ? "no face " : "no edge ") + std::to_string(id) +
                   " on body '" + body_id + "'");
}

// Needs no model or body. The coordinates are the caller's own, so the entity is exact with a
// tolerance of zero.
Resolved point_entity(const EntityRef& ref) {
  if (!ref.point) return base::Err(bad_request("a point needs 'point': [x, y, z]"));
  const auto& [x, y, z] = *ref.point;
  // A NaN or an infinity would spread through the distance arithmetic later on, where its source
  // is hard to see.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
    return base::Err(bad_request("point coordinates must be finite numbers"));
  const check::Point3 p{x, y, z};
  MeasuredEntity e;
  e.geometry.kind = EntityKind::kPoint;
  e.geometry.geometry = "point";
  e.geometry.point = p;
  e.primitives = {check::DistancePrimitive::point(p)};
  e.shapes = {check::AnalyticShape::at(p)};
  e.tolerance = 0.0;
  e.exact = true;
  return e;
}

// A face or edge measured on a display mesh, in the measurement's terms.
MeasuredEntity from_mesh_measure(const regen::MeasuredEntity& m) {
  MeasuredEntity e;
  check::EntityGeometry& g = e.geometry;
  // Whatever is not an edge becomes a face. That holds because whole bodies and points are handled
  // before a mesh measurement is made.
  g.kind = m.kind == regen::EntityKind::kEdge ? EntityKind::kEdge : EntityKind::kFace;
  g.id = m.id;
  g.geometry = m.geometry_name;
  g.area = m.geometry.area;
  g.length = m.geometry.length;
  g.volume = m.geometry.volume;
  g.radius = m.geometry.radius;
  g.diameter = m.geometry.diameter;
  g.center = m.geometry.center;
  g.axis = m.geometry.axis;
  g.normal = m.geometry.normal;
  g.direction = m.geometry.direction;
  g.sweep_degrees = m.geometry.sweep_degrees;
  g.start = m.geometry.start;
  g.end = m.geometry.end;
  g.centroid = m.geometry.centroid;
  g.point = m.geometry.point;
  g.bbox = m.bbox;
  for (const regen::MeasurePrimitive& p : m.primitives) {
    using K = regen::MeasurePrimitive::Kind;
    // The two enums are separate types, so each kind is translated by name; what is neither a
    // point nor a segment counts as a triangle.
    const auto kind = p.kind == K::kPoint     ? check::DistancePrimitive::Kind::kPoint
                      : p.kind == K::kSegment ? check::DistancePrimitive::Kind::kSegment
                                              : check::DistancePrimitive::Kind::kTriangle;
    e.primitives.push_back({kind, p.points, 0});
  }
  e.shapes = {check::AnalyticShape{}};
  // The mesh only approximates the shape, so its tolerance travels with the entity and `exact` is
  // false.
  e.tolerance = m.tolerance;
  e.exact = false;
  return e;
}

Resolved imported_entity(const OpenImport& import, const std::string& model_id, const std::string& body_id,
                         const EntityRef& ref) {
  const ImportedBody* body = nullptr;
  for (const ImportedBody& b : import.bodies)
    if (b.id == body_id) {
      body = &b;
      break;
    }
  if (body == nullptr) return base::Err(not_found("no body '" + body_id + "' in model '" + model_id + "'"));
  static const std::vector<std::uint8_t> kNoBytes;
  // A body without mesh bytes goes through the decoder as an empty buffer, so the outcome is
  // decided there. A decoding error is answered as kInternal, since the stored mesh is at fault
  // and not the request.
  auto mesh = kernel::api::decode_kdm_buffer(body->mesh ? *body->mesh : kNoBytes);
  if (!mesh)
    return base::Err(OpError::make(ErrorCode::kInternal, "mesh: " + kernel::api::to_string(mesh.error())));
  if (ref.kind == EntityKind::kBody) {
    const kernel::meshing::DisplayMesh& one = mesh.value();
    // The mass function takes a list of meshes; the span presents this single one as a list
    // without copying it.
    return check::mesh_body_entity(one, kernel::meshing::mesh_mass_properties(std::span(&one, 1)));
  }
  auto id = require_entity_id(ref.id);
  if (!id) return base::Err(id.error());
  const auto measured = ref.kind == EntityKind::kFace ? regen::measure_face(mesh.value(), id.value())
                                                      : regen::measure_edge(mesh.value(), id.value());
  if (!measured) return base::Err(missing_entity(ref.kind, id.value(), body_id));
  return from_mesh_measure(*measured);
}

Resolved part_entity(const ModelStore& store, const OpenPart& part, const std::string& model_id,
                     const std::string& body_id, const EntityRef& ref) {
  ResultHandle result;
  {
    // Only the result handle is taken under the lock. The search and the kernel's measurement run
    // without it, so a slow measurement does not hold up changes to the part.
    std::shared_lock lock(part.state_lock());
    result = part.state().result;
  }
  const operation::DisplayBody* body = nullptr;
  if (result)
    for (const operation::DisplayBody& b : result->bodies)
      if (b.id == body_id) {
        body = &b;
        break;
      }
  // A part that has no result yet is answered in the same way as an unknown body id.
  if (body == nullptr) return base::Err(not_found("no body '" + body_id + "' in model '" + model_id + "'"));
  auto measured = store.measured_body(body->solid);
  // A part has no mesh fallback here, unlike an assembly body: if the kernel cannot measure the
  // solid, the request fails.
  if (!measured) return base::Err(op_error_from_kernel(measured.error()));
  const kernel::api::BodyMeasurement& m = *measured.value();
  if (ref.kind == EntityKind::kBody) {
    std::optional<check::BodyMassValues> mass;
    // Mass properties are an extra. When they fail, `mass` stays unset and the body entity is
    // still returned.
    if (auto props = mass_properties(store, model_id, body_id))
      mass = check::BodyMassValues{props.value().volume, props.value().area, props.value().center_of_mass,
                                   props.value().bbox};
    return check::body_entity(m, mass);
  }
  auto id = require_entity_id(ref.id);
  if (!id) return base::Err(id.error());
  auto entity = ref.kind == EntityKind::kFace ? check::face_entity(m, id.value()) : check::edge_entity(m, id.value());
  if (!entity) return base::Err(missing_entity(ref.kind, id.value(), body_id));
  return std::move(*entity);
}

// A face, edge or whole body of an assembly body measured on its display
// mesh, in the body's own frame.
Resolved component_entity_from_mesh(const kernel::meshing::DisplayMesh& mesh, EntityKind kind,
                                    const std::optional<std::uint32_t>& ref_id, const std::string& body_id) {
  if (kind == EntityKind::kBody) return check::mesh_body_entity(mesh, kernel::meshing::mesh_mass_properties(std::span(&mesh, 1)));
  auto id = require_entity_id(ref_id);
  if (!id) return base::Err(id.error());
  const auto measured = kind == EntityKind::kFace ? regen::measure_face(mesh, id.value()) : regen::measure_edge(mesh, id.value());
  if (!measured) return base::Err(missing_entity(kind, id.value(), body_id));
  return from_mesh_measure(*measured);
}

// Works in three steps: find the component and its source body from the two halves of the id,
// measure that body in its own frame, then place the result in the assembly. The measurement
// itself does not depend on the placement, so several components of one source differ only in the
// last step.
Resolved assembly_entity(const ModelStore& store, const OpenAssembly& assembly, const std::string& model_id,
                         const std::string& body_id, const EntityRef& ref) {
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
  {
    // The copied pointer keeps this result alive after the lock is released, even if a newer one
    // replaces it meanwhile. `component` below points into it.
    std::shared_lock lock(assembly.state_lock);
    result = assembly.result;
  }
  // Splits at the first slash only: "c2/b0" gives component "c2" and body "b0", while "c2/x/b0"
  // gives the inner id "x/b0".
  const std::size_t slash = body_id.find('/');
  if (slash == std::string::npos)
    return base::Err(bad_request("assembly bodies are named \"<componentId>/<bodyId>\" (got \"" + body_id + "\")"));
  const std::string component_id = body_id.substr(0, slash);
  const std::string inner_id = body_id.substr(slash + 1);
  const OpError missing = not_found("no body '" + body_id + "' in assembly '" + model_id + "'");
  const assembly::regen::ComponentState* component = nullptr;
  if (result)
    for (const auto& c : result->components)
      if (c.id == component_id) {
        component = &c;
        break;
      }
  // Suppressed components and those without a loaded source get the same answer as an unknown id.
  // The source is dereferenced right after, so this check must stay in front.
  if (component == nullptr || component->state == assembly::refs::ComponentLoadState::kSuppressed || !component->source)
    return base::Err(missing);
  const assembly::regen::LoadedSource& source = *component->source;
  // The size stands for "not found", since no valid index can equal it. An index is kept, rather
  // than a pointer, because the model's body list is read at the same position.
  std::size_t index = source.bodies.size();
  for (std::size_t i = 0; i < source.bodies.size(); ++i)
    if (source.bodies[i].id == inner_id) {
      index = i;
      break;
    }
  if (index == source.bodies.size()) return base::Err(missing);
  const assembly::regen::SourceBody& body = source.bodies[index];

  std::shared_ptr<const kernel::api::BodyMeasurement> measurement;
  // Both lists are matched by position, so the index has to be in range for the model's list as
  // well. A body without a solid, or past the end of that list, keeps a null measurement and is
  // measured on its mesh.
  if (body.solid && index < source.model.bodies.size())
    measurement = assembly::measure_component_body_once(*store.kernel(), source.model.bodies[index]);
  // A placeholder: each branch below either assigns it or returns.
  Resolved resolved = base::Err(OpError{});
  if (!measurement) {
    static const kernel::meshing::DisplayMesh kNoMesh;
    // Also reached when the kernel was asked but gave no measurement. A body without a mesh is
    // measured as an empty one.
    resolved = component_entity_from_mesh(body.mesh ? *body.mesh : kNoMesh, ref.kind, ref.id, body_id);
  } else if (ref.kind == EntityKind::kBody) {
    std::optional<check::BodyMassValues> mass;
    if (const kernel::api::KernelOperations* ops = store.kernel()->operations()) {
      try {
        if (auto props = ops->mass_properties(*body.solid))
          mass = check::BodyMassValues{props->volume, props->area, props->centroid, props->bbox};
      } catch (const kernel::Cancelled&) {
        // Has to come before the catch-all, which would otherwise turn a cancelled request into a
        // body without mass properties.
        throw;
      } catch (...) {
        // A crash leaves the body without mass properties, like a failure.
      }
    }
    resolved = check::body_entity(*measurement, mass);
  } else {
    auto id = require_entity_id(ref.id);
    if (!id) return base::Err(id.error());
    auto entity = ref.kind == EntityKind::kFace ? check::face_entity(*measurement, id.value())
                                                : check::edge_entity(*measurement, id.value());
    if (!entity) return base::Err(missing_entity(ref.kind, id.value(), body_id));
    resolved = std::move(*entity);
  }
  // A failed result holds no entity to place, so it leaves before value() is called.
  if (!resolved) return resolved;
  const auto& r = component->placement.rotation;
  const auto& t = component->placement.translation;
  // The nine rotation numbers are stored row by row, but from_cols takes columns, so each column
  // picks every third number. A quarter turn about z, stored as 0,-1,0, 1,0,0, 0,0,1, has the
  // first column (0,1,0): the body's x axis ends up along y.
  check::place_entity(resolved.value(), kernel::core::Matrix3::from_cols({r[0], r[3], r[6]}, {r[1], r[4], r[7]}, {r[2], r[5], r[8]}),
                      {t.x, t.y, t.z});
  return resolved;
}

}  // namespace

// The error is plain text without an error code, so the caller decides how to report it.
base::Result<EntityRef, std::string> read_entity_ref(const base::json::Value& value) {
  auto read = base::json::from_value<EntityRef>(value);
  if (!read) return base::Err(read.error().text());
  return std::move(read.value());
}

Resolved resolve_entity(const ModelStore& store, const std::string& default_model_id, const EntityRef& ref) {
  // Comes before the model lookup, so a point is resolved even if its reference names an unknown
  // model.
  if (ref.kind == EntityKind::kPoint) return point_entity(ref);
  // The reference's own model id wins over the default, so references resolved with the same
  // default can lie in different models.
  const std::string model_id = ref.model_id.value_or(default_model_id);
  if (!ref.body_id) return base::Err(bad_request("a " + std::string(check::entity_kind_word(ref.kind)) + " needs 'bodyId'"));
  const std::string& body_id = *ref.body_id;
  // Holds the model by shared pointer, so it stays alive during the measurement even if it is
  // closed in the store.
  const std::optional<OpenModel> found = store.find_model(model_id);
  if (!found) return base::Err(no_model_error(model_id));
  Resolved resolved = base::Err(OpError{});
  if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(found->model)) {
    return base::Err(bad_request("model '" + model_id + "' is a drawing; measure its source part instead"));
  } else if (const auto* import = std::get_if<std::shared_ptr<OpenImport>>(&found->model)) {
    resolved = imported_entity(**import, model_id, body_id, ref);
  } else if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&found->model)) {
    resolved = part_entity(store, **part, model_id, body_id, ref);
  } else {
    // Takes whatever the branches above left over. A further model type in the variant would throw
    // std::bad_variant_access here until it gets a branch of its own.
    resolved = assembly_entity(store, *std::get<std::shared_ptr<OpenAssembly>>(found->model), model_id, body_id, ref);
  }
  if (!resolved) return resolved;
  // Set in one place for imports, parts and assemblies. An assembly body keeps its full id,
  // component part included.
  resolved.value().geometry.model_id = model_id;
  resolved.value().geometry.body_id = body_id;
  return resolved;
}

}  // namespace vantorel::core::document

namespace vantorel::base::json {

using core::check::EntityKind;
using core::document::EntityRef;

// These words are the JSON values of `kind`, so changing one breaks the requests that use it. The
// table is a local static, built once on first use.
const UnitEnum<EntityKind>& Mapping<EntityKind>::description() {
  static const UnitEnum<EntityKind> e("EntityKind", {{"face", EntityKind::kFace},
                                                     {"edge", EntityKind::kEdge},
                                                     {"body", EntityKind::kBody},
                                                     {"point", EntityKind::kPoint}});
  return e;
}

// Only `kind` has to be present. Which of the other fields a kind needs is judged during
// resolution, so a face without an id is read without error and refused later with a message that
// says what is missing.
const Record<EntityRef>& Mapping<EntityRef>::record() {
  static const auto r = Record<EntityRef>("EntityRef")
                            .field("kind", &EntityRef::kind)
                            .field("modelId", &EntityRef::model_id, kDefault | kSkipIfNone)
                            .field("bodyId", &EntityRef::body_id, kDefault | kSkipIfNone)
                            .field("id", &EntityRef::id, kDefault | kSkipIfNone)
                            .field("point", &EntityRef::point, kDefault | kSkipIfNone);
  return r;
}

}  // namespace vantorel::base::json
