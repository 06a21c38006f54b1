/*
 * Analyses the exact surfaces of a model's bodies and writes the outcome as JSON. The options are
 * checked first, then the bodies are chosen and paired with their exact shapes, and the kernel
 * samples each shape; separate evaluators judge the samples and append to the report's edges,
 * faces and issues. The summary is counted from those lists once all bodies are done. Problems
 * with a single body mostly become issues in the report, whereas a bad request, an unknown body,
 * an unreadable mesh or a kernel crash ends the run with an error. The JSON writers only read the
 * finished report.
 */
#include "core/check/surface/analysis.hpp"

#include <algorithm>
#include <chrono>

#include "base/json/writer.hpp"
#include "base/panic_message.hpp"
#include "core/check/findings/issue.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::check {
namespace {

using operation::ErrorCode;
using operation::OpError;

constexpr std::uint64_t kMinStations = 2;
constexpr std::uint64_t kMaxStations = 512;
constexpr std::uint64_t kFaceGrid = 24;

// For findings about a body as a whole: face, edge and point stay unset, and the JSON leaves them
// out.
SurfaceIssue body_issue(const std::string& id, IssueSeverity severity, std::string message) {
  SurfaceIssue i;
  i.kind = SurfaceIssueKind::kEvaluation;
  i.severity = severity;
  i.body_id = id;
  i.message = std::move(message);
  return i;
}

// Turns the optional face and edge lists into the kernel request. With neither list given, both
// index fields stay unset and no face is filtered out of the report later.
kernel::api::SurfaceAnalysisRequest selection(const AnalyzeOptions& o) {
  kernel::api::SurfaceAnalysisRequest r;
  r.samples_per_edge = clamp_samples_per_edge(o.samples_per_edge);
  r.grid_size = kFaceGrid;
  r.include_control_net = o.include_control_net;
  if (o.face_ids && !o.edge_ids) {
    r.face_indices = *o.face_ids;
    // Faces alone bring their own edges along; when edges are listed too, that explicit list is
    // used instead.
    r.edges_of_selected_faces = true;
  } else if (!o.face_ids && o.edge_ids) {
    // An empty list is not the same as an unset one: it selects no face, so the report covers the
    // edges alone. Left unset, each face the kernel returns would be judged.
    r.face_indices = std::vector<std::uint32_t>{};
    r.edge_indices = *o.edge_ids;
  } else if (o.face_ids && o.edge_ids) {
    r.face_indices = *o.face_ids;
    r.edge_indices = *o.edge_ids;
  }
  return r;
}

void write_points(base::json::Writer& w, const std::vector<Point3>& list) {
  w.begin_array();
  for (const Point3& p : list) write_point(w, p);
  w.end_array();
}

void write_numbers(base::json::Writer& w, const std::vector<double>& list) {
  w.begin_array();
  for (const double v : list) w.f64(v);
  w.end_array();
}

// Writes null for a missing value, so the key is present either way.
void write_optional(base::json::Writer& w, const std::optional<double>& v) {
  if (v) {
    w.f64(*v);
  } else {
    w.null();
  }
}

// The writer is fed by hand: each key must be followed by exactly one value, and each begin needs
// its end on every path. The order of the calls is the order of the members in the output.
void write_edge(base::json::Writer& w, const EdgeContinuity& e) {
  w.begin_object();
  w.key("bodyId");
  w.string(e.body_id);
  w.key("edgeId");
  w.u64(e.edge_id);
  w.key("faceA");
  w.u64(e.face_a);
  w.key("faceB");
  w.u64(e.face_b);
  w.key("achieved");
  w.string(continuity_word(e.achieved));
  w.key("maxGapMm");
  w.f64(e.max_gap_mm);
  w.key("maxAngleDeg");
  w.f64(e.max_angle_deg);
  w.key("maxCurvatureDiff");
  w.f64(e.max_curvature_diff);
  w.key("maxCurvatureRel");
  w.f64(e.max_curvature_rel);
  w.key("worstPoint");
  write_point(w, e.worst_point);
  w.key("maxCurveOffsetMm");
  w.f64(e.max_curve_offset_mm);
  w.key("passes");
  w.boolean(e.passes);
  w.key("seam");
  w.boolean(e.seam);
  // The key is missing altogether when no samples were stored, while an empty list would give an
  // empty array.
  if (e.samples) {
    w.key("samples");
    w.begin_array();
    for (const EdgeSample& s : *e.samples) {
      w.begin_object();
      w.key("t");
      w.f64(s.t);
      w.key("point");
      write_point(w, s.point);
      w.key("gapMm");
      w.f64(s.gap_mm);
      w.key("angleDeg");
      w.f64(s.angle_deg);
      w.key("kA");
      // Either curvature may be missing at a station; null keeps the same keys in each sample.
      write_optional(w, s.k_a);
      w.key("kB");
      write_optional(w, s.k_b);
      w.end_object();
    }
    w.end_array();
  }
  w.end_object();
}

void write_face(base::json::Writer& w, const FaceQuality& f) {
  w.begin_object();
  w.key("bodyId");
  w.string(f.body_id);
  w.key("faceId");
  w.u64(f.face_id);
  w.key("surfaceType");
  w.string(f.surface_type);
  w.key("areaMm2");
  w.f64(f.area_mm2);
  // The order of this table is the order of the members in the output.
  const std::pair<const char*, double> stats[] = {{"kMin", f.k_min},           {"kMax", f.k_max},
                                                  {"gaussianMin", f.gaussian_min}, {"gaussianMax", f.gaussian_max},
                                                  {"meanMin", f.mean_min},     {"meanMax", f.mean_max}};
  for (const auto& [key, v] : stats) {
    w.key(key);
    w.f64(v);
  }
  w.key("minRadiusMm");
  write_optional(w, f.min_radius_mm);
  w.key("widthMm");
  w.f64(f.width_mm);
  w.key("sliver");
  w.boolean(f.sliver);
  w.key("ripples");
  write_points(w, f.ripples);
  w.key("singularities");
  write_points(w, f.singularities);
  w.key("internalContinuity");
  w.string(continuity_word(f.internal_continuity));
  w.key("internalCurvatureJump");
  w.f64(f.internal_curvature_jump);
  w.key("internalAngleDeg");
  w.f64(f.internal_angle_deg);
  w.key("knotJumps");
  write_points(w, f.knot_jumps);
  // Absent members are left out rather than written as null: the page and
  // the control clients test for the key.
  if (f.control_net) {
    const kernel::api::ControlNet& n = *f.control_net;
    w.key("controlNet");
    w.begin_object();
    w.key("degreeU");
    w.u64(n.u_degree);
    w.key("degreeV");
    w.u64(n.v_degree);
    w.key("countU");
    w.u64(n.rows);
    w.key("countV");
    w.u64(n.cols);
    w.key("knotsU");
    write_numbers(w, n.u_knots);
    w.key("knotsV");
    write_numbers(w, n.v_knots);
    w.key("rational");
    w.boolean(n.rational);
    w.key("points");
    write_points(w, n.points);
    // Weights are written only when there are some; `rational` is written in both cases.
    if (!n.weights.empty()) {
      w.key("weights");
      write_numbers(w, n.weights);
    }
    w.end_object();
  }
  w.end_object();
}

void write_issue(base::json::Writer& w, const SurfaceIssue& i) {
  w.begin_object();
  w.key("kind");
  w.string(surface_issue_word(i.kind));
  w.key("severity");
  w.string(severity_word(i.severity));
  // An empty body id counts as absent, just like the unset face, edge and point below.
  if (!i.body_id.empty()) {
    w.key("bodyId");
    w.string(i.body_id);
  }
  if (i.face_id) {
    w.key("faceId");
    w.u64(*i.face_id);
  }
  if (i.edge_id) {
    w.key("edgeId");
    w.u64(*i.edge_id);
  }
  if (i.point) {
    w.key("point");
    write_point(w, *i.point);
  }
  w.key("message");
  w.string(i.message);
  w.end_object();
}

}  // namespace

