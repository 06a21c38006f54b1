#include "core/assembly/interference/interference_check.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/assembly/records/component.hpp"
#include "core/operation/values/body_record.hpp"

namespace vantorel::core::assembly {

namespace {

using base::json::Map;
using base::json::Value;
using kernel::api::KernelOperations;
using kernel::api::ShapeHandle;
using regen::AssemblyRegenResult;
using regen::ComponentState;
using regen::LoadedSource;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr const char* kLevelSeparator = " \u203a ";
// A pair settled exactly with less shared volume than this (mm³) touches.
constexpr double kContactVolume = 0.001;

Box3 empty_box() { return Box3{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}; }

kernel::core::Matrix4 placement_matrix4(const solver::Pose& p) {
  const auto& r = p.rotation;
  const auto& t = p.translation;
  return kernel::core::Matrix4::from_cols({r[0], r[3], r[6], 0}, {r[1], r[4], r[7], 0}, {r[2], r[5], r[8], 0},
                                          {t.x, t.y, t.z, 1});
}

std::vector<std::string> split_at_stops(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t stop = text.find('.', start);
    if (stop == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, stop - start));
    start = stop + 1;
  }
}

// The instance id and name of a body of a sub-assembly component.
std::pair<std::string, std::string> nested_instance(const ComponentState& component, const regen::SourceBody& body) {
  std::vector<std::string> path = split_at_stops(body.id);
  path.pop_back();
  std::string id = component.id;
  std::string name = component.name;
  const LoadedSource* model = component.source.get();
  for (const std::string& part : path) {
    id += "/" + part;
    const regen::NestedComponent* child = nullptr;
    if (model != nullptr) {
      for (const regen::NestedComponent& c : model->members) {
        if (c.id == part) {
          child = &c;
          break;
        }
      }
    }
    name += kLevelSeparator;
    if (child != nullptr) {
      name += child->name;
      model = child->source.get();
    } else {
      name += part;
      model = nullptr;
    }
  }
  return {std::move(id), std::move(name)};
}

void add_body_triangles(const kernel::meshing::DisplayMesh& mesh, const solver::Pose& pose, PartInstance& instance) {
  const auto& r = pose.rotation;
  const auto& t = pose.translation;
  const std::size_t whole = mesh.indices.size() / 3 * 3;
  const std::size_t vertex_count = mesh.positions.size() / 3;
  for (std::size_t i = 0; i < whole; i += 3) {
    // An index past the stored positions leaves its triangle out.
    if (mesh.indices[i] >= vertex_count || mesh.indices[i + 1] >= vertex_count || mesh.indices[i + 2] >= vertex_count)
      continue;
    Triangle tri{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::size_t at = std::size_t{mesh.indices[i + k]} * 3;
      const double x = mesh.positions[at];
      const double y = mesh.positions[at + 1];
      const double z = mesh.positions[at + 2];
      const double p[3] = {r[0] * x + r[1] * y + r[2] * z + t.x, r[3] * x + r[4] * y + r[5] * z + t.y,
                           r[6] * x + r[7] * y + r[8] * z + t.z};
      bool finite = true;
      for (std::size_t c = 0; c < 3; ++c) {
        tri[k * 3 + c] = p[c];
        finite = finite && std::isfinite(p[c]);
      }
      if (finite) {
        for (std::size_t c = 0; c < 3; ++c) {
          instance.box.min[c] = std::min(instance.box.min[c], p[c]);
          instance.box.max[c] = std::max(instance.box.max[c], p[c]);
        }
      }
    }
    instance.triangles.push_back(tri);
  }
}

// Coordinates (x, y, z) → (y, z, x), so that rays along the new z run along x.
Triangle rotate_axes(const Triangle& t, int turns) {
  Triangle out = t;
  for (int n = 0; n < turns; ++n) {
    const Triangle in = out;
    for (std::size_t k = 0; k < 3; ++k) {
      out[k * 3] = in[k * 3 + 1];
      out[k * 3 + 1] = in[k * 3 + 2];
      out[k * 3 + 2] = in[k * 3];
    }
  }
  return out;
}

Box3 rotate_axes(const Box3& b, int turns) {
  Box3 out = b;
  for (int n = 0; n < turns; ++n) {
    const Box3 in = out;
    out.min = {in.min[1], in.min[2], in.min[0]};
    out.max = {in.max[1], in.max[2], in.max[0]};
  }
  return out;
}

