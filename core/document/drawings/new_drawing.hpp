#pragma once
// A new drawing of an open part or STEP model, or of such a file: a default
// drawing-wide sheet, a filled-in title block and four standard views (or the
// views asked for), the caller's sheet and title-block settings, the sheet
// size and scale chosen so that the views fit, optionally dimensions; then
// registered as a new open drawing and answered with its state.
#include <optional>
#include <string>

#include "base/json/value.hpp"
#include "base/result.hpp"
#include "core/document/drawings/drawing_results.hpp"
#include "core/document/drawings/source_lookup.hpp"

namespace vantorel::core::document {

struct NewDrawingRequest {
  std::string source;               // model id or file path; white space around it ignored
  std::optional<std::string> name;  // kept as written unless blank
  std::optional<base::json::Value> sheet;        // patch of the drawing-wide sheet
  std::optional<base::json::Value> views;        // view names or view objects
  std::optional<base::json::Value> title_block;  // patch of the title block
  bool auto_dimension = false;
  std::optional<bool> bom_table;  // assemblies; absent counts as set
  std::optional<bool> balloons;   // assemblies; absent counts as set
};

// The UTC date of a clock reading as "YYYY-MM-DD"; before 1970 gives
// 1970-01-01.
std::string utc_date_text(std::int64_t seconds_since_1970);

// The name a new drawing of a model named `source_name` takes: "<name>
// drawing", or past the names of the other open drawings "<name> drawing 2",
// 3, and so on.
std::string automatic_drawing_name(const ModelStore& store, const std::string& source_name);

// After the open model `source_model_id` has taken the name `renamed` in
// place of `previous` (saved under another name): each open drawing of it,
// not yet saved, that still has a name `automatic_drawing_name` made from
// `previous` takes the one made from `renamed`.
void follow_source_name(ModelStore& store, const std::string& source_model_id,
                        const std::string& previous, const std::string& renamed);

// The answer's warnings add those of fitting the views after the state's
// own. The drawing stays open when only the last step (its state) fails.
base::Result<DrawingState, operation::OpError> new_drawing(ModelStore& store, NewDrawingRequest request,
                                                           const SourceFileOpener& opener = open_source_file);

}  // namespace vantorel::core::document
