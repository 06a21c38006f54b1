#pragma once
// A component's source turned into a cache key, a label and a loadable form.
//
// Keys change whenever the geometry may have changed: a part file's key
// holds its content signature (with the stamps of the files it links), a
// STEP file's its content signature, an embedded part's the hash of its
// compact JSON, and a sub-assembly's the hash of its file stamp followed by
// the keys of its unsuppressed members (a member that fails to resolve adds
// "err:<text>", so repairing it changes the key too).
//
// Sub-assemblies nest at most kMaxSubAssemblyDepth levels below the
// assembly being regenerated, and none may contain itself. Cycle and depth
// refusals are a kind of their own, carried up through every enclosing
// sub-assembly; any other member failure only marks the member.
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/part/part_document.hpp"

namespace vantorel::core::document {

inline constexpr std::size_t kMaxSubAssemblyDepth = 8;

struct PartPath {
  std::filesystem::path path;
};
struct StepPath {
  std::filesystem::path path;
};
struct EmbeddedPart {
  part::PartDocument document;
};
struct SubAssembly {
  std::filesystem::path path;
  assembly::AssemblyDocument document;  // parsed, not yet validated
};

struct ResolvedSource {
  std::string key;
  std::string label;
  std::variant<PartPath, StepPath, EmbeddedPart, SubAssembly> loadable;
};

// Why a source did not resolve. Nesting failures ("sub-assembly cycle:
// <path> contains itself", "sub-assemblies are nested more than 8 levels
// deep") fail every sub-assembly around them; others fail only the source.
struct ResolveError {
  enum class Kind { kSource, kNesting };
  Kind kind = Kind::kSource;
  std::string message;
};

// SipHash-1-3 (keys 0) of the text's bytes and one byte 0xFF, as 16
// lower-case hex digits.
std::string text_hash(std::string_view text);

// What one opening has resolved, so that a file named by many components at
// any level of nesting is read and signed once: a sub-assembly's key holds
// the keys of its members, so resolving it anew under every instance of
// every level above it reads its files a number of times that grows with
// the product of the levels' sizes. Within one opening every instance of a
// source also sees one version of its file. Kept: part and STEP files'
// answers and unreadable sub-assemblies by path, sub-assemblies resolved
// whole by path and depth (the depth bound depends on where a file is
// reached; a whole resolution holds at any ancestors, since a cycle through
// them would have failed it). Cycle and depth refusals are not kept. Safe
// to share between threads.
class ResolutionMemo {
 public:
  std::optional<base::Result<ResolvedSource, ResolveError>> find(const std::string& key) const;
  void keep(const std::string& key, const base::Result<ResolvedSource, ResolveError>& answer);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, base::Result<ResolvedSource, ResolveError>> answers_;
};

// `ancestors`: the sub-assembly files being resolved, outermost first (the
// assembly being regenerated is not among them); what this call appends it
// removes again before returning. `memo`, when given, answers what it
// holds and keeps what this call resolves.
base::Result<ResolvedSource, ResolveError> resolve_component_source(
    const assembly::ComponentSource& source, const std::optional<std::filesystem::path>& base,
    std::vector<std::filesystem::path>& ancestors, ResolutionMemo* memo = nullptr);

}  // namespace vantorel::core::document
