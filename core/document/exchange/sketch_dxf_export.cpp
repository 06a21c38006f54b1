/*
 * Writes one sketch of a stored model to a DXF file. The sketch and the model's latest result are
 * taken under the part's shared lock, then the text is built and written from those after the lock
 * is released. The result supplies the parameters for dimension expressions. The file is written
 * only once the whole text exists, so a failed conversion leaves the target untouched.
 */
#include "core/document/exchange/sketch_dxf_export.hpp"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/document/files/output_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/exchange/dxf/sketch_dxf_writer.hpp"
#include "core/part/expr/parameters.hpp"
#include "core/part/features/feature.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

base::Result<ExportResult, OpError> export_sketch_dxf(const ModelStore& store, const std::string& model_id,
                                                      const std::string& sketch_id, const std::string& path) {
  const std::filesystem::path target = path_with_extension(std::filesystem::path(path), "dxf");
  auto part = store.find_part(model_id);
  if (!part) return base::Err(std::move(part).error());
  std::optional<part::Sketch> sketch;
  // Kept apart from sketch, which is empty both for an unknown id and for a feature of another
  // kind; the two get different errors.
  bool found = false;
  ResultHandle result;
  {
    std::shared_lock lock(part.value()->state_lock());
    for (const part::Feature& f : part.value()->state().document.features) {
      if (f.id != sketch_id) continue;
      found = true;
      if (const part::Sketch* s = part::feature_body<part::Sketch>(f.kind)) sketch = *s;
      break;
    }
    // Taken under the same lock as the sketch, so both come from one state of the part.
    result = part.value()->state().result;
  }
  if (!found) return base::Err(OpError::make(ErrorCode::kBadRequest, "no feature with id '" + sketch_id + "'"));
  if (!sketch) return base::Err(OpError::make(ErrorCode::kBadRequest, "feature '" + sketch_id + "' is not a sketch"));
  static const part::ParameterScope kNoParameters;
  // Without a result, expressions are evaluated against an empty scope.
  const part::ParameterScope& parameters = result ? result->parameters : kNoParameters;
  const sketch::DimensionValueFn values = [&](const part::Expr& e) { return part::evaluate_expr(parameters, e); };
  auto text = exchange::sketch_dxf_text(*sketch, sketch_id, values);
  if (!text) return base::Err(OpError::make(ErrorCode::kBadRequest, text.error()));
  if (auto written = write_output_file(target, text.value()); !written) return base::Err(std::move(written).error());
  ExportResult out;
  out.path = text_lossy(target.native());
  out.bytes = text.value().size();
  return out;
}

}  // namespace vantorel::core::document
