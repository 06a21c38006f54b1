#include "core/document/opening/open_by_extension.hpp"

#include <system_error>

#include "core/document/drawings/source_lookup.hpp"
#include "core/document/files/input_file.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/files/path_names.hpp"
#include "core/document/io/saved_file.hpp"
#include "core/document/opening/import_step.hpp"
#include "core/document/opening/open_drawing.hpp"
#include "core/document/store/model_summary.hpp"
#include "core/document/store/part_opening.hpp"
#include "core/part/checks/document_checks.hpp"

namespace vantorel::core::document {
namespace {

using operation::ErrorCode;
using operation::OpError;

constexpr std::string_view kOpenableHint =
    "Vantorel opens STEP files (.step, .stp), Vantorel parts (.vtpt), assemblies (.vtasm) and "
    "drawings (.vtdrw)";

base::Result<regen::ModelInfo, OpError> summary_of(const ModelStore& store,
                                                   const base::Result<std::string, OpError>& id) {
  if (!id) return base::Err(id.error());
  return describe_model(store, id.value());
}

base::Result<regen::ModelInfo, OpError> open_part_bytes(ModelStore& store,
                                                        const std::filesystem::path& path,
                                                        std::span<const std::uint8_t> bytes) {
  auto parsed = parse_part_file(bytes);
  if (!parsed)
    return base::Err(OpError::make(
        ErrorCode::kParse,
        text_lossy(path.native()) + " is not a valid Vantorel part: " + parsed.error()));
  PartFile& file = parsed.value();
  if (!store.use_geometry_cache()) file.geometry_cache.reset();
  return summary_of(
      store, open_part_file(store, std::move(file.document), path, false, std::move(file.embedded),
                            std::move(file.geometry_cache)));
}

base::Result<regen::ModelInfo, OpError> open_assembly_bytes(ModelStore& store,
                                                            const std::filesystem::path& path,
                                                            std::span<const std::uint8_t> bytes) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto document = assembly::AssemblyDocument::deserialize(text);
  if (!document) {
    const base::json::Error& e = document.error();
    return base::Err(OpError::make(
        ErrorCode::kParse, text_lossy(path.native()) + " is not a valid Vantorel assembly: " +
                               part::format_document_error(e.message, e.line, e.column)));
  }
  std::error_code error;
  std::filesystem::path canonical = std::filesystem::canonical(path, error);
  if (error) canonical = path;
  return summary_of(store, open_assembly(store, std::move(document.value()), canonical, false));
}

}  // namespace

base::Result<regen::ModelInfo, OpError> open_by_extension(ModelStore& store,
                                                          const std::filesystem::path& path,
                                                          std::span<const std::uint8_t> bytes,
                                                          double tolerance) {
  const std::string extension = ascii_lowercase(path_extension(path).value_or(""));
  if (extension == "vtdrw") {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return open_drawing(store, text, path, std::nullopt, false);
  }
  if (extension == "vtasm") return open_assembly_bytes(store, path, bytes);
  if (extension == "vtpt") return open_part_bytes(store, path, bytes);
  return import_step(store, path, bytes, tolerance);
}

base::Result<regen::ModelInfo, OpError> open_file(ModelStore& store,
                                                  const std::filesystem::path& path,
                                                  double tolerance) {
  const std::string extension = ascii_lowercase(path_extension(path).value_or(""));
  if (extension != "step" && extension != "stp" && extension != "vtpt" && extension != "vtasm" &&
      extension != "vtdrw")
    return base::Err(OpError::with_hint(
        OpError::make(ErrorCode::kUnsupported, "unsupported file type '." + extension + "'"),
        kOpenableHint));
  auto bytes = read_input_file(path.native());
  if (!bytes) return base::Err(std::move(bytes).error());
  return open_by_extension(store, path, bytes.value(), tolerance);
}

// Declared with the drawing source lookup, which opens a source file through
// it unless its caller hands in another opener; defined here, beside the
// opening by extension it is, since opening a drawing file looks up its
// source in turn.
base::Result<std::string, OpError> open_source_file(ModelStore& store, const std::filesystem::path& path) {
  auto opened = open_file(store, path, 0.05);
  if (!opened) return base::Err(std::move(opened.error()));
  return std::move(opened.value().model_id);
}

}  // namespace vantorel::core::document
