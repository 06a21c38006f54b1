#pragma once
// A constant file compiled into the program (see apps/mcp/tools/embed.cmake):
// its file name and its bytes exactly as committed.
#include <span>
#include <string_view>

namespace vantorel::apps::mcp::reference {

struct EmbeddedFile {
  std::string_view name;
  std::string_view bytes;
};

// The reference texts (modeling.md, assemblies.md, materials.md, drawings.md).
std::span<const EmbeddedFile> reference_text_files();

// The bytes of the embedded file `name` in `files`; empty when absent.
std::string_view find_embedded(std::span<const EmbeddedFile> files, std::string_view name);

}  // namespace vantorel::apps::mcp::reference
