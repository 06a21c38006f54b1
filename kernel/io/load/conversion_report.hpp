#pragma once
// What the conversion of one STEP shell met and lost: per topological kind,
// how many units were attempted and how many made it into the shell, and per
// (kind, reason) the first occurrence of each way of losing one, with how
// often it happened. Ordered maps, so a report reads in ascending kind and
// reason.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace vantorel::kernel::io::load {

enum class EntityKind : std::uint8_t { Face = 0, FaceBound = 1, EdgeUse = 2, Edge = 3, Vertex = 4 };

enum class IssueReason : std::uint8_t {
  FaceUnresolved = 0,
  SurfaceUnresolved = 1,
  SurfaceNotConverted = 2,
  BoundUnresolved = 3,
  VertexLoopBound = 4,
  LoopUnsupported = 5,
  EdgeUseUnresolved = 6,
  EdgeEntityFailed = 7,
  EdgeCurveNotConverted = 8,
  EdgeEndsNotKept = 9,
  VertexNotConverted = 10,
};

struct KindCount {
  std::uint64_t seen = 0;
  std::uint64_t converted = 0;
  friend bool operator==(const KindCount&, const KindCount&) = default;
};

struct ConversionIssue {
  std::optional<std::uint64_t> first_id;
  std::optional<std::string> message;
  std::uint64_t count = 1;
  friend bool operator==(const ConversionIssue&, const ConversionIssue&) = default;
};

struct ConversionReport {
  std::map<EntityKind, KindCount> counts;
  std::map<std::pair<EntityKind, IssueReason>, ConversionIssue> issues;
  friend bool operator==(const ConversionReport&, const ConversionReport&) = default;
};

void report_seen(ConversionReport& report, EntityKind kind, std::uint64_t n);
void report_converted(ConversionReport& report, EntityKind kind, std::uint64_t n);
// The first occurrence keeps its id and message; later ones only count.
void report_issue(ConversionReport& report, EntityKind kind, IssueReason reason,
                  std::optional<std::uint64_t> first_id, std::optional<std::string> message);

// The STEP entities of the shell that were lost: seen beyond converted over
// all kinds, less the bounds on a single vertex (not a loss).
std::uint64_t lost_entity_count(const ConversionReport& report);

}  // namespace vantorel::kernel::io::load
