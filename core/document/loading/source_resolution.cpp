/*
 * Turns a component's source into a key, a label and a description of what to load, without
 * building any geometry. Embedded parts are identified by a hash of their content, files by path
 * plus signature, and sub-assemblies by their own stamp combined with the keys of their members,
 * found by recursion. The recursion shares one ancestor list, which detects cycles and limits
 * depth, and an optional memo that spares repeated work on the same file. Nesting errors abort the
 * whole chain, while other member errors are folded into the enclosing assembly's key.
 */
#include "core/document/loading/source_resolution.hpp"

#include <cstdio>

#include "base/codec/siphash.hpp"
#include "core/document/files/component_sources.hpp"
#include "core/document/files/file_access.hpp"
#include "core/part/checks/document_checks.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
using base::Err;

ResolveError source_error(std::string message) {
  return {ResolveError::Kind::kSource, std::move(message)};
}

// The text after the last '.' of the last component, in ASCII lower case;
// empty for "..", a name without '.', or one whose only '.' leads.
std::string extension_of(const fs::path& path) {
  // "Block.VTPT" gives "vtpt"; "block." and ".vtpt" both give an empty text.
  const std::string name = path.filename().string();
  if (name == "..") return {};
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return ext;
}

fs::path canonical_or_given(const fs::path& path) {
  // Different spellings of one file, links included, come down to one path, which the cycle check
  // and the memo keys rely on. If that fails, for instance because the file is missing, the given
  // path is kept and the error arises when the file is read.
  std::error_code ec;
  fs::path canonical = fs::canonical(path, ec);
  return ec ? path : canonical;
}

std::optional<fs::path> folder_of(const fs::path& path) {
  if (!path.has_parent_path()) return std::nullopt;
  return path.parent_path();
}

// Removes the path it appended on every way out.
struct AncestorEntry {
  // Held by reference, so the list must outlive the entry; entries have to end in reverse order of
  // creation, as scopes do.
  std::vector<fs::path>& ancestors;
  AncestorEntry(std::vector<fs::path>& list, const fs::path& path) : ancestors(list) {
    ancestors.push_back(path);
  }
  ~AncestorEntry() { ancestors.pop_back(); }
};

base::Result<ResolvedSource, ResolveError> resolve_sub_assembly(const fs::path& path,
                                                                std::vector<fs::path>& ancestors,
                                                                ResolutionMemo* memo) {
  const std::string text = path.string();
  // Tested before the depth limit and the memo, so a cycle is reported as a cycle and not as too
  // deep a nesting.
  for (const fs::path& a : ancestors)
    if (a == path)
      return Err(ResolveError{ResolveError::Kind::kNesting,
                              "sub-assembly cycle: " + text + " contains itself"});
  // The path itself is not in the list yet, so the list never grows beyond the limit here.
  if (ancestors.size() >= kMaxSubAssemblyDepth) {
    return Err(ResolveError{ResolveError::Kind::kNesting,
                            "sub-assemblies are nested more than 8 levels deep"});
  }
  const std::string unreadable_key = "unreadable\n" + text;
  // The depth is part of this key because the same assembly may fit with one ancestor above it and
  // exceed the limit with seven. An unreadable file fails the same way at every depth, so its key
  // leaves the depth out.
  const std::string whole_key = "sub-assembly\n" + std::to_string(ancestors.size()) + "\n" + text;
  if (memo) {
    if (auto kept = memo->find(whole_key)) return std::move(*kept);
    if (auto kept = memo->find(unreadable_key)) return std::move(*kept);
  }
  const auto unreadable = [&](std::string message) -> base::Result<ResolvedSource, ResolveError> {
    base::Result<ResolvedSource, ResolveError> answer = Err(source_error(std::move(message)));
    if (memo) memo->keep(unreadable_key, answer);
    return answer;
  };
  // Taken before the bytes: a write in between then pairs the older stamp with newer content,
  // never a newer stamp with older content.
  auto stamp = source_file_stamp(path);
  if (!stamp) return unreadable(std::move(stamp).error());
  auto bytes = read_file_capped(path);
  if (!bytes) return unreadable("cannot read " + text + ": " + bytes.error());
  const std::string_view body(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  auto document = assembly::AssemblyDocument::deserialize(body);
  if (!document) {
    const auto& e = document.error();
    return unreadable(text + " is not a valid Vantorel assembly: " +
                      part::format_document_error(e.message, e.line, e.column));
  }
  // Relative member paths are resolved against this assembly's own folder, not that of the
  // assembly containing it.
  const std::optional<fs::path> sub_base = folder_of(path);
  // Starts with the file's own stamp and gathers the member keys, so a change in a deeply nested
  // part alters the key of each assembly above it.
  std::string members = *stamp;
  {
    const AncestorEntry entry(ancestors, path);
    for (const assembly::Component& c : document->components) {
      // Suppressed components are not resolved at all, so a missing file or a cycle behind one
      // does no harm and leaves the key alone.
      if (c.suppressed) continue;
      auto member = resolve_component_source(c.source, sub_base, ancestors, memo);
      if (member) {
        members += "|" + member->key;
      } else if (member.error().kind == ResolveError::Kind::kNesting) {
        // Not kept in the memo, because the refusal depends on the chain of ancestors that led
        // here.
        return Err(std::move(member).error());
      } else {
        // A broken member does not fail the assembly. Its message goes into the key instead, so
        // the key changes once the member resolves.
        members += "|err:" + member.error().message;
      }
    }
  }
  const std::string label = "asm:" + text;
  // The label stays the same when content changes; only the part after "@" differs.
  base::Result<ResolvedSource, ResolveError> answer =
      ResolvedSource{label + "@" + text_hash(members), label, SubAssembly{path, std::move(document).value()}};
  if (memo) memo->keep(whole_key, answer);
  return answer;
}

// A part or STEP file: its answer does not depend on where it is reached.
base::Result<ResolvedSource, ResolveError> resolve_file(const fs::path& path, bool step_source) {
  const std::string ext = extension_of(path);
  const bool is_step = is_step_path(path);
  // Comes first so that a .vtpt file named as a step source is refused instead of passing as a
  // part.
  if (step_source && !is_step) {
    return Err(source_error("unsupported component file '." + ext +
                            "' ({\"step\": ...} needs a .step/.stp file)"));
  }
  if (!is_step && ext != "vtpt") {
    return Err(source_error("unsupported component file '." + ext +
                            "' (use a .vtpt part or a .step/.stp file)"));
  }
  const std::string label = (is_step ? "step:" : "path:") + path.string();
  auto signature = source_file_signature(path, !is_step);
  if (!signature) return Err(source_error(std::move(signature).error()));
  const std::string key = label + "@" + *signature;
  if (is_step) return ResolvedSource{key, label, StepPath{path}};
  return ResolvedSource{key, label, PartPath{path}};
}

}  // namespace

