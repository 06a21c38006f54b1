#include "kernel/solid/pipeline/boolean_pipeline.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <type_traits>
#include <utility>
#include <unordered_map>
#include <unordered_set>

#include "base/checked.hpp"
#include "kernel/cancel/cancel.hpp"
#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/geometry_clone.hpp"
#include "kernel/solid/classify/classification.hpp"
#include "kernel/solid/coplanar/coplanar_pieces.hpp"
#include "kernel/solid/coplanar/imprint.hpp"
#include "kernel/solid/divide/divide_faces.hpp"
#include "kernel/solid/intersection/tolerances.hpp"
#include "kernel/solid/loops/insertion.hpp"
#include "kernel/solid/loops/placement.hpp"
#include "kernel/solid/loops_store/pair_intersection.hpp"
#include "kernel/solid/loops_store/preparation.hpp"
#include "kernel/solid/pipeline/edge_polylines.hpp"
#include "kernel/solid/pipeline/phase_jobs.hpp"
#include "kernel/solid/sew/sew.hpp"
#include "kernel/solid/sew/sew_prep.hpp"
#include "kernel/topology/boolean_trace.hpp"

namespace vantorel::kernel::solid {

namespace {

thread_local PipelineStatistics statistics;

// The known sides of an operand's coplanar pieces, keyed by working face.
std::unordered_map<FaceIdentity, bool> known_sides(std::span<const topology::Face> faces,
                                                   const std::vector<WorkingFace>& working,
                                                   const CoplanarOrientationMap& opposite) {
  std::unordered_map<FaceIdentity, bool> known;
  if (opposite.empty()) return known;
  const std::size_t n = std::min(faces.size(), working.size());
  for (std::size_t k = 0; k < n; ++k) {
    auto it = opposite.find(reinterpret_cast<std::uintptr_t>(faces[k].surface_handle().address()));
    if (it != opposite.end()) known.emplace(face_identity(working[k]), it->second);
  }
  return known;
}

// The two answers' steps side by side, as they would run in turn: the
// union's step only runs once the intersection's has answered, so an
// escape from the union's step counts only when the intersection's answered.
template <class F, class G>
auto answers_side_by_side(const F& first, const G& second) {
  using Second = std::invoke_result_t<const G&>;
  std::exception_ptr second_escaped;
  auto both = fork_join(first, [&]() -> Second {
    try {
      return second();
    } catch (...) {
      second_escaped = std::current_exception();
      return Second{};
    }
  });
  if (second_escaped && both.first) std::rethrow_exception(second_escaped);
  return both;
}

}  // namespace

PipelineStatistics pipeline_statistics() noexcept { return statistics; }

PipelineStatistics exchange_pipeline_statistics(PipelineStatistics values) noexcept {
  const PipelineStatistics previous = statistics;
  statistics = values;
  return previous;
}

std::optional<PipelineResult> run_boolean_pipeline(std::span<const topology::Face> faces_a,
                                                   std::span<const topology::Face> faces_b,
                                                   double tol) {
  auto run = run_boolean_pipeline_explained(faces_a, faces_b, tol);
  if (!run) return std::nullopt;
  return std::move(run).value();
}

base::Result<PipelineResult, PipelineFailure> run_boolean_pipeline_explained(
    std::span<const topology::Face> faces_a, std::span<const topology::Face> faces_b, double tol) {
  using Outcome = base::Result<PipelineResult, PipelineFailure>;
  const auto failed = [](std::string phase) { return Outcome::err(PipelineFailure{std::move(phase), {}, {}, {}, {}}); };
  const auto operand_failed = [](std::string phase, std::uint8_t operand) {
    return Outcome::err(PipelineFailure{std::move(phase), {}, {}, operand, {}});
  };
  const auto answer_failed = [](std::string phase, std::string answer) {
    return Outcome::err(PipelineFailure{std::move(phase), {}, {}, {}, std::move(answer)});
  };
  if (!(tol > 0.0)) return failed("");
  // Every multiple of the tolerance the stages compare with, derived once.
  const BooleanTolerances tolerances(tol);
  topology::PhaseTimer phase = topology::PhaseTimer::start();

  // imprint
  const ImprintOutcome imprint = split_coplanar_faces(faces_a, faces_b, tolerances);
  if (imprint.kind == ImprintOutcome::Kind::Failed) return failed("imprint");
  const bool imprinted = imprint.kind == ImprintOutcome::Kind::Imprinted && imprint.result;
  const std::span<const topology::Face> fa = imprinted ? std::span<const topology::Face>(imprint.result->faces_a) : faces_a;
  const std::span<const topology::Face> fb = imprinted ? std::span<const topology::Face>(imprint.result->faces_b) : faces_b;
  const std::optional<CancelToken> token = current_cancel_token();
  check_token(token);
  phase.lap("imprint");
  // Face indices name the operands' own faces only while no imprint has
  // renumbered them.
  const auto pair_failed = [&](const CandidatePair& p) {
    PipelineFailure f{"loops_store", {}, {}, {}, {}};
    if (!imprinted) {
      f.face_a = p.a;
      f.face_b = p.b;
    }
    return Outcome::err(std::move(f));
  };

  // mesh
  auto [ma, mb] = mesh_operands(tolerances, fa, fb);
  check_token(token);
  phase.lap("mesh");

  // loops_store
  // The operands' copies share nothing, so they are made side by side.
  const std::pair<std::vector<WorkingFace>, std::vector<WorkingFace>> working =
      fork_join([&] { return make_working_faces(fa); }, [&] { return make_working_faces(fb); });
  const std::vector<WorkingFace>& wa = working.first;
  const std::vector<WorkingFace>& wb = working.second;
  // The same after an imprint as without one. Widened there to ten
  // tolerances, it read every crossing that near any face's boundary as
  // that boundary, on faces the imprint never touched too: a wedge turned
  // a few degrees from a block's face, its start cap flush with another,
  // leaves the block through a sliver whose crossings skim the turned
  // sides' corner arcs, and each rung whose ten tolerances passed the
  // sliver's depth failed in the sew, down to the finest.
  const double ls_tol = tolerances.loops_store;
  topology::PhaseTimer ls_timer = topology::PhaseTimer::start();
  GeometricStore geometric_a = loops_of_working_faces(wa);
  GeometricStore geometric_b = loops_of_working_faces(wb);
  {
    PolygonStore polygon_a = loops_of_meshed_faces(ma);
    PolygonStore polygon_b = loops_of_meshed_faces(mb);
    const std::vector<CandidatePair> pairs =
        candidate_pairs(mesh_face_boxes(ma), mesh_face_boxes(mb), face_planes(wa), face_planes(wb), tol);
    const std::vector<std::uint64_t> na = mesh_face_polygon_counts(ma);
    const std::vector<std::uint64_t> nb = mesh_face_polygon_counts(mb);
    for (std::uint64_t n : na) statistics.mesh_polygons += n;
    for (std::uint64_t n : nb) statistics.mesh_polygons += n;
    statistics.candidate_pairs += pairs.size();
    for (const CandidatePair& p : pairs)
      statistics.pair_polygons += base::checked_at(na, p.a) + base::checked_at(nb, p.b);
    ls_timer.lap("ls.prefilter");

    std::optional<std::vector<std::vector<IntersectionRecord>>> records;
    std::size_t failed_pair = 0;
    {
      const std::optional<CancelToken> pair_token = current_cancel_token();
      // Pairs whose meshes provably cannot meet skip the sweep; a face whose
      // every pair is such needs neither a copy of its mesh nor collision
      // parts.
      std::vector<std::pair<std::size_t, std::size_t>> indices;
      for (const CandidatePair& p : pairs) indices.emplace_back(p.a, p.b);
      const std::vector<bool> apart = pair_meshes_apart(FacePairInputs{ma, mb, wa, wb, tol, ls_tol}, indices);
      std::vector<std::size_t> used_a, used_b;
      std::vector<std::pair<std::size_t, std::size_t>> apart_pairs;
      for (std::size_t k = 0; k < pairs.size(); ++k) {
        if (apart[k]) {
          ++statistics.pairs_apart;
          apart_pairs.push_back(indices[k]);
          continue;
        }
        used_a.push_back(pairs[k].a);
        used_b.push_back(pairs[k].b);
      }
      std::sort(apart_pairs.begin(), apart_pairs.end());
      // Both operands' copies and collision parts side by side: a ball's
      // one face against a box's six.
      const std::pair<FaceMeshCopies, FaceMeshCopies> copies =
          fork_join([&] { return copy_face_meshes(ma, used_a); }, [&] { return copy_face_meshes(mb, used_b); });
      const FaceMeshCopies& meshes_a = copies.first;
      const FaceMeshCopies& meshes_b = copies.second;
      const std::pair<FaceCollisionMeshes, FaceCollisionMeshes> collisions =
          fork_join([&] { return collision_meshes(meshes_a); }, [&] { return collision_meshes(meshes_b); });
      const FaceCollisionMeshes& collisions_a = collisions.first;
      const FaceCollisionMeshes& collisions_b = collisions.second;
      const FacePairInputs inputs{ma,        mb,        wa,           wb,          tol,
                                  ls_tol,    &meshes_a, &meshes_b,    &collisions_a,
                                  &collisions_b};
      const auto is_apart = [&](const CandidatePair& p) {
        return std::binary_search(apart_pairs.begin(), apart_pairs.end(), std::pair{p.a, p.b});
      };
      records = intersect_candidate_pairs(
          pairs,
          [&](const CandidatePair& p) {
            std::optional<std::vector<IntersectionRecord>> found =
                polyline_collisions(inputs, p.a, p.b, is_apart(p));
            if (found)
              for (IntersectionRecord& r : *found) {
                r.side = intersection_curve_side(r.curve);
                r.side_known = true;
              }
            return found;
          },
          pair_token, &failed_pair);
    }
    if (!records) return pair_failed(base::checked_at(pairs, failed_pair));
    ls_timer.lap("ls.curves(par)");
    if (topology::ladder_trace_enabled()) {
      std::size_t curves = 0;
      for (const auto& r : *records) curves += r.size();
      topology::ladder_trace_line("PHASE ls.pairs " + std::to_string(pairs.size()) + " curves " +
                                  std::to_string(curves));
    }

    OneSidedLists one_sided_a(wa.size()), one_sided_b(wb.size());
    PolylineBoxes polyline_boxes;
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      const CandidatePair& p = pairs[k];
      const WorkingFace& f0 = base::checked_at(wa, p.a);
      const WorkingFace& f1 = base::checked_at(wb, p.b);
      auto copy = [](const WorkingFace& f) {
        return f.surface_handle().read([](const geometry::Surface& s) { return geometry::clone(s); });
      };
      InsertionContext context{copy(f1),    f1.orientation(), copy(f0),   f0.orientation(),
                               ls_tol,      one_sided_b,      p.b,        geometric_a,
                               wa,          one_sided_a,      p.a,        geometric_b,
                               wb,          polygon_a,        polygon_b};
      for (IntersectionRecord& r : (*records)[k])
        if (!insert_intersection_record(context, std::move(r), &polyline_boxes)) return pair_failed(p);
    }
    ls_timer.lap("ls.insert(serial)");
  }
  phase.lap("loops_store");

