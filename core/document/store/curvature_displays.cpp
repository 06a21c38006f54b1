/*
 * Both displays get their bodies from surface_analysis_context, work on the first one and ask the
 * kernel when that body has an exact form. Without an exact form, or when the evaluation fails,
 * they compute from the body's display mesh and return the same result type. They differ in what
 * counts as an error: combs report an unknown edge and a crash, while the field turns a failed,
 * cancelled or crashed evaluation into a mesh estimate.
 */
#include "core/document/store/curvature_displays.hpp"

#include <exception>
#include <utility>

#include "core/check/design/report.hpp"
#include "core/document/store/model_checks.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

// A kernel without modeling operations is an error, not a reason to use the mesh: both callers
// pass it on, even though the body has a mesh too.
base::Result<const kernel::api::KernelOperations*, OpError> modeling(const ModelStore& store) {
  const kernel::api::KernelOperations* ops = store.kernel()->operations();
  if (ops == nullptr)
    return base::Err(OpError::make(ErrorCode::kUnsupported,
                                   "kernel '" + std::string(store.kernel()->name()) + "' does not support parametric modeling"));
  return ops;
}

// Stops at the first id that gives no comb and drops those already built, so the result is either
// one comb per id, repeated ids included, or an error.
base::Result<std::vector<check::EdgeCurvatureComb>, OpError> mesh_combs(const check::AnalysisBody& body,
                                                                        const std::vector<std::uint32_t>& edge_ids) {
  std::vector<check::EdgeCurvatureComb> combs;
  combs.reserve(edge_ids.size());
  for (const std::uint32_t id : edge_ids) {
    auto comb = check::mesh_curvature_comb(body.id, body.mesh, id);
    if (!comb) return base::Err(std::move(comb).error());
    combs.push_back(std::move(comb).value());
  }
  return combs;
}

}  // namespace

base::Result<std::vector<check::EdgeCurvatureComb>, OpError> curvature_combs(
    const ModelStore& store, const std::string& model_id, const std::vector<std::uint32_t>& edge_ids,
    std::optional<std::uint64_t> samples, const std::optional<std::string>& body_id) {
  // Without a body id the filter stays unset and the first of the model's bodies is taken.
  std::optional<std::vector<std::string>> filter;
  if (body_id) filter = std::vector<std::string>{*body_id};
  auto context = surface_analysis_context(store, model_id, filter);
  if (!context) return base::Err(std::move(context).error());
  // Must come before front(), which is undefined on an empty vector.
  if (context->bodies.empty()) return base::Err(OpError::make(ErrorCode::kBadRequest, "the model has no bodies"));
  const check::AnalysisBody& body = context->bodies.front();
  if (!body.exact) return mesh_combs(body, edge_ids);
  auto ops = modeling(store);
  if (!ops) return base::Err(std::move(ops).error());
  // Needs some value before the try block assigns it. Both catch branches return, so this
  // placeholder error is never read.
  kernel::api::KernelResult<std::vector<kernel::api::CurvatureComb>> exact =
      base::Err(kernel::api::KernelError{});
  try {
    exact = (*ops)->curvature_combs(*body.exact, edge_ids, check::comb_samples(samples));
  } catch (const kernel::Cancelled&) {
    // A cancelled evaluation still gets an answer, from the mesh, whereas a crash below is
    // reported as kPanic.
    return mesh_combs(body, edge_ids);
  } catch (...) {
    return base::Err(OpError::make(ErrorCode::kPanic,
                                   "curvature combs crashed: " + check::panic_message(std::current_exception())));
  }
  if (exact) return check::curvature_comb_samples(std::move(exact).value(), body.id);
  if (exact.error().kind == kernel::api::KernelErrorKind::NoSuchEdge) {
    OpError error = OpError::make(ErrorCode::kNotFound, exact.error().message);
    error.hint = exact.error().hint;
    return base::Err(std::move(error));
  }
  // The kernel could not evaluate this body: the mesh still shows its edges.
  return mesh_combs(body, edge_ids);
}

base::Result<check::CurvatureField, OpError> curvature_field(const ModelStore& store, const std::string& model_id,
                                                            const std::string& body_id, const std::string& kind_word) {
  const std::optional<check::CurvatureKind> kind = check::curvature_kind_from_word(kind_word);
  if (!kind)
    return base::Err(OpError::make(ErrorCode::kBadRequest, "unknown curvature kind '" + kind_word +
                                                               "' (use gaussian, mean, max, min or maxAbs)"));
  auto context = surface_analysis_context(store, model_id, std::vector<std::string>{body_id});
  if (!context) return base::Err(std::move(context).error());
  if (context->bodies.empty())
    return base::Err(OpError::make(ErrorCode::kNotFound, "no body '" + body_id + "' in model '" + model_id + "'"));
  const check::AnalysisBody& body = context->bodies.front();
  if (body.exact) {
    auto ops = modeling(store);
    if (!ops) return base::Err(std::move(ops).error());
    // Stays unset when the kernel returns an error or an empty list, is cancelled or crashes, and
    // the mesh estimate below then takes over.
    std::optional<std::vector<kernel::api::PrincipalCurvatures>> pairs;
    // Whatever the kernel cannot give, the mesh estimate stands in for.
    try {
      auto evaluated = (*ops)->surface_curvature(*body.exact, body.mesh);
      if (evaluated && !evaluated->empty()) pairs = std::move(evaluated).value();
    } catch (const kernel::Cancelled&) {
    } catch (...) {
    }
    // The last argument ends up in the field's `exact`, which is how a caller tells kernel values
    // from estimates.
    if (pairs) return check::curvature_field(body.id, body.mesh, *pairs, *kind, true);
  }
  return check::curvature_field(body.id, body.mesh, check::mesh_principal_curvatures(body.mesh), *kind, false);
}

}  // namespace vantorel::core::document
