#include "core/document/store/sketch_solve.hpp"

#include <algorithm>
#include <cmath>

#include "core/regen/driver/evaluate_feature.hpp"
#include "core/regen/features/projected_edges.hpp"
#include "core/regen/planes/sketch_plane.hpp"
#include "core/sketch/regions/profile_loops.hpp"
#include "core/sketch/regions/profile_nesting.hpp"
#include "core/sketch/regions/sketch_regions.hpp"
#include "core/sketch/text/text_outlines.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

regen::SketchFrame frame_of(const regen::FrameReport& r) {
  regen::SketchFrame f;
  f.origin = {r.origin[0], r.origin[1], r.origin[2]};
  f.x_axis = {r.u_axis[0], r.u_axis[1], r.u_axis[2]};
  f.y_axis = {r.v_axis[0], r.v_axis[1], r.v_axis[2]};
  f.normal = {r.normal[0], r.normal[1], r.normal[2]};
  return f;
}

double three_decimals(double v) { return std::round(v * 1000.0) / 1000.0; }

}  // namespace

base::Result<part::SketchCommandSketch, OpError> read_sketch_argument(const base::json::Value& value) {
  auto read = part::read_sketch_command(value);
  if (!read) return base::Err(OpError::make(ErrorCode::kBadRequest, read.error()));
  return std::move(read.value());
}

std::vector<TextOutline> text_outlines(const std::vector<part::SketchEntity>& entities) {
  std::vector<TextOutline> out;
  for (const part::SketchEntity& e : entities) {
    const auto* text = std::get_if<part::TextEntity>(&e);
    if (text == nullptr) continue;
    auto outlines = sketch::text_entity_outlines(*text);
    if (!outlines) continue;
    const double tolerance = std::max(0.002 * text->height, 0.0001);
    TextOutline o{text->id, {}};
    for (const sketch::Curve2d& curve : outlines.value().curves) {
      std::vector<std::array<double, 2>> loop;
      for (const sketch::CurveSample& s : curve.tessellate(tolerance))
        loop.push_back({three_decimals(s.point.x), three_decimals(s.point.y)});
      o.loops.push_back(std::move(loop));
    }
    out.push_back(std::move(o));
  }
  return out;
}

base::Result<SketchSolveInPartResult, OpError> solve_sketch_in_part(const ModelStore& store, const std::string& model_id,
                                                                   const std::optional<std::string>& feature_id,
                                                                   const part::Sketch& sketch,
                                                                   const std::optional<sketch::DragSpec>& drag) {
  auto part = store.find_part(model_id);
  if (!part) return base::Err(part.error());
  part::PartDocument document;
  ResultHandle result;
  {
    std::shared_lock lock(part.value()->state_lock());
    document = part.value()->state().document;
    result = part.value()->state().result;
  }
  static const regen::RegenResult kNothing;
  const regen::RegenResult& last = result ? *result : kNothing;
  const kernel::api::Kernel& kernel = *store.kernel();
  const kernel::api::KernelOperations* ops = kernel.operations();
  const std::string no_modeling = "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling";

  SketchSolveInPartResult out;
  // The frame: the stored sketch's report when its plane is unchanged,
  // else resolved against the last regeneration's bodies and planes.
  bool reused = false;
  if (feature_id) {
    for (const part::Feature& f : document.features) {
      if (f.id != *feature_id) continue;
      const auto* stored = part::feature_body<part::Sketch>(f.kind);
      if (stored != nullptr && stored->plane == sketch.plane)
        for (const regen::SketchReport& r : last.sketches)
          if (r.id == *feature_id) {
            out.frame = r.frame;
            reused = true;
            break;
          }
      break;
    }
  }
  std::vector<regen::BodyEntry> bodies;
  for (const operation::DisplayBody& b : last.bodies) bodies.push_back({b.id, b.name, b.solid});
  if (!reused) {
    if (ops == nullptr) {
      out.frame_error = no_modeling;
    } else {
      regen::RegenContext context(*ops, document, last.parameters);
      context.bodies = bodies;
      for (const regen::PlaneReport& p : last.planes) context.plane_frames.insert_or_assign(p.id, frame_of(p.frame));
      context.feature_index = document.features.size();
      auto frame = regen::resolve_sketch_plane(context, sketch.plane);
      if (frame) {
        out.frame = regen::frame_report(frame.value());
      } else {
        out.frame_error = frame.error();
      }
    }
  }

  part::Sketch working = sketch;
  if (regen::has_projected_entities(working.entities)) {
    if (!out.frame)
      return base::Err(OpError::make(ErrorCode::kBadRequest, "projected geometry needs the sketch plane: " + *out.frame_error));
    if (ops == nullptr) return base::Err(OpError::make(ErrorCode::kUnsupported, no_modeling));
    auto projected = regen::project_model_edges(*ops, bodies, frame_of(*out.frame), working.entities);
    if (!projected) return base::Err(OpError::make(ErrorCode::kBadRequest, projected.error()));
    working.entities = std::move(projected.value());
  }

  const sketch::ProfileValueFn value_of = [&](const part::Expr& e) { return part::evaluate_expr(last.parameters, e); };
  auto solved = sketch::SketchSolver::solve(working, value_of, drag);
  if (!solved) return base::Err(OpError::make(ErrorCode::kBadRequest, solved.error()));
  out.solution = std::move(solved.value());

  std::vector<sketch::RegionLoop> shapes;
  bool failed = false;
  for (std::size_t i = 0; i < working.profiles.size() && !failed; ++i) {
    auto loop = sketch::profile_curves(working.profiles[i], i, value_of);
    if (!loop) {
      out.profile_error = loop.error();
      failed = true;
    } else {
      shapes.push_back(std::move(loop.value()));
    }
  }
  if (!failed) {
    auto regions = sketch::build_sketch_regions(out.solution.entities, false);
    if (!regions) {
      out.profile_error = regions.error();
    } else {
      out.open_segments = regions.value().open_entity_ids;
      out.inner_segments = regions.value().inner_entity_ids;
      for (auto& loop : regions.value().loops) shapes.push_back(std::move(loop));
      if (!shapes.empty()) {
        auto nested = sketch::nest_sketch_loops(std::move(shapes));
        if (nested) {
          out.regions = nested.value().size();
        } else {
          out.profile_error = nested.error();
        }
      }
    }
  }
  out.outlines = text_outlines(out.solution.entities);
  return out;
}

base::Result<SketchSolveInPartResult, OpError> solve_sketch(const ModelStore& store, const std::string& model_id,
                                                           const base::json::Value& sketch,
                                                           const std::optional<sketch::DragSpec>& drag) {
  auto read = read_sketch_argument(sketch);
  if (!read) return base::Err(read.error());
  return solve_sketch_in_part(store, model_id, read.value().feature_id, read.value().sketch, drag);
}

}  // namespace vantorel::core::document