std::vector<Triangle> rotated(const std::vector<Triangle>& ts, int turns) {
  std::vector<Triangle> out;
  out.reserve(ts.size());
  for (const Triangle& t : ts) out.push_back(rotate_axes(t, turns));
  return out;
}

double mean_thickness(const MeshOverlap& m) {
  const double denominator = m.area + m.thin_area;
  return denominator == 0.0 ? 0.0 : (m.volume + m.thin_volume) / denominator;
}

// The mesh estimate of one pair; nothing when the pair is dropped.
std::optional<InterferencePair> estimate_pair(const PartInstance& a, const PartInstance& b, double t) {
  Box3 overlap;
  double extent[3];
  for (std::size_t c = 0; c < 3; ++c) {
    overlap.min[c] = std::max(a.box.min[c], b.box.min[c]);
    overlap.max[c] = std::min(a.box.max[c], b.box.max[c]);
    extent[c] = overlap.max[c] - overlap.min[c];
    if (!(extent[c] > t)) return std::nullopt;
  }
  const MeshOverlap along_z = estimate_mesh_overlap(a.triangles, b.triangles, overlap, t);
  if (!(along_z.volume > 0.0)) return std::nullopt;
  double thickness = mean_thickness(along_z);
  for (const int turns : {1, 2}) {
    const std::vector<Triangle> ra = rotated(a.triangles, turns);
    const std::vector<Triangle> rb = rotated(b.triangles, turns);
    const MeshOverlap m = estimate_mesh_overlap(ra, rb, rotate_axes(overlap, turns), t);
    if (m.area + m.thin_area > 0.0) thickness = std::min(thickness, mean_thickness(m));
  }
  const double depth = std::min({extent[0], extent[1], extent[2], thickness});
  const double largest = std::max({extent[0], extent[1], extent[2], 0.0});
  InterferencePair pair;
  pair.a = a.id;
  pair.b = b.id;
  pair.a_name = a.name;
  pair.b_name = b.name;
  pair.volume = along_z.volume;
  pair.depth = depth;
  pair.span = along_z.depth;
  pair.bbox = along_z.box;
  if (depth <= 2 * t) {
    pair.classification = PairClassification::kContact;
  } else if (depth <= std::max(10 * t, 0.025 * largest)) {
    pair.classification = PairClassification::kMarginal;
  } else {
    pair.classification = PairClassification::kClash;
  }
  return pair;
}

// Resolves exact references for one check, importing each STEP file once.
class ExactResolver {
 public:
  ExactResolver(const KernelOperations& ops, const StepModelLoader& loader) : ops_(ops), loader_(loader) {}

  std::optional<std::vector<std::pair<ShapeHandle, kernel::core::Matrix4>>> resolve(const PartInstance& instance) {
    if (instance.exact.empty() || !instance.every_body_exact) return std::nullopt;
    std::vector<std::pair<ShapeHandle, kernel::core::Matrix4>> out;
    for (const ExactBodyRef& ref : instance.exact) {
      std::optional<ShapeHandle> shape = resolve(ref);
      if (!shape) return std::nullopt;
      out.emplace_back(std::move(*shape), ref.placement);
    }
    return out;
  }

 private:
  std::optional<ShapeHandle> resolve(const ExactBodyRef& ref) {
    if (const auto* own = std::get_if<ShapeHandle>(&ref.source)) return *own;
    const StepBodyRef& step = std::get<StepBodyRef>(ref.source);
    auto found = models_.find(step.path);
    if (found == models_.end()) {
      std::shared_ptr<const kernel::api::StepImportResult> model = loader_ ? loader_(step.path) : nullptr;
      found = models_.emplace(step.path, std::move(model)).first;
    }
    if (!found->second) return std::nullopt;
    const auto& bodies = found->second->bodies;
    const kernel::api::ImportedBody* chosen = nullptr;
    std::size_t named = 0;
    for (const auto& body : bodies) {
      if (body.name == step.body_name) {
        ++named;
        chosen = &body;
      }
    }
    if (named != 1) {
      chosen = nullptr;
      if (const auto index = body_index(step.body_id); index && *index < bodies.size()) chosen = &bodies[*index];
    }
    if (chosen == nullptr) return std::nullopt;
    if (ops_.mesh_only_reason(chosen->shape)) return std::nullopt;
    const auto box = ops_.enclosing_box(chosen->shape);
    if (!box || !boxes_match(step.stored_box, *box)) return std::nullopt;
    return chosen->shape;
  }

