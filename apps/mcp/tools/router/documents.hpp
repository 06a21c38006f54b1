#pragma once
// The tools' constant documents, compiled in from schemas/ (one input
// schema per argument type, "<Type>.json") and descriptions/ (one text per
// tool, "<tool>.txt").
#include <span>

#include "apps/mcp/reference/embedded.hpp"

namespace vantorel::apps::mcp::tools {

std::span<const reference::EmbeddedFile> schema_document_files();
std::span<const reference::EmbeddedFile> description_files();

}  // namespace vantorel::apps::mcp::tools
