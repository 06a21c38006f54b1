#pragma once
// The one way a named file becomes an open model: its extension (ASCII
// letters lowered) picks the part, assembly or drawing reader, anything
// else is imported as STEP; and the checked entry that reads the file
// first.
#include <filesystem>
#include <functional>
#include <span>

#include "base/result.hpp"
// open_assembly, where an assembly file ends, lives with the other ways an
// assembly enters the store.
#include "core/document/assemblies/assembly_models.hpp"
#include "core/document/store/model_store.hpp"
#include "core/regen/values/model_info.hpp"

namespace vantorel::core::document {

// Registers exactly one new model (opening a file twice opens it twice) and
// answers its summary. Refused: "<path> is not a valid Vantorel part:
// <error>" and "<path> is not a valid Vantorel assembly: <error>" (parse);
// the errors of the branches as they report them. The tolerance reaches
// only the STEP import.
base::Result<regen::ModelInfo, operation::OpError> open_by_extension(
    ModelStore& store, const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
    double tolerance);

// Refuses every extension but step, stp, vtpt, vtasm and vtdrw before the
// file is touched ("unsupported file type '.<ext>'", unsupported, with the
// list of what opens as hint), reads it with read_input_file and opens it
// with open_by_extension. A file an open model holds already (the same file
// through any path or link) is not read: that model's summary is answered,
// marked already_open, so one file is one model however it is opened.
// A file that a save replaces while it is being opened is read again (up
// to three reads, then "cannot open <path>: it was replaced while it was
// being opened; open it again"), so that the model recording the file holds
// what the file holds.
base::Result<regen::ModelInfo, operation::OpError> open_file(ModelStore& store,
                                                             const std::filesystem::path& path,
                                                             double tolerance);
// The same with a step between each read of the file and its becoming a
// model, where a test puts what may happen there (another model's save).
base::Result<regen::ModelInfo, operation::OpError> open_file(ModelStore& store, const std::filesystem::path& path,
                                                             double tolerance, const std::function<void()>& after_read);

}  // namespace vantorel::core::document
