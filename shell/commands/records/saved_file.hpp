#pragma once
// The answer of every command that writes a file the user chose (save_part,
// save_image_file, save_text_file): "path", then "revision", "bytes" and
// "sha256" when the record has them, compact, absent members left out.
#include <string>

#include "core/document/io/saved_file.hpp"

namespace vantorel::shell::commands::records {

std::string serialize_saved_file(core::document::SavedFile saved);

}  // namespace vantorel::shell::commands::records