  const KernelOperations& ops_;
  const StepModelLoader& loader_;
  std::map<std::filesystem::path, std::shared_ptr<const kernel::api::StepImportResult>> models_;
};

// The kernel answers an intersection of bodies that share no volume with
// this refusal: it is a finding (nothing shared), not a failure.
bool is_empty_intersection(const kernel::api::KernelError& error) {
  return error.message.rfind("boolean intersect: the result is empty (", 0) == 0;
}

using PlacedBodies = std::vector<ShapeHandle>;

// Every body of an instance moved to its place; nothing when one cannot be.
std::optional<PlacedBodies> place_bodies(const KernelOperations& ops,
                                         const std::vector<std::pair<ShapeHandle, kernel::core::Matrix4>>& bodies) {
  PlacedBodies placed;
  for (const auto& [shape, matrix] : bodies) {
    auto moved = ops.transform(shape, matrix);
    if (!moved) return std::nullopt;
    placed.push_back(std::move(moved).value());
  }
  return placed;
}

// Whether an intersection settled what the bodies share: a body, or the
// finding that they share nothing.
bool settled(const kernel::api::KernelResult<ShapeHandle>& shared) {
  return shared || is_empty_intersection(shared.error());
}

// What `x` and `y` share. A lid resting on an enclosure with a rounded rim
// touches the rim's knife edges, where its flat underside is tangent to the
// rounds, and the kernel refuses operands that touch along such a line,
// although the touch shares no volume. The line lies on a face of the
// enclosure's enclosing box, and the part of the lid that only touches lies
// beyond it: the lid cut down to that box shares what the whole lid shares,
// without the touch. Either body may be the one reaching beyond the other's
// box, so both ways are tried, and only once the plain intersection was
// refused: a pair the kernel settles at once costs nothing more.
kernel::api::KernelResult<ShapeHandle> shared_part(const KernelOperations& ops,
                                                   const ShapeHandle& x, const ShapeHandle& y) {
  using kernel::api::BooleanKind;
  auto shared = ops.boolean(x, y, BooleanKind::Intersect);
  if (settled(shared)) return shared;
  for (const auto& [body, other] : {std::pair{&y, &x}, std::pair{&x, &y}}) {
    const auto box = ops.enclosing_box(*other);
    if (!box || box->empty()) continue;
    const auto cuboid = ops.box(box->min, box->max);
    if (!cuboid) continue;
    auto inside = ops.boolean(*body, *cuboid, BooleanKind::Intersect);
    if (!inside) {
      if (is_empty_intersection(inside.error())) return inside;
      continue;
    }
    auto clipped = ops.boolean(*other, *inside, BooleanKind::Intersect);
    if (settled(clipped)) return clipped;
  }
  return shared;
}

// The summed exact shared volume, or nothing when any step failed.
std::optional<double> exact_shared_volume(const KernelOperations& ops, const PlacedBodies& a, const PlacedBodies& b) {
  double total = 0.0;
  for (const ShapeHandle& x : a) {
    for (const ShapeHandle& y : b) {
      const auto shared = shared_part(ops, x, y);
      if (!shared) {
        if (is_empty_intersection(shared.error())) continue;
        return std::nullopt;
      }
      const auto mass = ops.mass_properties(*shared);
      if (!mass) return std::nullopt;
      total += std::abs(mass->volume);
    }
  }
  return total;
}

// The placed exact bodies as the mesh stage sees an instance: their own
// tessellations (not the display meshes), already in world coordinates.
std::optional<PartInstance> exact_mesh_instance(const KernelOperations& ops, const PlacedBodies& bodies,
                                                double chord) {
  PartInstance instance{"", "", {}, empty_box(), {}, true};
  for (const ShapeHandle& body : bodies) {
    const auto mesh = ops.tessellation(body, chord);
    if (!mesh) return std::nullopt;
    add_body_triangles(*mesh, solver::Pose{}, instance);
  }
  return instance;
}

// Whether the exact bodies' own meshes overlap deeper than a contact: then
// an exact answer of (next to) nothing shared contradicts the solids it
// came from, as for thin overlaps the kernel's intersection takes for a
// touch, and the pair is not settled by it. The meshes are cut with chords
// of ten tolerances, so they cannot be that far off themselves.
bool exact_meshes_overlap(const KernelOperations& ops, const PlacedBodies& a, const PlacedBodies& b, double t) {
  const double chord = 10 * t;
  const std::optional<PartInstance> ia = exact_mesh_instance(ops, a, chord);
  const std::optional<PartInstance> ib = ia ? exact_mesh_instance(ops, b, chord) : std::nullopt;
  if (!ia || !ib) return true;  // no way to confirm the claim: leave the pair as the meshes found it
  const std::optional<InterferencePair> pair = estimate_pair(*ia, *ib, t);
  return pair && pair->classification != PairClassification::kContact;
}

