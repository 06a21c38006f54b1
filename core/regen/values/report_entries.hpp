#pragma once
// The JSON values of the entries a part's regeneration leaves beside its
// bodies (sketches, plane features, reference images, holes, threads), of
// the notices of an opened model, and of the "kind" and "revision" members
// the reports put into their objects.
//
// These are report values: objects whose members come out in key order,
// optional members left out when absent, lists left out where an entry says
// so, every number that is not finite written as null (inside arrays too).
// The geometry cache streams its own records (frame, threads, bodies) in
// declaration order through their record mappings; `write_frame_member`,
// `write_cached_threads_member` and `write_cached_bodies_member` are those
// streamed forms as members of an object being written.
#include <cstdint>
#include <span>
#include <string_view>

#include "base/json/value.hpp"
#include "base/json/writer.hpp"
#include "core/regen/report/cached_records.hpp"
#include "core/regen/report/reports.hpp"
#include "kernel/api/import_report.hpp"

namespace vantorel::core::operation {
class TreeOut;
}

namespace vantorel::core::regen {

// What an open model is, in the order of the kinds' values.
enum class ModelKind : std::uint8_t { kImported, kPart, kDrawing, kAssembly };

std::string_view model_kind_word(ModelKind kind);
std::string_view solve_status_word(SketchSolveStatus status);

base::json::Value frame_value(const FrameReport& frame);
base::json::Value to_json_value(const SketchReport& sketch);
base::json::Value to_json_value(const PlaneReport& plane);
base::json::Value to_json_value(const ReferenceReport& reference);
base::json::Value hole_value(const CachedHole& hole);
// The report's thread entry: the cached record without "through" and "wall".
base::json::Value thread_value(const CachedThread& thread);
// severity, kind, count, bodies (when any), message.
base::json::Value notice_value(const kernel::api::ImportReportEntry& notice);
// The notices as an array, streamed or into a value tree: one writer.
void write_notices(base::json::Writer& w, std::span<const kernel::api::ImportReportEntry> notices);
void write_notices(operation::TreeOut& w, std::span<const kernel::api::ImportReportEntry> notices);

// Members added to an object under construction (each replaces one of the
// same key). The list members are always added, even empty: the report
// decides whether an empty list belongs in it.
void add_frame_member(base::json::Map& object, const FrameReport& frame);
void add_status_member(base::json::Map& object, SketchSolveStatus status);
void add_sketches_member(base::json::Map& object, std::span<const SketchReport> sketches);
void add_planes_member(base::json::Map& object, std::span<const PlaneReport> planes);
void add_references_member(base::json::Map& object, std::span<const ReferenceReport> references);
void add_holes_member(base::json::Map& object, std::span<const CachedHole> holes);
void add_threads_member(base::json::Map& object, std::span<const CachedThread> threads);
void add_notices_member(base::json::Map& object, std::span<const kernel::api::ImportReportEntry> notices);
void add_kind_member(base::json::Map& object, ModelKind kind);
void add_revision_member(base::json::Map& object, std::uint64_t revision);

// Streamed members (the writer puts the comma before a member that is not
// the object's first).
void write_frame_member(base::json::Writer& w, const FrameReport& frame);
void write_cached_threads_member(base::json::Writer& w, std::span<const CachedThread> threads);
void write_cached_bodies_member(base::json::Writer& w, std::span<const CachedBody> bodies);

}  // namespace vantorel::core::regen