std::string text_hash(std::string_view text) {
  base::codec::SipHasher13 hasher;
  hasher.write(text);
  // The closing byte is part of the hash; dropping it would change the keys of embedded parts and
  // sub-assemblies.
  hasher.write_u8(0xFF);
  // Sixteen zero-padded hex digits and the terminator: a hash of 0xab becomes "00000000000000ab".
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hasher.finish()));
  return digits;
}

base::Result<ResolvedSource, ResolveError> resolve_component_source(
    const assembly::ComponentSource& source, const std::optional<fs::path>& base,
    std::vector<fs::path>& ancestors, ResolutionMemo* memo) {
  using Kind = assembly::ComponentSource::Kind;
  switch (source.kind()) {
    case Kind::kModel:
      return Err(source_error("source {\"model\": \"" + source.text() +
                              "\"} is only valid in add_component/update_component ops"));
    case Kind::kPart: {
      std::string json;
      part::PartDocument::write_compact_json(source.part_document(), json);
      // Label and key are equal because the content is the identity: two components embedding the
      // same part text share one key.
      std::string label = "part:" + text_hash(json);
      return ResolvedSource{label, label, EmbeddedPart{source.part_document()}};
    }
    case Kind::kPath:
    case Kind::kStep:
      break;
  }
  const bool step_source = source.kind() == Kind::kStep;
  auto resolved = resolve_source_path(source.text(), base);
  if (!resolved) return Err(source_error(std::move(resolved).error()));
  const fs::path path = canonical_or_given(*resolved);
  // Sub-assemblies leave before the memo lookup below, since they need the ancestors and keep
  // their answers under their own keys.
  if (extension_of(path) == "vtasm") {
    if (step_source)
      return Err(source_error("a .vtasm file is not a STEP file; use {\"path\": ...}"));
    return resolve_sub_assembly(path, ancestors, memo);
  }
  if (!memo) return resolve_file(path, step_source);
  // The source kind belongs in the key: the same .vtpt file is accepted as a path and refused as a
  // step source. Refusals are kept as well.
  const std::string key = (step_source ? "step\n" : "path\n") + path.string();
  if (auto kept = memo->find(key)) return std::move(*kept);
  auto answer = resolve_file(path, step_source);
  memo->keep(key, answer);
  return answer;
}

std::optional<base::Result<ResolvedSource, ResolveError>> ResolutionMemo::find(const std::string& key) const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto found = answers_.find(key);
  if (found == answers_.end()) return std::nullopt;
  // Hands out a copy made under the lock, so callers may move from it without touching the kept
  // answer.
  return found->second;
}

void ResolutionMemo::keep(const std::string& key, const base::Result<ResolvedSource, ResolveError>& answer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // An existing entry is left as it is. The lock is not held between find and keep, so two threads
  // may work out the same answer, and the first one stored stays.
  answers_.emplace(key, answer);
}

}  // namespace vantorel::core::document
