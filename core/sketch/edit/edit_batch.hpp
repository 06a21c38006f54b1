#pragma once
// A batch of sketch edits applied all or nothing: one editor over copies of
// the lists, the edits in order, the first failure ending the batch as
// "edits[<i>]: <message>" (nothing of the batch survives), then the
// relations that no longer resolve dropped with one note.
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/sketch/edit/sketch_edit.hpp"
#include "core/sketch/edit/sketch_editor.hpp"

namespace vantorel::core::sketch::edit {

struct SketchEditBatch {
  std::vector<part::SketchEntity> entities;
  std::vector<part::SketchConstraint> constraints;
  std::vector<part::SketchDimension> dimensions;
  std::vector<std::string> created;
  std::vector<std::string> notes;
};

base::Result<SketchEditBatch, std::string> apply_sketch_edits(const std::vector<part::SketchEntity>& entities,
                                                              const std::vector<part::SketchConstraint>& constraints,
                                                              const std::vector<part::SketchDimension>& dimensions,
                                                              std::span<const SketchEdit> edits);

}  // namespace vantorel::core::sketch::edit