// Brings any request into 2 to 512: 0 becomes 2, 40 stays 40 and 10000 becomes 512.
std::uint64_t clamp_samples_per_edge(std::uint64_t samples) { return std::clamp(samples, kMinStations, kMaxStations); }

// Picks the bodies to analyse, in the order of the source and not of the filter. A filter that is
// present but empty selects nothing, and an id listed twice still gives one body.
base::Result<SurfaceAnalysisContext, OpError> surface_analysis_context(
    const kernel::api::Kernel& kernel, const AnalysisSource& source, const std::optional<std::vector<std::string>>& filter) {
  SurfaceAnalysisContext ctx;
  // An imported source reports no revision, even if one is set.
  ctx.revision = source.imported ? std::nullopt : source.revision;
  for (const AnalysisCandidate& c : source.bodies) {
    // Skipped before decoding, so a damaged mesh in a body nobody asked for does not fail the run.
    if (filter && std::find(filter->begin(), filter->end(), c.id) == filter->end()) continue;
    auto mesh = kernel::api::decode_kdm_buffer(c.mesh_buffer);
    if (!mesh) return base::Err(OpError::make(ErrorCode::kInternal, "mesh: " + kernel::api::to_string(mesh.error())));
    // For an imported source the candidate's own shape is ignored; the block below fills it in
    // from the imported shapes.
    ctx.bodies.push_back({c.id, std::move(mesh).value(), source.imported ? std::nullopt : c.exact});
  }
  if (source.imported && source.imported_exact) {
    const kernel::api::KernelOperations* ops = kernel.operations();
    if (ops == nullptr)
      return base::Err(OpError::make(ErrorCode::kUnsupported, "kernel '" + std::string(kernel.name()) +
                                                                  "' does not support parametric modeling"));
    for (AnalysisBody& b : ctx.bodies)
      for (const auto& [id, handle] : *source.imported_exact)
        if (id == b.id && !ops->mesh_only_reason(handle)) {
          b.exact = handle;
          break;
        }
  }
  // Looks for missing ids only now, after the meshes are decoded, so a decoding error is reported
  // ahead of an unknown id. The first missing id in filter order is the one named.
  if (filter)
    for (const std::string& id : *filter)
      if (std::none_of(ctx.bodies.begin(), ctx.bodies.end(), [&](const AnalysisBody& b) { return b.id == id; }))
        return base::Err(OpError::make(ErrorCode::kNotFound, "no body '" + id + "' in model '" + source.model_id + "'"));
  return ctx;
}

