/*
 * Turns an assembly document into JSON text and saves it. save_assembly_file passes the target's
 * folder to write_assembly_file, which first refuses non-finite numbers, then shortens sources
 * inside that folder on a private copy, and has write_assembly_json print the result through one
 * json::Writer. The small helpers share that writer, so the order in which they are called is the
 * order of the members in the file. write_atomic is reached only once the complete text exists.
 */
#include "core/document/files/assembly_file.hpp"

#include <array>
#include <system_error>
#include <utility>

#include "base/json/json.hpp"
#include "core/assembly/checks/non_finite.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/io/atomic_write.hpp"
#include "core/part/values/writing.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace json = base::json;
using assembly::AssemblyDocument;
using assembly::Component;
using assembly::ComponentSource;
using assembly::Mate;
using assembly::Transform;

template <class T>
void member(json::Writer& w, std::string_view key, const T& value) {
  w.key(key);
  json::Mapping<T>::write(w, value);
}

// Tests whether a value is set, not what it holds: a name set to "" or a limit set to 0 is still
// written.
template <class T>
void member_when_set(json::Writer& w, std::string_view key, const std::optional<T>& value) {
  if (value) member(w, key, *value);
}

// False writes nothing, so a reader has to take an absent flag as false.
void flag(json::Writer& w, std::string_view key, bool set) {
  if (!set) return;
  w.key(key);
  w.boolean(true);
}

template <std::size_t N>
bool all_zero(const std::array<double, N>& values, std::size_t count = N) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!(values[i] == 0.0)) return false;  // NaN differs from 0
  }
  return true;
}

// The identity placement leaves "transform" out. A quaternion counts by
// its vector part alone, whatever its scalar part.
bool is_identity(const Transform& t) {
  return all_zero(t.position) && (!t.rotation || all_zero(*t.rotation)) && (!t.quaternion || all_zero(*t.quaternion, 3));
}

// Uses part::write_number and not json::Mapping, which is why a position of 10.0 appears as 10.
template <std::size_t N>
void numbers(json::Writer& w, std::string_view key, const std::array<double, N>& values) {
  w.key(key);
  w.begin_array();
  for (double v : values) part::write_number(w, v);
  w.end_array();
}

// A rotation or quaternion that is set is written even when it is zero; only a zero position is
// dropped. Position {0, 0, 0} with rotation {0, 90, 0} therefore gives an object holding
// "rotation" alone.
void write_transform(json::Writer& w, const Transform& t) {
  w.key("transform");
  w.begin_object();
  if (!all_zero(t.position)) numbers(w, "position", t.position);
  if (t.rotation) numbers(w, "rotation", *t.rotation);
  if (t.quaternion) numbers(w, "quaternion", *t.quaternion);
  w.end_object();
}

void write_component(json::Writer& w, const Component& c) {
  w.begin_object();
  member(w, "id", c.id);
  member_when_set(w, "name", c.name);
  member(w, "source", c.source);
  if (!is_identity(c.transform)) write_transform(w, c.transform);
  flag(w, "fixed", c.fixed);
  flag(w, "suppressed", c.suppressed);
  member_when_set(w, "color", c.color);
  member_when_set(w, "material", c.material);
  w.end_object();
}

void write_mate(json::Writer& w, const Mate& m) {
  w.begin_object();
  member(w, "id", m.id);
  member_when_set(w, "name", m.name);
  member(w, "type", m.type);
  member(w, "a", m.a);
  member_when_set(w, "b", m.b);
  member_when_set(w, "value", m.value);
  member_when_set(w, "min", m.min);
  member_when_set(w, "max", m.max);
  member_when_set(w, "ratio", m.ratio);
  member_when_set(w, "c", m.c);
  member_when_set(w, "d", m.d);
  flag(w, "flip", m.flip);
  flag(w, "suppressed", m.suppressed);
  w.end_object();
}

// For a path that exists, symlinks and ".." are resolved. canonical fails on a missing one, and
// the error_code overload lets that fall back to the path as written instead of throwing.
fs::path canonical_or_same(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? path : resolved;
}

// The path below `folder`, when `path` lies inside it, compared component
// by component.
std::optional<fs::path> relative_inside(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the empty last component of a trailing "/"
    if (p == path.end() || *f != *p) return std::nullopt;
  }
  fs::path rest;
  for (; p != path.end(); ++p) rest /= *p;
  // The path is the folder itself, which has no relative name below it, so its source stays
  // absolute.
  if (rest.empty()) return std::nullopt;
  return rest;
}

// Edits the document in place, so the caller passes a copy. Example: with base /w/asm,
// /w/asm/parts/a.vtpt becomes parts/a.vtpt, while /w/asm2/a.vtpt stays, because "asm2" differs
// from "asm" as a whole component.
void relativize_sources(AssemblyDocument& document, const fs::path& folder) {
  const fs::path base = canonical_or_same(folder);
  for (Component& component : document.components) {
    ComponentSource& source = component.source;
    const auto kind = source.kind();
    // Model sources and embedded parts are left as they are, even when a model's text looks like a
    // path in the folder.
    if (kind != ComponentSource::Kind::kPath && kind != ComponentSource::Kind::kStep) continue;
    const fs::path path(source.text());
    if (!path.is_absolute()) continue;
    // Backslashes are file name characters here and stay as written.
    if (auto rest = relative_inside(base, canonical_or_same(path))) {
      std::string text = rest->generic_string();
      source = kind == ComponentSource::Kind::kPath ? ComponentSource::of_path(std::move(text))
                                                    : ComponentSource::of_step(std::move(text));
    }
  }
}

}  // namespace

void write_assembly_json(std::string& buffer, const AssemblyDocument& document) {
  json::Writer w(part::pretty_options(), std::move(buffer));
  w.begin_object();
  member(w, "schema", document.schema);
  member(w, "name", document.name);
  member(w, "units", document.units);
  // Only "parameters" disappears when empty; "components" and "mates" are written even as empty
  // arrays.
  if (!document.parameters.empty()) member(w, "parameters", document.parameters);
  w.key("components");
  w.begin_array();
  for (const Component& c : document.components) write_component(w, c);
  w.end_array();
  w.key("mates");
  w.begin_array();
  for (const Mate& m : document.mates) write_mate(w, m);
  w.end_array();
  member_when_set(w, "explodedView", document.exploded_view);
  w.end_object();
  buffer = std::move(w).text();
}

base::Result<std::string, operation::OpError> write_assembly_file(const AssemblyDocument& document,
                                                                  const std::optional<fs::path>& folder) {
  // Checked before any text is made; the returned field path goes into the message, so the user
  // can find the number.
  if (auto field = assembly::checks::find_non_finite_number(document)) {
    return base::Err(operation::OpError::make(operation::ErrorCode::kBadRequest, non_finite_save_error(*field)));
  }
  std::string text;
  if (folder) {
    // The shortened sources belong to the file only; the caller's document keeps its absolute
    // ones.
    AssemblyDocument copy = document;
    relativize_sources(copy, *folder);
    write_assembly_json(text, copy);
  } else {
    write_assembly_json(text, document);
  }
  text += '\n';
  return text;
}

base::Result<void, operation::OpError> save_assembly_file(const fs::path& path, const AssemblyDocument& document) {
  // A bare file name such as "a.vtasm" has an empty parent path. "." stands in for it, since
  // canonical can resolve "." to the working directory but fails on an empty path.
  auto text = write_assembly_file(document, path.parent_path().empty() ? fs::path(".") : path.parent_path());
  if (!text) return base::Err(std::move(text).error());
  return write_atomic(path, text.value());
}

}  // namespace vantorel::core::document
