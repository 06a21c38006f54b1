#pragma once
// Saving an open part, assembly or drawing to the file the user names: the
// model's kind picks the format and the extension (appended, never
// swapped, save an assembly's part extension), the text goes through the
// output-file write, and the model records the file and the revision it
// wrote. A part's geometry cache is encoded only when its key changed.
#include <optional>
#include <string>

#include "base/result.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/store/model_store.hpp"

namespace vantorel::core::document {

// Line printed on standard error when a part is saved without the cache it
// should have carried, before the writer's reason.
inline constexpr std::string_view kSavedWithoutCache =
    "[vantorel] part saved without geometry cache: ";

// `path` absent or empty: "save_part needs a path" / "save needs a path" /
// "saving needs a path" (part, assembly, drawing; bad_request, hint "the UI
// shows a Save dialog when no path is given"); a model is never saved back
// to its own file implicitly. Lookup errors come first; a failed write
// changes nothing in the model.
base::Result<SavedFile, operation::OpError> save_part(ModelStore& store,
                                                      const std::string& model_id,
                                                      const std::optional<std::string>& path);

}  // namespace vantorel::core::document