// The order of the clash list: larger volumes first, pairs of equal volume
// in pair order (the sort is stable), and pairs whose volume is no number
// or infinite last, by their ids. A total order, so a NaN volume from a
// degenerate mesh cannot break the sort.
bool larger_volume_first(const InterferencePair& x, const InterferencePair& y) {
  const bool x_finite = std::isfinite(x.volume);
  const bool y_finite = std::isfinite(y.volume);
  if (x_finite != y_finite) return x_finite;
  if (x_finite) return x.volume > y.volume;
  return std::tie(x.a, x.b) < std::tie(y.a, y.b);
}

Value corner(const std::array<double, 3>& p) {
  using operation::quantity_value;
  return Value::Array{quantity_value(p[0]), quantity_value(p[1]), quantity_value(p[2])};
}

}  // namespace

std::string_view pair_classification_word(PairClassification c) {
  switch (c) {
    case PairClassification::kClash: return "clash";
    case PairClassification::kContact: return "contact";
    case PairClassification::kMarginal: return "marginal";
  }
  return "clash";
}

void sort_clash_pairs(std::vector<InterferencePair>& pairs) {
  std::stable_sort(pairs.begin(), pairs.end(), larger_volume_first);
}

std::vector<PartInstance> build_part_instances(const AssemblyRegenResult& result) {
  std::vector<PartInstance> all;
  for (const ComponentState& component : result.components) {
    if (component.state != refs::ComponentLoadState::kOk || !component.source) continue;
    const LoadedSource& model = *component.source;
    const kernel::core::Matrix4 placement = placement_matrix4(component.placement);
    std::vector<PartInstance> own;
    for (const regen::SourceBody& body : model.bodies) {
      std::string id = component.id;
      std::string name = component.name;
      if (model.kind == ComponentSourceKind::kAssembly) std::tie(id, name) = nested_instance(component, body);
      auto at = std::find_if(own.begin(), own.end(), [&](const PartInstance& p) { return p.id == id; });
      if (at == own.end()) {
        own.push_back(PartInstance{std::move(id), std::move(name), {}, empty_box(), {}, true});
        at = own.end() - 1;
      }
      if (body.solid) {
        at->exact.push_back(ExactBodyRef{*body.solid, placement});
      } else if (model.kind == ComponentSourceKind::kStep && model.source_path) {
        at->exact.push_back(ExactBodyRef{StepBodyRef{*model.source_path, body.id, body.name, body.bounds}, placement});
      } else {
        at->every_body_exact = false;
      }
      if (body.mesh) add_body_triangles(*body.mesh, component.placement, *at);
    }
    for (PartInstance& p : own) all.push_back(std::move(p));
  }
  return all;
}

base::Result<std::vector<bool>, std::string> select_instances(const std::vector<PartInstance>& instances,
                                                              const AssemblyRegenResult& result,
                                                              const std::vector<std::string>& ids) {
  std::vector<bool> selected(instances.size(), false);
  for (const std::string& id : ids) {
    bool any = false;
    for (std::size_t i = 0; i < instances.size(); ++i) {
      const std::string& have = instances[i].id;
      if (have == id || (have.size() > id.size() && have.compare(0, id.size(), id) == 0 && have[id.size()] == '/')) {
        selected[i] = true;
        any = true;
      }
    }
    if (any) continue;
    const bool component = std::any_of(result.components.begin(), result.components.end(),
                                       [&](const ComponentState& c) { return c.id == id; });
    if (!component) return base::Err("no component '" + id + "'");
  }
  return selected;
}

bool boxes_match(const kernel::meshing::BoundingBox& stored, const kernel::meshing::BoundingBox& found) {
  const double largest = std::max({stored.max.x - stored.min.x, stored.max.y - stored.min.y, stored.max.z - stored.min.z});
  const double tol = 0.01 * std::max(largest, 0.001);
  const auto near = [tol](double p, double q) { return std::abs(p - q) <= tol; };
  return near(stored.min.x, found.min.x) && near(stored.min.y, found.min.y) && near(stored.min.z, found.min.z) &&
         near(stored.max.x, found.max.x) && near(stored.max.y, found.max.y) && near(stored.max.z, found.max.z);
}