  // edge_polylines
  EdgePolylineMap polylines;
  // The (u, v) the divisions solved for with their points: the faces'
  // polygons take them instead of searching those points again.
  DivisionParameterMap division_parameters;
  {
    const std::vector<WorkingEdge> edges = edges_to_sample(wa, geometric_a, wb, geometric_b);
    const std::optional<CancelToken> edge_token = current_cancel_token();
    for (EdgePolyline& p : sample_edge_polylines(edges, tol, edge_token, &division_parameters))
      polylines.insert_or_assign(p.first, std::move(p.second));
  }
  phase.lap("edge_polylines");

  // divide
  check_token(token);
  auto [ca, cb] = fork_join(
      [&] {
        return divide_operand_faces(wa, geometric_a.faces, polylines, tolerances,
                                    &division_parameters);
      },
      [&] {
        return divide_operand_faces(wb, geometric_b.faces, polylines, tolerances,
                                    &division_parameters);
      });
  if (!ca) return operand_failed("divide", 0);
  check_token(token);
  if (!cb) return operand_failed("divide", 1);
  check_token(token);
  std::vector<CoplanarPiece> qa, qb;
  if (imprinted) {
    qa = take_coplanar_pieces(*ca, known_sides(fa, wa, imprint.result->opposite_a));
    qb = take_coplanar_pieces(*cb, known_sides(fb, wb, imprint.result->opposite_b));
  }
  phase.lap("divide");