// Runs the whole analysis. The order of the early checks decides which error a caller sees when
// several apply: the tolerances come first, then the choice of bodies, then the kernel's
// abilities.
base::Result<SurfaceAnalysisReport, OpError> analyze_surfaces(const kernel::api::Kernel& kernel,
                                                              const AnalysisSource& source,
                                                              const AnalyzeOptions& options) {
  // The steady clock does not jump when the system time is changed, so the elapsed time cannot
  // turn negative.
  const auto started = std::chrono::steady_clock::now();
  if (auto refusal = validate_spec(options.spec)) return base::Err(OpError::make(ErrorCode::kBadRequest, *refusal));
  auto ctx = surface_analysis_context(kernel, source, options.body_ids);
  if (!ctx) return base::Err(ctx.error());
  const kernel::api::KernelOperations* ops = kernel.operations();
  // Needed in addition to the test made while choosing bodies, which covers just imported sources
  // with exact shapes. It applies even if all the bodies turn out to be mesh-only.
  if (ops == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported,
                                   "kernel '" + std::string(kernel.name()) + "' does not support parametric modeling"));
  const kernel::api::SurfaceAnalysisRequest request = selection(options);
  SurfaceAnalysisReport report;
  report.model_id = source.model_id;
  report.revision = ctx->revision;
  report.spec = options.spec;
  for (const AnalysisBody& body : ctx->bodies) {
    // A body without an exact shape is an informational issue, not a failure; the others are still
    // analysed.
    if (!body.exact) {
      report.issues.push_back(body_issue(body.id, IssueSeverity::kInfo,
                                         "body '" + body.id + "' is mesh-only (no exact surfaces); surface analysis skipped"));
      continue;
    }
    // Declared outside the try block so that the answer can be read after it. It is always filled
    // at that point, because the handler returns.
    std::optional<kernel::api::KernelResult<kernel::api::SurfaceAnalysis>> answer;
    try {
      answer = ops->surface_analysis(*body.exact, request);
    } catch (...) {
      // An exception gives up the whole report, including bodies already finished, unlike an error
      // result, which costs only the body concerned.
      return base::Err(OpError::make(ErrorCode::kPanic, "surface analysis crashed: " + base::panic_message(std::current_exception())));
    }
    // The star matters: this asks whether the result holds an error, not whether the optional is
    // empty.
    if (!*answer) {
      report.issues.push_back(body_issue(body.id, IssueSeverity::kError,
                                         "body '" + body.id + "' could not be analysed: " + answer->error().message));
      continue;
    }
    const kernel::api::SurfaceAnalysis& data = answer->value();
    // Appends to both the edge list and the issue list, so the entries of all bodies follow one
    // another in body order.
    for (const kernel::api::EdgeSamples& e : data.edges)
      evaluate_edge_continuity(e, options.spec, body.id, options.include_samples, report.edges, report.issues);
    // The kernel also returns the faces it sampled only to evaluate the
    // selected edges; the report judges the selected faces alone.
    for (const kernel::api::FaceAnalysis& f : data.faces) {
      if (request.face_indices && std::find(request.face_indices->begin(), request.face_indices->end(),
                                            f.face_index) == request.face_indices->end())
        continue;
      check_face_quality(f, options.spec, body.id, data.model_size, report.faces, report.issues);
    }
  }
  // Has to come after the loop, since the counts and groups are taken from the finished lists.
  // Nothing may be added to them afterwards, or the summary would no longer agree with the report.
  SurfaceSummary& s = report.summary;
  s.edges_checked = report.edges.size();
  for (const EdgeContinuity& e : report.edges) {
    switch (e.achieved) {
      case ContinuityLevel::kNone: ++s.none; break;
      case ContinuityLevel::kG0: ++s.g0; break;
      case ContinuityLevel::kG1: ++s.g1; break;
      case ContinuityLevel::kG2: ++s.g2; break;
    }
    // Counted apart from the level reached: an edge can be counted under g1 and under failing at
    // once.
    if (!e.passes) ++s.failing;
  }
  s.faces = report.faces.size();
  s.issues = report.issues.size();
  s.groups = build_summary_groups(report.edges, report.faces, report.issues);
  report.elapsed_ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  return report;
}

