/*
 * Turns JSON arguments of the assembly commands into core types through json::from_value and keeps
 * only the message of a failed read. The two mappings are specialized between the halves of the
 * namespace because a specialization has to be declared before read_as first instantiates it. The
 * reason functions run the same readers and drop the value, so a check and a later read of the
 * same value agree.
 */
#include "shell/commands/assemblies/assembly_args.hpp"

#include "base/json/json.hpp"
#include "base/json/mapping.hpp"

namespace vantorel::shell::commands::assemblies {
namespace {

// The drag as the page sends it, before its points become solver vectors.
struct DragRecord {
  std::string component;
  std::array<double, 3> grab{};
  std::array<double, 3> target{};
};

}  // namespace
}  // namespace vantorel::shell::commands::assemblies

template <>
struct vantorel::base::json::Mapping<vantorel::shell::commands::assemblies::DragRecord>
    : vantorel::base::json::RecordMapping<vantorel::shell::commands::assemblies::DragRecord> {
  using R = vantorel::shell::commands::assemblies::DragRecord;
  // Built once, on first use. The field order is also the order of the array form, so moving a
  // line changes which arrays are accepted.
  static const Record<R>& record() {
    static const auto r = Record<R>("AssemblyDrag")
                              .field("component", &R::component)
                              .field("grab", &R::grab)
                              .field("target", &R::target)
                              .deny_unknown();
    return r;
  }
};

template <>
struct vantorel::base::json::Mapping<vantorel::core::assembly::BomStructure>
    : vantorel::base::json::UnitEnumMapping<vantorel::core::assembly::BomStructure> {
  using E = vantorel::core::assembly::BomStructure;
  // The names match letter for letter: "Top" is refused.
  static const UnitEnum<E>& description() {
    static const UnitEnum<E> e("BomStructure", {{"top", E::kTop}, {"indented", E::kIndented}, {"flat", E::kFlat}});
    return e;
  }
};

namespace vantorel::shell::commands::assemblies {

namespace json = base::json;

namespace {

template <class T>
base::Result<T, std::string> read_as(const json::Value& value) {
  auto read = json::from_value<T>(value);
  if (!read) return base::Err(read.error().message);
  return std::move(read).value();
}

// Turns the sense round: nullopt means the value can be read, a text is the refusal.
template <class T>
std::optional<std::string> reason(const base::Result<T, std::string>& read) {
  if (read) return std::nullopt;
  return read.error();
}

}  // namespace

base::Result<std::array<double, 3>, std::string> read_point3(const json::Value& value) {
  return read_as<std::array<double, 3>>(value);
}

base::Result<core::assembly::regen::AssemblyDrag, std::string> read_drag(const json::Value& value) {
  auto read = read_as<DragRecord>(value);
  if (!read) return base::Err(read.error());
  // Both points have exactly three elements here, because from_value refuses arrays of another
  // length; the indexing below depends on that.
  const DragRecord& d = read.value();
  return core::assembly::regen::AssemblyDrag{d.component,
                                              {d.grab[0], d.grab[1], d.grab[2]},
                                              {d.target[0], d.target[1], d.target[2]}};
}

base::Result<core::assembly::BomStructure, std::string> read_bom_structure(const json::Value& value) {
  return read_as<core::assembly::BomStructure>(value);
}

base::Result<core::assembly::MateRef, std::string> read_mate_ref(const json::Value& value) {
  return read_as<core::assembly::MateRef>(value);
}

std::optional<std::string> drag_reason(const json::Value& value) { return reason(read_drag(value)); }
std::optional<std::string> bom_structure_reason(const json::Value& value) {
  return reason(read_bom_structure(value));
}
std::optional<std::string> mate_ref_reason(const json::Value& value) { return reason(read_mate_ref(value)); }

}  // namespace vantorel::shell::commands::assemblies
