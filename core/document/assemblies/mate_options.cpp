/*
 * Resolves two mate references against the stored regeneration and lists the mate types that fit
 * the pair. Each reference becomes solver geometry in its component's coordinates, is moved by the
 * component's placement, and is kept in two forms: one for the geometric checks and one for
 * display. The candidate types are then tried in a fixed order, which is also the order of the
 * answer. Only the copy of the result handle needs the model's read lock.
 */
#include "core/document/assemblies/mate_options.hpp"

#include <shared_mutex>

#include "core/assembly/refs/resolved_reference.hpp"
#include "core/assembly/regen/body_references.hpp"
#include "core/assembly/solver/mate_geometry.hpp"
#include "core/operation/values/body_record.hpp"

namespace vantorel::core::document {

using assembly::MateType;
using assembly::solver::MateGeometry;
using operation::ErrorCode;
using operation::OpError;

namespace {

std::array<double, 3> xyz(const assembly::solver::Vec3& v) { return {v.x, v.y, v.z}; }

// The same geometry twice: placed is what the mate checks take, shown is the flat description
// handed to the caller.
struct Described {
  MateGeometry placed;
  MateRefGeometry shown;
};

MateRefGeometry describe(const MateGeometry& g, std::string_view surface) {
  MateRefGeometry out;
  out.kind = assembly::solver::kind_name(g);
  out.surface = std::string(surface);
  // A plane leaves the radius absent and a point leaves the direction absent. The last branch
  // takes whatever is not a plane, axis or point, and it needs centre, normal and radius members,
  // so a new kind without them would not compile here.
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, assembly::solver::MatePlane>) {
          out.origin = xyz(k.point);
          out.direction = xyz(k.normal);
        } else if constexpr (std::is_same_v<K, assembly::solver::MateAxis>) {
          out.origin = xyz(k.point);
          out.direction = xyz(k.direction);
          out.radius = k.radius;
        } else if constexpr (std::is_same_v<K, assembly::solver::MatePoint>) {
          out.origin = xyz(k.point);
          out.radius = k.radius;
        } else {
          out.origin = xyz(k.centre);
          out.direction = xyz(k.normal);
          out.radius = k.radius;
        }
      },
      g.kind);
  return out;
}

base::Result<Described, OpError> resolve(const kernel::api::Kernel& kernel,
                                         const assembly::regen::AssemblyRegenResult& result,
                                         const assembly::MateRef& ref) {
  // The search runs over the regenerated components, so a component that failed to load is still
  // found here and gets its own message below.
  const assembly::regen::ComponentState* component = nullptr;
  for (const auto& c : result.components)
    if (c.id == ref.component) {
      component = &c;
      break;
    }
  if (!component) return base::Err(OpError::make(ErrorCode::kBadRequest, "no component '" + ref.component + "'"));
  if (!component->source)
    return base::Err(OpError::make(ErrorCode::kBadRequest, "component '" + ref.component + "' is not loaded"));
  const assembly::regen::LoadedSource& source = *component->source;
  // The resolver gets a callback for references that need the component's bodies, since only this
  // function has the kernel and the loaded source at hand.
  auto resolved = assembly::refs::parse_mate_point(
      ref, result.parameters, [&](const assembly::MateRef& on_body) {
        return assembly::regen::resolve_body_reference(kernel, source, on_body, result.parameters);
      });
  if (!resolved) return base::Err(OpError::make(ErrorCode::kBadRequest, ref.component + ": " + resolved.error()));
  // The resolved geometry is in the component's own coordinates. For a component placed at x = 40,
  // the point [1, 2, 3] becomes [41, 2, 3].
  MateGeometry placed = resolved.value().geometry.transformed(component->placement);
  MateRefGeometry shown = describe(placed, resolved.value().label);
  // The description has to be built before this line, because placed is moved from here.
  return Described{std::move(placed), std::move(shown)};
}

