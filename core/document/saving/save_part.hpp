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

// Said where a save back to the model's own file is refused because
// another program wrote the file since the model read or wrote it.
inline constexpr std::string_view kChangedOnDisk = "the file changed on disk since";

// Line printed on standard error when a part is saved without the cache it
// should have carried, before the writer's reason.
inline constexpr std::string_view kSavedWithoutCache =
    "[vantorel] part saved without geometry cache: ";

// `path` absent or empty: "save_part needs a path" / "save needs a path" /
// "saving needs a path" (part, assembly, drawing; bad_request, hint "the UI
// shows a Save dialog when no path is given"); a model is never saved back
// to its own file implicitly. A path ending in another kind's extension
// (an assembly's .vtpt aside, which is swapped) and a file that another
// open model records as its own (links followed) are refused with a
// sentence, nothing written: the other model would stay "saved" in a file
// that no longer holds it. Lookup errors come first; a failed write changes
// nothing in the model. A save back to the model's own file after another
// program wrote there since the model read or wrote it is refused too
// (kChangedOnDisk), unless `over_changed_file` says to write over it.
base::Result<SavedFile, operation::OpError> save_part(ModelStore& store,
                                                      const std::string& model_id,
                                                      const std::optional<std::string>& path,
                                                      bool over_changed_file = false);

// Gives an open part, assembly or drawing the name of the file it was just
// saved to: a new revision, but no step of its history, and the name
// carried into every state of its undo and redo lists, so that nothing the
// user could redo is lost and no step brings back the name of another file.
// False when the name is blank or no such model is open.
bool take_file_name(ModelStore& store, const std::string& model_id, const std::string& name);

// A save whose model then records another file than before: the model takes
// that file's name (without its kind's extension; a name that differs from
// the model's only in case is left alone) through take_file_name and is
// written again, so the file holds the name the window shows and the undo
// and redo lists lose nothing. The window's Save and Save As and an
// assistant's save all go through here; `took_name` says the model was
// renamed, a revision the window has not seen.
struct NamedSave {
  SavedFile saved;
  bool took_name = false;
};
base::Result<NamedSave, operation::OpError> save_taking_file_name(
    ModelStore& store, const std::string& model_id, const std::optional<std::string>& path,
    bool over_changed_file = false);

}  // namespace vantorel::core::document
