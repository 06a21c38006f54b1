/*
 * Keeps recent shell results as compressed records in one list that is scanned from its oldest end
 * under a mutex. Both ways of reading go through find, which returns a private copy together with
 * the entry's serial; recall rebuilds that copy and uses the serial to remove an entry that fails.
 * Both ways of storing end in insert_record, which makes room, numbers the entry and appends it.
 */
#include "kernel/adapter/modeling/shell_memo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "kernel/adapter/bodies/body_record_json.hpp"

namespace vantorel::kernel::adapter {
namespace {

// The shells need an explicit deep copy; the other two members are plainly assigned. A member
// added to CompressedSolid has to be copied here as well, or hits would come back without it.
topology::CompressedSolid copy_record(const topology::CompressedSolid& record) {
  topology::CompressedSolid copy;
  copy.boundaries.reserve(record.boundaries.size());
  for (const topology::CompressedShell& shell : record.boundaries)
    copy.boundaries.push_back(topology::deep_copy(shell));
  copy.id_allocator = record.id_allocator;
  copy.attributes = record.attributes;
  return copy;
}

}  // namespace

std::optional<ShellMemoKey> shell_memo_key(const topology::Solid& body, double thickness,
                                           std::span<const std::uint32_t> open_faces) {
  if (!std::isfinite(thickness)) return std::nullopt;
  auto text = bodies::record_text(topology::compress_solid(body));
  if (!text.has_value()) return std::nullopt;
  // The search covers the whole text, so a string that merely contains "null" also leaves the
  // request without a key. That costs a fresh computation, not a wrong answer.
  if (text.value().find("null") != std::string::npos) return std::nullopt;
  return ShellMemoKey{thickness, {open_faces.begin(), open_faces.end()}, std::move(text.value())};
}

std::optional<ShellMemo::Found> ShellMemo::find(double thickness,
                                                std::span<const std::uint32_t> open_faces,
                                                std::string_view body_text) const {
  const auto bits = std::bit_cast<std::uint64_t>(thickness);
  std::lock_guard lock(mutex_);
  // Cheapest comparison first, so that a miss on thickness or face count
  // never touches the texts.
  for (const Entry& entry : entries_) {
    if (std::bit_cast<std::uint64_t>(entry.key.thickness) != bits) continue;
    if (entry.key.open_faces.size() != open_faces.size()) continue;
    // An empty span may hold a null pointer, which memcmp must not be given even for zero bytes.
    // The sizes are equal by now, so one byte count fits both lists.
    if (!open_faces.empty() && std::memcmp(entry.key.open_faces.data(), open_faces.data(),
                                           open_faces.size_bytes()) != 0)
      continue;
    if (entry.key.body_text != body_text) continue;
    // The copy is made while the lock is held, since another thread's insert may erase or move the
    // entry as soon as it is released.
    return Found{copy_record(entry.result), entry.serial, entry.fit_deviation};
  }
  return std::nullopt;
}

// Does not try to rebuild the record, so it can return one that recall would reject and remove.
std::optional<topology::CompressedSolid> ShellMemo::lookup(
    double thickness, std::span<const std::uint32_t> open_faces,
    std::string_view body_text) const {
  auto found = find(thickness, open_faces, body_text);
  if (!found) return std::nullopt;
  return std::move(found->record);
}

std::optional<topology::Solid> ShellMemo::recall(const ShellMemoKey& key, double* fit_deviation) {
  // Each failed rebuild removes one entry, so this ends after at most as
  // many rounds as there are entries.
  while (auto found = find(key.thickness, key.open_faces, key.body_text)) {
    // The lock is free during the rebuild. If another thread evicts the entry meanwhile, the copy
    // stays usable and forget finds nothing to erase.
    auto solid = std::move(found->record).to_solid();
    if (solid.has_value()) {
      // Written on a hit only; after a miss the caller's value is unchanged.
      if (fit_deviation != nullptr) *fit_deviation = found->fit_deviation;
      return std::move(solid.value());
    }
    forget(found->serial);
  }
  return std::nullopt;
}

void ShellMemo::insert(ShellMemoKey key, const topology::Solid& result, double fit_deviation) {
  insert_record(std::move(key), topology::compress_solid(result), fit_deviation);
}

void ShellMemo::insert_record(ShellMemoKey key, topology::CompressedSolid record, double fit_deviation) {
  Entry entry{std::move(record), std::move(key), 0, fit_deviation};
  std::lock_guard lock(mutex_);
  // Room is made before the append, so an allocation failure in between
  // leaves a shorter but consistent list.
  entries_.reserve(kCapacity);
  while (entries_.size() >= kCapacity) entries_.erase(entries_.begin());
  // Numbered under the lock, so no two entries share a serial.
  entry.serial = next_serial_++;
  entries_.push_back(std::move(entry));
}

void ShellMemo::forget(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [serial](const Entry& e) { return e.serial == serial; });
}

std::size_t ShellMemo::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

ShellMemo& process_shell_memo() {
  // Constructed on the first call; the language makes that initialization safe between threads.
  static ShellMemo memo;
  return memo;
}

}  // namespace vantorel::kernel::adapter
