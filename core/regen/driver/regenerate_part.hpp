#pragma once
// A part document into geometry: the feature list walked in order up to the
// rollback marker, one report per feature, features unchanged since an
// offered earlier regeneration restored instead of evaluated, then the
// display records of the bodies, the planes of the reference images and the
// bodies' appearances.
//
// Never fails as a whole: a feature that cannot be built is an error report
// and the features after it are skipped. Only cancellation and a crash
// outside feature evaluation unwind; callers run it under a guard.
#include <cstddef>
#include <vector>

#include "core/part/part_document.hpp"
#include "core/regen/imports/part_files.hpp"
#include "core/regen/result/regen_result.hpp"

namespace vantorel::core::regen {

// The number of leading features that are evaluated: all without a marker
// or with one naming no feature, none for "@start", else up to and
// including the first feature of that id.
std::size_t rollback_index(const part::PartDocument& document);

RegenResult regenerate_part(const KernelOperations& kernel, const part::PartDocument& document,
                            const std::vector<RegenCacheHandle>& caches, const PartFiles& files);

}  // namespace vantorel::core::regen