  // classify
  fork_join([&] { propagate_status_by_component(*ca); }, [&] { propagate_status_by_component(*cb); });
  StatusLists la = split_by_status(*ca);
  StatusLists lb = split_by_status(*cb);
  // Only a face still unknown looks its mesh up (for an interior point), so
  // only the meshes such a face may find are copied out.
  std::unordered_set<FaceIdentity> asked;
  for (const StatusLists* l : {&la, &lb})
    for (const WorkingFace& f : l->unknown) asked.insert(face_identity(f));
  FaceMeshMap meshes;
  for (std::size_t k = 0; k < std::min(wa.size(), ma.size()); ++k)
    if (asked.count(face_identity(wa[k])) != 0) record_face_mesh(meshes, wa[k], ma[k]);
  for (std::size_t k = 0; k < std::min(wb.size(), mb.size()); ++k)
    if (asked.count(face_identity(wb[k])) != 0) record_face_mesh(meshes, wb[k], mb[k]);
  const int bias_b = !la.unknown.empty() && tessellation_is_inverted(mb) ? 1 : 0;
  const int bias_a = !lb.unknown.empty() && tessellation_is_inverted(ma) ? 1 : 0;
  if (!classify_unknown_faces(la.unknown, mb, bias_b, meshes, tol, token, la.and_faces, la.or_faces))
    return operand_failed("classify", 0);
  if (!classify_unknown_faces(lb.unknown, ma, bias_a, meshes, tol, token, lb.and_faces, lb.or_faces))
    return operand_failed("classify", 1);
  // A coplanar region where both operands face the same way is kept once in
  // each answer: A's piece in the union, B's in the intersection.
  for (CoplanarPiece& piece : qa)
    if (!piece.opposite) la.or_faces.push_back(std::move(piece.face));
  for (CoplanarPiece& piece : qb)
    if (!piece.opposite) lb.and_faces.push_back(std::move(piece.face));
  phase.lap("classify");

