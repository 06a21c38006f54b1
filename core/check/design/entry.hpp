#pragma once
// The design check over the bodies the document layer copied out of the
// model store: decoding, the optional kernel queries under their own
// guards, the body selection and the report builder under the crash guard.
// The store's lookup (unknown model, drawings, assemblies) happens before.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/check/design/report.hpp"
#include "core/operation/op_error.hpp"
#include "core/operation/scoped_thread.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::check {

// One body of the model as the store holds it: the mesh still encoded,
// and the shared kernel solid of a part body (none for imported bodies).
struct CandidateBody {
  std::optional<double> volume;
  std::string body_id;
  std::string name;
  std::string mesh_path;
  std::vector<std::uint8_t> mesh_buffer;
  std::optional<kernel::api::ShapeHandle> solid;
  std::vector<FeatureHole> feature_holes;
};

struct CheckedModel {
  std::string model_id;
  std::optional<std::uint64_t> revision;  // parts only
  std::vector<CandidateBody> bodies;
};

// The store's measurement cache; an error leaves the body unmeasured.
using MeasuredBody =
    std::function<base::Result<std::shared_ptr<const kernel::api::BodyMeasurement>, std::string>(
        const kernel::api::ShapeHandle&)>;

// "mesh/<modelId>/r<revision>/<bodyId>".
std::string part_mesh_path(const std::string& model_id, std::uint64_t revision, const std::string& body_id);

operation::OpError design_check_crash_error(const std::exception_ptr& fault);

// Refusals in order: parameters, mesh decoding, an unknown bodyId, a
// kernel without modeling operations, no body left to check, a crash.
// `processors` bounds the wall-sampling workers (the machine's logical
// processors by default; 1 keeps the run on the calling thread).
base::Result<CheckReport, operation::OpError> check_design_bodies(const kernel::api::Kernel& kernel,
                                                                  const CheckedModel& model,
                                                                  const CheckRequest& request,
                                                                  const MeasuredBody& measured,
                                                                  unsigned processors = operation::processor_count());

}  // namespace vantorel::core::check
