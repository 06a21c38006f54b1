#pragma once
// The thread feature: a standard screw thread on one cylindrical face (or
// the pieces of one) of an existing body, internal on a hole wall and
// external on a shaft. It measures the cylinder, picks the end at which the
// thread starts, chooses the size (given, or the standard one matching the
// diameter), checks that it fits and records the thread for drawings and the
// geometry cache. A cosmetic thread leaves the body alone; a modeled one
// cuts its helical groove from it.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/part/features/thread.hpp"
#include "core/regen/context/regen_context.hpp"
#include "core/regen/features/feature_outcome.hpp"
#include "core/regen/holes/thread_spec.hpp"
#include "core/regen/report/cached_records.hpp"

namespace vantorel::core::regen {

FeatureOutcome evaluate_thread(RegenContext& context, const std::string& feature_id, const part::Thread& feature);

// The smallest and largest (p - o)·a over the sample points of the selected
// faces' boundary edges; none without a point.
std::optional<std::pair<double, double>> cylinder_axial_extent(const std::vector<kernel::api::ListedEdge>& edges,
                                                               const kernel::api::FaceClassification& classes,
                                                               std::span<const std::uint32_t> faces,
                                                               const Point3& o, const Vector3& a);

// "6H"/"6g" for ISO metric, "2B"/"2A" for Unified inch threads.
std::string default_thread_class(bool unified, bool internal);

// A thread of `spec` as the regeneration records it, not yet marked through
// and with no wall radius: the callers set those.
CachedThread make_thread_record(const std::string& feature, const std::string& body, const ThreadSpec& spec,
                                const std::string& thread_class, bool internal, const Point3& origin,
                                const Vector3& axis, double length, bool modeled, bool left_hand);

}  // namespace vantorel::core::regen
