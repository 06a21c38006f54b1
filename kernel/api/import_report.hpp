#pragma once
// What an import did not bring through as it was in the source file: the
// issues raised during one import, their collector, and the report lines
// the user reads. Issues of one code (and warning flag) fold into one line:
// a lone issue keeps its own sentence; several named ones become the code's
// summary message with a count and up to five names ("Shell #1, #2, #7");
// several where one has no name are their sentences joined with "; ".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/meshing/import_issue.hpp"

namespace vantorel::kernel::api {

using meshing::ImportIssue;

// The issue codes and who raises them; the flag each is raised with is
// given in brackets (1: its sentence is one of the import's warnings).
namespace import_codes {
inline constexpr std::string_view kSurfaceBody = "surface_body";               // [0]
inline constexpr std::string_view kMeshOnlyBody = "mesh_only_body";            // [1]
inline constexpr std::string_view kLostEntities = "lost_entities";             // [1]
inline constexpr std::string_view kFacesDropped = "faces_dropped";             // [1]
inline constexpr std::string_view kNoTriangles = "no_triangles";               // [1]
inline constexpr std::string_view kTessellation = "tessellation";              // [1]
inline constexpr std::string_view kShellSkipped = "shell_skipped";             // [1]
inline constexpr std::string_view kVoidsReleased = "voids_released";           // [1]
inline constexpr std::string_view kMeshInvalid = "mesh_invalid";               // [1]
inline constexpr std::string_view kMeshRepaired = "mesh_repaired";             // [1]
inline constexpr std::string_view kHiddenBodies = "hidden_bodies";             // [0], no subject
inline constexpr std::string_view kAllHiddenImported = "all_hidden_imported";  // [1], no subject
inline constexpr std::string_view kFacetsSplit = "facets_split";               // [0], no subject
inline constexpr std::string_view kFacetsNotFlat = "facets_not_flat";          // [1], no subject
inline constexpr std::string_view kFacesRepeated = "faces_repeated";           // [0]
}  // namespace import_codes

// An issue holding copies of its code and subject.
ImportIssue make_import_issue(std::string_view code, bool warning,
                              std::optional<std::string_view> subject, std::string text);

// The summary message of a code for its counted line; a code without one
// (the faceted notices, any unknown code) is its own message.
std::string_view import_issue_message(std::string_view code);

// The collector of one import.
struct ImportIssues {
  std::vector<std::string> warnings;  // the sentence of every warning, in push order
  std::vector<ImportIssue> issues;    // every issue, in push order

  void push(ImportIssue issue);
};

struct ImportReportEntry {
  std::string code;
  std::vector<std::string> subjects;  // every subject present, in issue order
  std::string text;                   // the line the user reads
  std::uint64_t count = 0;            // issues folded into the entry
  bool warning = false;

  friend bool operator==(const ImportReportEntry&, const ImportReportEntry&) = default;
};

// One entry per distinct (code, warning) pair, in order of first occurrence.
using ImportReport = std::vector<ImportReportEntry>;

ImportReport summarize_import_issues(std::span<const ImportIssue> issues);

// The text of every warning entry of the report, in entry order.
std::vector<std::string> import_report_warnings(std::span<const ImportIssue> issues);

// Whether some issue's code is exactly "hidden_bodies".
bool has_hidden_bodies_issue(std::span<const ImportIssue> issues);

}  // namespace vantorel::kernel::api