  // sew_prep
  std::vector<WorkingFace> and_list = std::move(la.and_faces);
  and_list.insert(and_list.end(), lb.and_faces.begin(), lb.and_faces.end());
  std::vector<WorkingFace> or_list = std::move(la.or_faces);
  or_list.insert(or_list.end(), lb.or_faces.begin(), lb.or_faces.end());
  // The two answers are prepared and sewn side by side; a failure of the
  // intersection is reported before one of the union, as in turn.
  auto prepared = answers_side_by_side([&] { return prepare_sew_faces(and_list); },
                                       [&] { return prepare_sew_faces(or_list); });
  if (!prepared.first) return answer_failed("sew_prep", "and");
  if (!prepared.second) return answer_failed("sew_prep", "or");
  phase.lap("sew_prep");

  // sew
  auto [sewn_and, sewn_or] = answers_side_by_side(
      [&] { return sew_faces(imprinted, tolerances, std::move(*prepared.first)); },
      [&] { return sew_faces(imprinted, tolerances, std::move(*prepared.second)); });
  if (!sewn_and) return answer_failed("sew", "and");
  if (!sewn_or) return answer_failed("sew", "or");
  phase.lap("sew");
  return Outcome::ok(PipelineResult{std::move(*sewn_and), std::move(*sewn_or)});
}

}  // namespace vantorel::kernel::solid