// Axes and circles both define a line, the circle through its centre along its normal. Pairs of
// them are treated specially for coincident and gear mates.
bool axis_like(const MateGeometry& g) {
  return std::holds_alternative<assembly::solver::MateAxis>(g.kind) ||
         std::holds_alternative<assembly::solver::MateCircle>(g.kind);
}

}  // namespace

base::Result<MateOptions, OpError> mate_options(const ModelStore& store, const std::string& model_id,
                                                const assembly::MateRef& a, const assembly::MateRef& b) {
  auto found = store.find_assembly(model_id);
  if (!found) return base::Err(found.error());
  AssemblyResultHandle result;
  {
    std::shared_lock lock(found.value()->state_lock);
    result = found.value()->result;
  }
  // Stands in when the model has no stored result. It has no components, so the first reference is
  // then refused as unknown.
  const assembly::regen::AssemblyRegenResult empty;
  const assembly::regen::AssemblyRegenResult& latest = result ? *result : empty;
  // Reference a is resolved first, so when both are bad the caller sees the error for a.
  auto da = resolve(*store.kernel(), latest, a);
  if (!da) return base::Err(da.error());
  auto db = resolve(*store.kernel(), latest, b);
  if (!db) return base::Err(db.error());
  MateOptions options{da.value().shown, db.value().shown, {}};
  // Two references on one component are still described, but no type is offered, even where the
  // shapes would fit.
  if (a.component == b.component) return options;
  const MateGeometry& ga = da.value().placed;
  const MateGeometry& gb = db.value().placed;
  const bool both_axis_like = axis_like(ga) && axis_like(gb);
  struct Candidate {
    MateType type;
    double value;
  };
  // The values only feed the geometry check and do not appear in the answer: a distance is tried
  // with 10 and an angle with 45.
  const Candidate candidates[] = {{MateType::kCoincident, 0.0}, {MateType::kConcentric, 0.0},
                                  {MateType::kTangent, 0.0},    {MateType::kDistance, 10.0},
                                  {MateType::kParallel, 0.0},   {MateType::kPerpendicular, 0.0},
                                  {MateType::kAngle, 45.0}};
  for (const Candidate& c : candidates) {
    // Two axis-like references skip coincident; two cylinder faces, for example, are offered
    // concentric instead.
    if (c.type == MateType::kCoincident && both_axis_like) continue;
    if (assembly::solver::check_mate_geometry(c.type, ga, gb, c.value, false, latest.scale))
      options.types.push_back(c.type);
  }
  // Gear is not among the candidates and gets no geometry check. It depends only on both sides
  // being axis-like and always comes last.
  if (both_axis_like) options.types.push_back(MateType::kGear);
  return options;
}

namespace {
base::json::Value triple(const std::array<double, 3>& v) {
  base::json::Value::Array out;
  for (double x : v) out.push_back(operation::quantity_value(x));
  return base::json::Value(std::move(out));
}
base::json::Value to_value(const MateRefGeometry& g) {
  base::json::Map m;
  m.insert_or_assign("kind", base::json::Value(g.kind));
  m.insert_or_assign("surface", base::json::Value(g.surface));
  m.insert_or_assign("origin", triple(g.origin));
  if (g.direction) m.insert_or_assign("direction", triple(*g.direction));
  if (g.radius) m.insert_or_assign("radius", operation::quantity_value(*g.radius));
  return base::json::Value(std::move(m));
}
}  // namespace

base::json::Value to_json_value(const MateOptions& options) {
  base::json::Map object;
  object.insert_or_assign("a", to_value(options.a));
  object.insert_or_assign("b", to_value(options.b));
  base::json::Value::Array types;
  // Types are written by name and keep the order in which they were found.
  for (MateType t : options.types) types.push_back(base::json::Value(assembly::mate_type_name(t)));
  object.insert_or_assign("types", base::json::Value(std::move(types)));
  return base::json::Value(std::move(object));
}

}  // namespace vantorel::core::document
