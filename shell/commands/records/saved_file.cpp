/*
 * Writes the saved file record as one JSON object, with path first and the optional members after
 * it.
 */
#include "shell/commands/records/saved_file.hpp"

#include <utility>

#include "base/json/writer.hpp"

namespace vantorel::shell::commands::records {

std::string serialize_saved_file(core::document::SavedFile saved) {
  base::json::Writer w;
  w.begin_object();
  w.key("path");
  w.string(saved.path);
  // Presence decides, not value, so revision 0 is still written.
  if (saved.revision) {
    w.key("revision");
    w.u64(*saved.revision);
  }
  if (saved.bytes) {
    w.key("bytes");
    w.u64(*saved.bytes);
  }
  if (saved.sha256) {
    w.key("sha256");
    w.string(*saved.sha256);
  }
  w.end_object();
  return std::move(w).text();
}

}  // namespace vantorel::shell::commands::records
