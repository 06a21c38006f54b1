#pragma once
// What the drawing operations below the document layer take from above it:
// view frames, scale texts, the parallel projection over a source, the
// reference grammar's suffix split and the source's recognised holes.
#include "core/document/drawings/drawing_source.hpp"
#include "core/drawing/ops/arrangement.hpp"
#include "core/drawing/ops/auto_dimension.hpp"

namespace vantorel::core::document {

drawing::ArrangementServices arrangement_services();

// Services over `source`, which must outlive them.
drawing::DrawingSourceServices source_services(const std::shared_ptr<const DrawingSource>& source);

}  // namespace vantorel::core::document