base::Result<InterferenceReport, std::string> check_interference(
    const AssemblyRegenResult& result, const std::optional<std::vector<std::string>>& component_ids,
    const KernelOperations* ops, const StepModelLoader& step_models) {
  const std::vector<PartInstance> instances = build_part_instances(result);
  std::optional<std::vector<bool>> selected;
  if (component_ids) {
    auto s = select_instances(instances, result, *component_ids);
    if (!s) return base::Err(std::move(s).error());
    selected = std::move(s).value();
  }

  InterferenceReport report;
  const double t = std::max(result.scale * 1e-4, 1e-6);
  report.tolerance = t;
  const auto started = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < instances.size(); ++i) {
    for (std::size_t j = i + 1; j < instances.size(); ++j) {
      if (selected && !(*selected)[i] && !(*selected)[j]) continue;
      ++report.checked_pairs;
      std::optional<InterferencePair> pair = estimate_pair(instances[i], instances[j], t);
      if (!pair) continue;
      (pair->classification == PairClassification::kContact ? report.contacts : report.pairs).push_back(std::move(*pair));
    }
  }
  sort_clash_pairs(report.pairs);
  report.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();

  if (ops == nullptr) return report;
  const auto instance_of = [&](const std::string& id) -> const PartInstance& {
    return *std::find_if(instances.begin(), instances.end(), [&](const PartInstance& p) { return p.id == id; });
  };
  ExactResolver resolver(*ops, step_models);
  std::vector<InterferencePair> kept;
  for (InterferencePair& pair : report.pairs) {
    if (pair.classification == PairClassification::kMarginal) {
      const auto a = resolver.resolve(instance_of(pair.a));
      const auto b = a ? resolver.resolve(instance_of(pair.b)) : std::nullopt;
      const auto placed_a = a && b ? place_bodies(*ops, *a) : std::nullopt;
      const auto placed_b = placed_a ? place_bodies(*ops, *b) : std::nullopt;
      if (placed_a && placed_b) {
        std::optional<double> volume = exact_shared_volume(*ops, *placed_a, *placed_b);
        if (volume && *volume < kContactVolume && exact_meshes_overlap(*ops, *placed_a, *placed_b, t))
          volume.reset();
        if (volume) {
          pair.exact = true;
          pair.volume = *volume;
          if (*volume < kContactVolume) {
            pair.classification = PairClassification::kContact;
            report.contacts.push_back(std::move(pair));
            continue;
          }
          pair.classification = PairClassification::kClash;
        }
      }
    }
    kept.push_back(std::move(pair));
  }
  report.pairs = std::move(kept);
  const bool exact = std::any_of(report.pairs.begin(), report.pairs.end(), [](const InterferencePair& p) { return p.exact; });
  report.method = exact || !report.contacts.empty() ? "mesh+exact" : "mesh";
  return report;
}

Value to_json_value(const InterferencePair& p) {
  using operation::quantity_value;
  Map m;
  m.insert_or_assign("a", p.a);
  m.insert_or_assign("b", p.b);
  m.insert_or_assign("aName", p.a_name);
  m.insert_or_assign("bName", p.b_name);
  m.insert_or_assign("volume", quantity_value(p.volume));
  m.insert_or_assign("depth", quantity_value(p.depth));
  m.insert_or_assign("span", quantity_value(p.span));
  m.insert_or_assign("classification", std::string(pair_classification_word(p.classification)));
  m.insert_or_assign("exact", p.exact);
  m.insert_or_assign("bbox", Map{{"min", corner(p.bbox.min)}, {"max", corner(p.bbox.max)}});
  return m;
}

Value to_json_value(const InterferenceReport& r) {
  using operation::quantity_value;
  Map m;
  Value::Array pairs;
  for (const InterferencePair& p : r.pairs) pairs.push_back(to_json_value(p));
  Value::Array contacts;
  for (const InterferencePair& p : r.contacts) contacts.push_back(to_json_value(p));
  m.insert_or_assign("pairs", std::move(pairs));
  m.insert_or_assign("contacts", std::move(contacts));
  m.insert_or_assign("checkedPairs", r.checked_pairs);
  m.insert_or_assign("ms", quantity_value(r.ms));
  m.insert_or_assign("method", r.method);
  m.insert_or_assign("tolerance", quantity_value(r.tolerance));
  return m;
}

}  // namespace vantorel::core::assembly
