/*
 * Folds a flat list of import issues into report entries and words each one.
 * summarize_import_issues first sorts pointers to the issues into groups, then fills one entry per
 * group and has entry_text choose its sentence; import_report_warnings runs that whole fold and
 * keeps the warning lines. The groups point into the caller's span and live only within the call,
 * while the entries hold copies.
 */
#include "kernel/api/import_report.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <utility>

namespace vantorel::kernel::api {
namespace {

struct CodeMessage {
  std::string_view code;
  std::string_view message;
};

// Each text has to read on into the ": <n> bodies (...)" that entry_text appends. The size is
// written by hand, so another row doesn't compile until it is raised.
constexpr std::array<CodeMessage, 13> kMessages{{
    {import_codes::kSurfaceBody, "Surface bodies kept as surfaces (not solids in the source file)"},
    {import_codes::kMeshOnlyBody,
     "Could not be converted to an exact solid; Edit as Part keeps them as mesh-only bodies"},
    {import_codes::kLostEntities, "STEP entities could not be converted"},
    {import_codes::kFacesDropped, "Faces could not be tessellated"},
    {import_codes::kNoTriangles, "Produced no triangles"},
    {import_codes::kTessellation, "Tessellation crashed"},
    {import_codes::kShellSkipped, "Skipped, nothing could be displayed"},
    {import_codes::kVoidsReleased, "Cavities could not be kept in the solid; imported as separate bodies"},
    {import_codes::kMeshInvalid, "Skipped, invalid mesh"},
    {import_codes::kMeshRepaired, "Mesh repaired"},
    {import_codes::kHiddenBodies, "Bodies hidden in the source file were not imported"},
    {import_codes::kAllHiddenImported, "Every body is hidden in the source file, imported anyway"},
    {import_codes::kFacesRepeated, "Faces listed more than once in a shell, read once"},
}};

constexpr std::size_t kShownNames = 5;
constexpr std::string_view kShellPrefix = "Shell ";

// "Shell #1, #2, #7" when every subject begins with "Shell ", else the
// subjects as they are; at most five, then ", ... and <n> more".
std::string name_list(const std::vector<std::string>& subjects, std::uint64_t count) {
  bool compact = true;
  for (const std::string& s : subjects)
    if (!s.starts_with(kShellPrefix)) {
      compact = false;
      break;
    }
  std::string out;
  for (std::size_t i = 0; i < subjects.size() && i < kShownNames; ++i) {
    if (i != 0) out += ", ";
    // The first name keeps its prefix and later ones lose it. The cut stays in range because
    // `compact` means every subject starts with the prefix; the bare name "Shell " leaves an empty
    // piece.
    out += compact && i != 0 ? std::string_view(subjects[i]).substr(kShellPrefix.size())
                             : std::string_view(subjects[i]);
  }
  if (count > kShownNames) out += ", ... and " + std::to_string(count - kShownNames) + " more";
  return out;
}

// Needs a group of at least one issue and an entry whose code, count and subjects are already set.
// Fewer subjects than issues means some issue has no name; a list of names would leave it out, so
// the full sentences are joined instead.
std::string entry_text(const std::vector<const ImportIssue*>& group, const ImportReportEntry& entry) {
  if (group.size() == 1) return group.front()->message;
  if (entry.subjects.size() < group.size()) {
    std::string joined;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i != 0) joined += "; ";
      joined += group[i]->message;
    }
    return joined;
  }
  return std::string(import_issue_message(entry.code)) + ": " + std::to_string(entry.count) +
         " bodies (" + name_list(entry.subjects, entry.count) + ")";
}

}  // namespace

ImportIssue make_import_issue(std::string_view code, bool warning,
                              std::optional<std::string_view> subject, std::string text) {
  ImportIssue issue;
  issue.code = std::string(code);
  issue.message = std::move(text);
  if (subject) issue.subject = std::string(*subject);
  issue.warning = warning;
  return issue;
}

// An unknown code comes back as the caller's own view, so the result lasts only as long as that
// string.
std::string_view import_issue_message(std::string_view code) {
  for (const CodeMessage& m : kMessages)
    if (m.code == code) return m.message;
  return code;
}

void ImportIssues::push(ImportIssue issue) {
  // The message is copied before the issue is moved away; the other order would read a moved-from
  // string.
  if (issue.warning) warnings.push_back(issue.message);
  issues.push_back(std::move(issue));
}

ImportReport summarize_import_issues(std::span<const ImportIssue> issues) {
  std::map<std::pair<std::string_view, bool>, std::size_t> group_of;
  std::vector<std::vector<const ImportIssue*>> groups;
  for (const ImportIssue& issue : issues) {
    // groups.size() is the index a new group will get, stored only when the pair is new. The map
    // finds the group, while the vector keeps the order of first occurrence, which the map's
    // sorted order would lose.
    const auto [it, fresh] = group_of.try_emplace({issue.code, issue.warning}, groups.size());
    if (fresh) groups.emplace_back();
    groups[it->second].push_back(&issue);
  }
  ImportReport report;
  report.reserve(groups.size());
  for (const std::vector<const ImportIssue*>& group : groups) {
    ImportReportEntry entry;
    entry.code = group.front()->code;
    entry.warning = group.front()->warning;
    entry.count = group.size();
    for (const ImportIssue* issue : group)
      if (issue->subject) entry.subjects.push_back(*issue->subject);
    entry.text = entry_text(group, entry);
    report.push_back(std::move(entry));
  }
  return report;
}

std::vector<std::string> import_report_warnings(std::span<const ImportIssue> issues) {
  std::vector<std::string> lines;
  // The temporary report lives until the loop ends, so its texts can be moved out.
  for (ImportReportEntry& entry : summarize_import_issues(issues))
    if (entry.warning) lines.push_back(std::move(entry.text));
  return lines;
}

bool has_hidden_bodies_issue(std::span<const ImportIssue> issues) {
  for (const ImportIssue& issue : issues)
    if (issue.code == import_codes::kHiddenBodies) return true;
  return false;
}

}  // namespace vantorel::kernel::api
