/*
 * Turns the stored bodies of a model into inputs for the report builder. check_design_bodies
 * validates the request, decodes the meshes, selects bodies, and attaches what the measurement
 * cache and the kernel can tell about each solid. Problems with the request or the model end the
 * run with an error, while a failed piece count or validity check becomes a note and the remaining
 * checks go on.
 */
#include "core/check/design/entry.hpp"

#include <algorithm>

#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::check {
namespace {

using operation::ErrorCode;
using operation::OpError;

// Runs one optional kernel query; an error or a crash gives its text.
template <class T, class F>
base::Result<T, std::string> guarded_query(F&& query) {
  // A returned error and a thrown exception both end as plain text, so the caller handles one kind
  // of failure.
  try {
    auto answer = query();
    if (!answer) return base::Err(answer.error().message);
    return std::move(answer).value();
  } catch (...) {
    return base::Err(panic_message(std::current_exception()));
  }
}

}  // namespace

std::string part_mesh_path(const std::string& model_id, std::uint64_t revision, const std::string& body_id) {
  // Model m1 at revision 3 with body b1 gives "mesh/m1/r3/b1".
  return "mesh/" + model_id + "/r" + std::to_string(revision) + "/" + body_id;
}

OpError design_check_crash_error(const std::exception_ptr& fault) {
  return OpError::make(ErrorCode::kPanic, "design check crashed: " + panic_message(fault));
}

base::Result<CheckReport, OpError> check_design_bodies(const kernel::api::Kernel& kernel, const CheckedModel& model,
                                                       const CheckRequest& request, const MeasuredBody& measured,
                                                       unsigned processors) {
  // Only the error is used; build_check_report receives the original request. Checking first means
  // a bad parameter is reported ahead of a broken mesh.
  if (auto resolved = resolve_check_params(request); !resolved)
    return base::Err(OpError::make(ErrorCode::kBadRequest, resolved.error()));

  struct Decoded {
    // Points into model.bodies, which therefore must not change during the call.
    const CandidateBody* source;
    kernel::meshing::DisplayMesh mesh;
  };
  std::vector<Decoded> decoded;
  decoded.reserve(model.bodies.size());
  for (const CandidateBody& body : model.bodies) {
    auto mesh = kernel::api::decode_kdm_buffer(body.mesh_buffer);
    // All bodies are decoded before the selection, so an unreadable mesh refuses the request even
    // when body_id names another body.
    if (!mesh) return base::Err(OpError::make(ErrorCode::kInternal, "mesh: " + kernel::api::to_string(mesh.error())));
    decoded.push_back({&body, std::move(mesh).value()});
  }
  if (request.body_id && std::none_of(model.bodies.begin(), model.bodies.end(),
                                      [&](const CandidateBody& b) { return b.body_id == *request.body_id; }))
    return base::Err(OpError::make(ErrorCode::kNotFound,
                                   "no body '" + *request.body_id + "' in model '" + model.model_id + "'"));

  std::vector<ReportBody> kept;
  for (Decoded& d : decoded) {
    const CandidateBody& src = *d.source;
    if (request.body_id && src.body_id != *request.body_id) continue;
    // Fewer than three indices cannot form a triangle. If the selected body is dropped here, the
    // empty list below gives the error about no bodies.
    if (d.mesh.indices.size() < 3) continue;
    ReportBody rb;
    rb.body.volume = src.volume;
    rb.body.body_id = src.body_id;
    rb.body.name = src.name;
    rb.body.mesh_path = src.mesh_path;
    // Each decoded entry is visited once, so its mesh can be moved out; the size test above has to
    // come first.
    rb.body.mesh = std::move(d.mesh);
    rb.body.feature_holes = src.feature_holes;
    if (src.solid) {
      const kernel::api::KernelOperations* ops = kernel.operations();
      // Tested per solid, so a model made up of imported bodies passes even with a kernel that has
      // no operations.
      if (ops == nullptr)
        return base::Err(OpError::make(ErrorCode::kUnsupported, "kernel '" + std::string(kernel.name()) +
                                                                    "' does not support parametric modeling"));
      const kernel::api::ShapeHandle& solid = *src.solid;
      // An empty std::function throws when called, so a caller without a cache may pass {}.
      if (measured) {
        try {
          if (auto m = measured(solid)) rb.body.measurement = *m;
        } catch (...) {
          // The store's cache has its own guard; a failure leaves the body unmeasured.
        }
      }
      auto edges = guarded_query<std::vector<kernel::api::EdgeInfo>>([&] { return ops->edge_listing(solid); });
      // A failed edge listing adds no note, unlike the two queries after it.
      if (edges) rb.body.listed_edges = std::move(edges).value();
      auto validity = guarded_query<kernel::api::ValidityReport>([&] { return ops->validity_check(solid); });
      auto pieces = guarded_query<std::vector<kernel::api::PieceInfo>>([&] { return ops->piece_count(solid); });
      // The piece note is added ahead of the validity note, although the validity check ran first;
      // the order shows in the report.
      if (pieces) {
        rb.body.pieces = std::move(pieces).value();
      } else {
        rb.query_notes.push_back("Body " + src.body_id + ": the kernel could not count its pieces (" + pieces.error() +
                                 "); disconnected_pieces was not checked for this body.");
      }
      if (validity) {
        rb.body.validity = std::move(validity).value();
      } else {
        rb.query_notes.push_back("Body " + src.body_id + ": the validity check could not run (" + validity.error() +
                                 "); invalid_solid was not checked for this body.");
      }
    }
    kept.push_back(std::move(rb));
  }
  if (kept.empty())
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "the model has no bodies to check"),
                                        "add a feature that creates a solid first"));
  try {
    // This guard covers the builder; exceptions from the kernel queries were already turned into
    // notes above.
    auto report = build_check_report(model.model_id, model.revision, kept, request, processors);
    if (!report) return base::Err(OpError::make(ErrorCode::kBadRequest, report.error()));
    return std::move(report).value();
  } catch (...) {
    return base::Err(design_check_crash_error(std::current_exception()));
  }
}

}  // namespace vantorel::core::check