// Serialises the report with a fixed member order. Missing values follow two conventions:
// `revision` and `required` are written as null, whereas optional members of groups, edges, faces
// and issues are mostly left out.
std::string surface_report_json(const SurfaceAnalysisReport& r, bool pretty) {
  base::json::Writer w(base::json::WriteOptions{pretty, nullptr});
  w.begin_object();
  w.key("schemaVersion");
  w.u64(1);
  w.key("modelId");
  w.string(r.model_id);
  w.key("revision");
  if (r.revision) {
    w.u64(*r.revision);
  } else {
    w.null();
  }
  w.key("spec");
  w.begin_object();
  // Echoes the tolerances the report was judged by, so a reader can interpret the verdicts without
  // the original request.
  const std::pair<const char*, double> tolerances[] = {
      {"g0GapMm", r.spec.g0_gap_mm},
      {"g1AngleDeg", r.spec.g1_angle_deg},
      {"g2CurvatureRel", r.spec.g2_curvature_rel},
      {"g2CurvatureAbs", r.spec.g2_curvature_abs},
      {"sliverMinWidthMm", r.spec.sliver_min_width_mm},
      {"rippleCurvatureTol", r.spec.ripple_curvature_tol},
      {"nearMissAngleDeg", r.spec.near_miss_angle_deg},
  };
  for (const auto& [key, v] : tolerances) {
    w.key(key);
    w.f64(v);
  }
  w.key("required");
  if (r.spec.required) {
    w.string(continuity_word(*r.spec.required));
  } else {
    w.null();
  }
  w.end_object();
  const SurfaceSummary& s = r.summary;
  w.key("summary");
  w.begin_object();
  w.key("edgesChecked");
  w.u64(s.edges_checked);
  w.key("byContinuity");
  w.begin_object();
  w.key("g0");
  w.u64(s.g0);
  w.key("g1");
  w.u64(s.g1);
  w.key("g2");
  w.u64(s.g2);
  w.key("none");
  w.u64(s.none);
  w.end_object();
  w.key("failing");
  w.u64(s.failing);
  w.key("faces");
  w.u64(s.faces);
  w.key("issues");
  w.u64(s.issues);
  w.key("groups");
  w.begin_array();
  for (const SummaryGroup& g : s.groups) {
    w.begin_object();
    w.key("kind");
    w.string(surface_issue_word(g.kind));
    w.key("severity");
    w.string(severity_word(g.severity));
    w.key("rule");
    w.string(g.rule);
    w.key("count");
    w.u64(g.count);
    // Both limits and the unit are independent of each other; a group may carry any combination of
    // them.
    if (g.min_value) {
      w.key("minValue");
      w.f64(*g.min_value);
    }
    if (g.max_value) {
      w.key("maxValue");
      w.f64(*g.max_value);
    }
    if (!g.unit.empty()) {
      w.key("unit");
      w.string(g.unit);
    }
    w.key("issues");
    w.begin_array();
    for (const std::size_t i : g.issues) w.u64(i);
    w.end_array();
    w.key("message");
    w.string(g.message);
    w.end_object();
  }
  w.end_array();
  w.end_object();
  w.key("edges");
  w.begin_array();
  for (const EdgeContinuity& e : r.edges) write_edge(w, e);
  w.end_array();
  w.key("faces");
  w.begin_array();
  for (const FaceQuality& f : r.faces) write_face(w, f);
  w.end_array();
  w.key("issues");
  w.begin_array();
  for (const SurfaceIssue& i : r.issues) write_issue(w, i);
  w.end_array();
  // Differs from run to run, so two reports on the same model need not be identical texts.
  w.key("elapsedMs");
  w.f64(r.elapsed_ms);
  w.end_object();
  // The writer is at the end of its life here, so it is passed on as an rvalue to hand over its
  // text.
  return std::move(w).text();
}

}  // namespace vantorel::core::check
