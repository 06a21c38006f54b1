#pragma once
// The shell memo: the last four hollowed solids, each under the exact request
// that made it, so that a repeated request is answered with an identical body
// (same geometry, same stable ids) without building the inner wall again.
//
// A request's key is the thickness's bit pattern (0.0 and -0.0 differ), the
// open face indices in the order given, and the input solid's record text.
// A request has no key (it neither looks up nor stores) when the thickness is
// not finite, when the record cannot be written as text (a non-finite number
// somewhere) or when the text holds "null".
//
// Entries hold the compressed record, not a solid. At most four are kept;
// the oldest insertion goes first, hits do not refresh an entry, and equal
// keys may be stored twice (two threads that computed the same request), the
// older answering first. The lock only guards the scan, the copy and the
// append: compression, rebuilding and the caller's computation run outside
// it. A user that fails while holding it leaves the list as it was or with
// the finished change; the next user works on it normally.
//
// recall() rebuilds the stored record into a solid. An entry whose record
// cannot be rebuilt is removed on the spot, so that it cannot keep answering
// first while the results computed in its place push good entries out.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/topology/solid_compress.hpp"
#include "kernel/topology/topology.hpp"

namespace vantorel::kernel::adapter {

struct ShellMemoKey {
  double thickness = 0.0;
  std::vector<std::uint32_t> open_faces;
  std::string body_text;
};

// The key of a request, or none (see above).
std::optional<ShellMemoKey> shell_memo_key(const topology::Solid& body, double thickness,
                                           std::span<const std::uint32_t> open_faces);

class ShellMemo {
 public:
  static constexpr std::size_t kCapacity = 4;

  // Own deep copy of the first (oldest) matching entry's record.
  std::optional<topology::CompressedSolid> lookup(double thickness,
                                                  std::span<const std::uint32_t> open_faces,
                                                  std::string_view body_text) const;
  // The first matching entry that can be rebuilt, as a new solid; entries
  // met on the way whose record cannot be rebuilt are removed.
  // `fit_deviation`, when given, receives what the entry was stored with.
  std::optional<topology::Solid> recall(const ShellMemoKey& key, double* fit_deviation = nullptr);

  // Appends the result under the key, removing the oldest entry first when
  // the memo is full. Never fails.
  // `fit_deviation` is the result's largest distance from the exact offset
  // of its faces, answered again with it.
  void insert(ShellMemoKey key, const topology::Solid& result, double fit_deviation = 0.0);
  // The same with a ready record (taken over).
  void insert_record(ShellMemoKey key, topology::CompressedSolid record, double fit_deviation = 0.0);

  std::size_t size() const;

 private:
  struct Entry {
    topology::CompressedSolid result;
    ShellMemoKey key;
    std::uint64_t serial = 0;  // tells entries with equal keys apart
    double fit_deviation = 0.0;
  };
  struct Found {
    topology::CompressedSolid record;
    std::uint64_t serial = 0;
    double fit_deviation = 0.0;
  };
  std::optional<Found> find(double thickness, std::span<const std::uint32_t> open_faces,
                            std::string_view body_text) const;
  void forget(std::uint64_t serial);

  mutable std::mutex mutex_;
  std::vector<Entry> entries_;  // oldest first
  std::uint64_t next_serial_ = 1;
};

// The one memo of the process, shared by every document and thread.
ShellMemo& process_shell_memo();

}  // namespace vantorel::kernel::adapter
