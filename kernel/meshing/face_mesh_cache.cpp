#include "kernel/meshing/face_mesh_cache.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstring>
#include <list>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kernel/cancel/parallel.hpp"
#include "kernel/geometry/identity_hash.hpp"
#include "kernel/mesh/face_label.hpp"
#include "kernel/mesh/mesh_analyzers.hpp"
#include "kernel/traits/model_curve_division.hpp"

namespace vantorel::kernel::meshing {
namespace {

// What the cache may hold: enough for the meshes of a few large parts at
// fine tolerances, small beside the memory of a working session.
constexpr std::size_t kBudgetBytes = std::size_t{256} << 20;
// Entries this large (a face of very many loops, such as a plate's top after
// many holes, or a very fine mesh) share an eighth of the budget among
// themselves, least recently used dropped first: a plate cut hole after hole
// stores its top and bottom anew at every cut, and those meshes are met
// again only by the next cut or two, yet they filled the whole budget with
// meshes no later pass asks for.
constexpr std::size_t kLargeEntryBytes = std::size_t{256} << 10;
constexpr std::size_t kLargeShare = 8;
// Charged per entry besides its mesh and key.
constexpr std::size_t kEntryOverheadBytes = 512;

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }
// The word whose bytes, least significant first, are the eight at `p`.
std::uint64_t little_endian_word(const std::byte* p) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, p, sizeof word);
  } else {
    for (std::size_t k = 0; k < 8; ++k) word |= std::uint64_t(std::to_integer<std::uint8_t>(p[k])) << (8 * k);
  }
  return word;
}
// Words of a geometry value's identity stream: its count of bytes, then the
// bytes eight to a word (little-endian, the last word padded with zeros).
// A key is taken for every face of every pass, and a face holding many
// loops streams every curve of them, one number at a time: the bytes are
// gathered in a buffer the thread keeps (a copy each, with no test of where
// a word ends) and packed into the words once the stream is whole.
class WordSink final : public geometry::IdentitySink {
 public:
  explicit WordSink(std::vector<std::uint64_t>& words) : words_(words), buffer_(thread_buffer()) {}
  void write_bytes(std::span<const std::byte> bytes) override {
    const std::size_t n = bytes.size();
    if (count_ + n > buffer_.size()) buffer_.resize(2 * (count_ + n) + 64);
    std::byte* to = buffer_.data() + count_;
    // Most writes are one number, or a one-byte tag.
    if (n == 8)
      std::memcpy(to, bytes.data(), 8);
    else if (n == 1)
      *to = bytes[0];
    else if (n > 0)
      std::memcpy(to, bytes.data(), n);
    count_ += n;
  }
  void flush() {
    words_.push_back(count_);
    if constexpr (std::endian::native == std::endian::little) {
      // The words' own bytes are the stream's: one copy, the last word's
      // padding zeroed by the resize.
      const std::size_t at = words_.size();
      words_.resize(at + (count_ + 7) / 8);
      if (count_ > 0) std::memcpy(words_.data() + at, buffer_.data(), count_);
    } else {
      std::size_t k = 0;
      for (; k + 8 <= count_; k += 8) words_.push_back(little_endian_word(buffer_.data() + k));
      if (k < count_) {
        std::byte last[8] = {};
        std::memcpy(last, buffer_.data() + k, count_ - k);
        words_.push_back(little_endian_word(last));
      }
    }
    count_ = 0;
  }

 private:
  static std::vector<std::byte>& thread_buffer() {
    thread_local std::vector<std::byte> buffer(1024);
    return buffer;
  }

  std::vector<std::uint64_t>& words_;
  std::vector<std::byte>& buffer_;
  std::size_t count_ = 0;
};

template <class G>
void add_geometry(std::vector<std::uint64_t>& w, const G& value) {
  WordSink sink(w);
  geometry::write_identity(value, sink);
  sink.flush();
}

// What a key is given room for before it is streamed (a stored key is
// trimmed to its words).
constexpr std::size_t kKeyWordsPerFace = 64;
constexpr std::size_t kKeyWordsPerEdge = 48;

struct Key {
  std::vector<std::uint64_t> words;
  std::size_t hash = 0;
  friend bool operator==(const Key& a, const Key& b) { return a.words == b.words; }
};

struct KeyHash {
  std::size_t operator()(const Key& key) const noexcept { return key.hash; }
};

// FNV-1a over the words in four interleaved lanes (a wire's key holds
// three words a point), then the lanes and the count mixed into one.
void hash(Key& key) {
  constexpr std::uint64_t kPrime = 0x100000001b3ULL;
  std::uint64_t h[4] = {0xcbf29ce484222325ULL, 0x84222325cbf29ce4ULL, 0x9e3779b97f4a7c15ULL,
                        0xc2b2ae3d27d4eb4fULL};
  const std::vector<std::uint64_t>& w = key.words;
  const std::size_t n = w.size();
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    h[0] = (h[0] ^ w[i]) * kPrime;
    h[1] = (h[1] ^ w[i + 1]) * kPrime;
    h[2] = (h[2] ^ w[i + 2]) * kPrime;
    h[3] = (h[3] ^ w[i + 3]) * kPrime;
  }
  for (std::size_t k = 0; i < n; ++i, ++k) h[k] = (h[k] ^ w[i]) * kPrime;
  std::uint64_t x = (h[0] ^ n) * kPrime;
  for (int k = 1; k < 4; ++k) x = (x ^ (h[k] ^ (h[k] >> 29))) * kPrime;
  x ^= x >> 33;
  key.hash = static_cast<std::size_t>(x * 0xff51afd7ed558ccdULL);
}

void add_vertex(std::vector<std::uint64_t>& w, const topology::Vertex& v) {
  const core::Point3 p = v.point();
  w.push_back(bits(p.x));
  w.push_back(bits(p.y));
  w.push_back(bits(p.z));
}

// The face's key, into `key` (whose words are replaced, their room kept).
void key_into(Key& key, const topology::Face& face, const mesh::TessellationOptions& o,
              const PointSearchSettings& search) {
  std::vector<std::uint64_t>& w = key.words;
  w.clear();
  // Room for the options and about a spline curve's words per edge: a face
  // of many loops otherwise grows its key by doubling a dozen times.
  std::size_t edges = 0;
  for (const topology::Wire& wire : face.boundaries()) edges += wire.size();
  w.reserve(kKeyWordsPerFace + kKeyWordsPerEdge * edges);
  w.push_back(0);
  // Read in place: a key is taken for every face of every pass, and copying
  // a spline surface or curve out of its cell only to stream it cost more
  // than the streaming.
  face.surface_handle().read([&](const geometry::Surface& s) { add_geometry(w, s); });
  w.push_back(o.normal_angle_limit.has_value());
  w.push_back(bits(o.normal_angle_limit.value_or(0.0)));
  w.push_back(bits(o.quad_plane_tolerance));
  w.push_back(bits(o.quad_score_limit));
  w.push_back(bits(o.normal_merge_angle));
  w.push_back(bits(o.split_min_area));
  w.push_back(bits(o.split_max_corner_angle));
  w.push_back(static_cast<std::uint64_t>(o.structuring));
  w.push_back(bits(o.tolerance));
  w.push_back(o.search_trials);
  w.push_back(bits(o.size_tolerance));
  w.push_back(o.bending_grids);
  w.push_back(o.chord_grids);
  w.push_back(o.ruled_strips);
  w.push_back(o.chord_rotation);
  w.push_back(o.halved_coarse_grids);
  w.push_back(o.ruled_chord_grids);
  w.push_back(static_cast<std::uint64_t>(search.kind));
  w.push_back(search.trials);
  w.push_back(bits(search.size_tolerance));
  for (const topology::Wire& wire : face.boundaries()) {
    w.push_back(wire.size());
    for (const topology::Edge& edge : wire) {
      edge.curve_handle().read([&](const geometry::Curve& c) { add_geometry(w, c); });
      w.push_back(edge.orientation());
      add_vertex(w, edge.vertices().first);
      add_vertex(w, edge.vertices().second);
    }
  }
  hash(key);
}

// The key of a face's look-up, taken into words the thread keeps: most
// look-ups are answered (the faces a boolean leaves as they were, met again
// as the next cut's operand and by every check), and an answered look-up
// needs no key of its own. A miss copies it out for the store.
const Key& face_look_up_key(const topology::Face& face, const mesh::TessellationOptions& o,
                            const PointSearchSettings& search) {
  thread_local Key key;
  key_into(key, face, o, search);
  return key;
}

// The first word 3 tells a projected wire's key from the others. Every
// input of the projection takes part: the surface, the points with their
// count, the edge starts with theirs, the tolerance, the search settings,
// the predicted starts and the verified foot-point switch (it decides
// whether a point the search misses is rescued by a Newton walk).
Key wire_projection_key(const geometry::Surface& surface, std::span<const core::Point3> points,
                        std::span<const std::size_t> edge_starts, double tolerance,
                        const PointSearchSettings& search, bool predicted_starts) {
  Key key;
  std::vector<std::uint64_t>& w = key.words;
  // Most wires miss and are stored, so the key is sized to its words (the
  // store's trim then copies nothing) and the points are copied whole: a
  // point's three words are its coordinates' bits in storage order.
  static_assert(sizeof(core::Point3) == 3 * sizeof(std::uint64_t));
  w.reserve(kKeyWordsPerFace);
  w.push_back(3);
  add_geometry(w, surface);
  const std::size_t at = w.size() + 8;
  w.reserve(at + 3 * points.size() + 1 + edge_starts.size());
  w.push_back(bits(tolerance));
  w.push_back(static_cast<std::uint64_t>(search.kind));
  w.push_back(search.trials);
  w.push_back(bits(search.size_tolerance));
  w.push_back(predicted_starts);
  w.push_back(mesh::verified_footpoint_enabled());
  w.push_back(points.size());
  w.push_back(edge_starts.size());
  w.resize(at + 3 * points.size());
  if (!points.empty()) std::memcpy(w.data() + at, points.data(), points.size() * sizeof(core::Point3));
  w.insert(w.end(), edge_starts.begin(), edge_starts.end());
  hash(key);
  return key;
}

// The first word tells an edge's key (1) from a face's (0).
Key edge_key(const topology::Edge& edge, double tolerance, const std::optional<double>& angle_limit) {
  Key key;
  std::vector<std::uint64_t>& w = key.words;
  w.reserve(kKeyWordsPerEdge);
  w.push_back(1);
  edge.curve_handle().read([&](const geometry::Curve& c) { add_geometry(w, c); });
  add_vertex(w, edge.vertices().first);
  add_vertex(w, edge.vertices().second);
  w.push_back(bits(tolerance));
  w.push_back(angle_limit.has_value());
  w.push_back(bits(angle_limit.value_or(0.0)));
  hash(key);
  return key;
}

// The first word 2 tells a curve division's key from an edge's and a
// face's: neither the vertices nor an angle limit take part, the range's
// ends do.
Key curve_division_key(const geometry::Curve& curve, double t0, double t1, double tolerance) {
  Key key;
  std::vector<std::uint64_t>& w = key.words;
  w.reserve(kKeyWordsPerEdge);
  w.push_back(2);
  add_geometry(w, curve);
  w.push_back(bits(t0));
  w.push_back(bits(t1));
  w.push_back(bits(tolerance));
  hash(key);
  return key;
}

std::size_t mesh_bytes(const topology::FaceMesh& mesh) {
  if (!mesh) return 0;
  std::size_t n = mesh->positions.size() * sizeof(core::Point3) +
                  mesh->uv_coords.size() * sizeof(core::Vector2) +
                  mesh->normals.size() * sizeof(core::Vector3) +
                  mesh->tri_faces.size() * sizeof(mesh->tri_faces[0]) +
                  mesh->quad_faces.size() * sizeof(mesh->quad_faces[0]);
  for (const auto& polygon : mesh->other_faces) n += polygon.size() * sizeof(mesh::StandardVertex);
  return n;
}

// What an entry holds: a face mesh, an edge's polyline points or a
// projected wire.
struct Entry {
  std::optional<SharedFaceMesh> mesh;
  std::shared_ptr<const std::vector<core::Point3>> points;
  std::size_t bytes;
  std::size_t mesh_content = 0;  // mesh_bytes of the mesh when it was stored
  // mesh::volume of the mesh, once something asked for it.
  std::optional<double> volume = std::nullopt;
  std::shared_ptr<const mesh::BoundaryLoop> loop = nullptr;
};

// The entries are spread over shards by their key's hash, each shard with
// its own lock: the face jobs of a pass on every core look up and store
// edge polylines, wires and meshes all the time, and behind one lock they
// queued for it (on 15 threads a look-up that takes a microsecond alone took
// twenty). The budget is the whole cache's, and so is the order entries are
// dropped in: every use stamps its entry from one counter, each shard keeps
// its entries in the order of their stamps, and the entry dropped is the
// oldest of the shards' oldest.
constexpr std::size_t kShardBits = 5;
constexpr std::size_t kShards = std::size_t{1} << kShardBits;

// The hash's high bits: the shard's map buckets take its low ones.
std::size_t shard_of(const Key& key) {
  return static_cast<std::size_t>(static_cast<std::uint64_t>(key.hash) >> (64 - kShardBits));
}

class Cache {
 public:
  // The entry's copy; none when absent. Face meshes count as reused.
  std::optional<Entry> find(const Key& key) {
    Shard& shard = shards_[shard_of(key)];
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto it = shard.index.find(key);
    if (it == shard.index.end()) return std::nullopt;
    shard.order.splice(shard.order.begin(), shard.order, it->second.second);
    it->second.second->used = stamp();
    if (const auto large = shard.large_at.find(&it->first); large != shard.large_at.end()) {
      shard.large.splice(shard.large.begin(), shard.large, large->second);
      large->second->used = it->second.second->used;
    }
    if (it->second.first.mesh) ++shard.reused;
    if (it->second.first.loop) ++shard.wires_reused;
    return it->second.first;
  }

  // Drops a face mesh entry that find answered but that no longer holds
  // what was stored, and takes back its reuse.
  void forget(const Key& key) {
    std::optional<Entry> dropped;  // destroyed after the lock is released
    Shard& shard = shards_[shard_of(key)];
    std::lock_guard<std::mutex> lock(shard.mutex);
    const auto it = shard.index.find(key);
    if (it == shard.index.end()) return;
    if (shard.reused > 0) --shard.reused;
    dropped = shard.take(it, held_, held_large_);
  }

  // A copy of the entry that holds `cell`, if any. Not counted as reused:
  // the cell's holder found it already.
  std::optional<Entry> find_cell(const SharedFaceMesh& cell) {
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      if (const Entry* entry = shard.held_entry(cell)) return *entry;
    }
    return std::nullopt;
  }

  // Remembers the volume of the mesh in `cell`, while an entry holds it.
  void set_volume(const SharedFaceMesh& cell, double volume) {
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      if (Entry* entry = shard.held_entry(cell)) {
        entry->volume = volume;
        return;
      }
    }
  }

  void store(Key key, Entry entry) {
    key.words.shrink_to_fit();
    {
      Shard& shard = shards_[shard_of(key)];
      std::lock_guard<std::mutex> lock(shard.mutex);
      if (entry.mesh) ++shard.meshed;
      if (entry.loop) ++shard.wires_projected;
      entry.bytes += key.words.size() * sizeof(std::uint64_t);
      const std::size_t bytes = entry.bytes;
      const std::size_t budget = budget_.load(std::memory_order_relaxed);
      if (bytes > budget || (bytes >= kLargeEntryBytes && bytes > budget / kLargeShare) || shard.index.contains(key))
        return;
      shard.order.push_front({nullptr, stamp()});
      const auto [it, fresh] =
          shard.index.emplace(std::move(key), std::make_pair(std::move(entry), shard.order.begin()));
      shard.order.front().key = &it->first;
      // A cell stored under two keys stays found through the first.
      if (it->second.first.mesh) shard.by_cell.emplace(it->second.first.mesh->address(), &it->second.first);
      shard.held += bytes;
      held_.fetch_add(bytes, std::memory_order_relaxed);
      if (bytes >= kLargeEntryBytes) {
        shard.large.push_front({&it->first, shard.order.front().used});
        shard.large_at.emplace(&it->first, shard.large.begin());
        shard.large_bytes += bytes;
        held_large_.fetch_add(bytes, std::memory_order_relaxed);
      }
    }
    // The fresh entry is the newest, dropped only when nothing else is
    // left, and it fits the budget alone.
    drop_beyond_budget();
  }

  std::size_t set_budget(std::size_t bytes) {
    const std::size_t before = budget_.exchange(bytes);
    drop_beyond_budget();
    return before;
  }

  // Drops the least recently used entries until at most `bytes` are held;
  // the budget stays.
  void shrink_to(std::size_t bytes) {
    std::vector<Entry> dropped;  // destroyed after the locks are released
    while (held_.load(std::memory_order_relaxed) > bytes)
      if (!take_oldest(dropped)) return;
  }

  FaceMeshCacheCounts counts() {
    FaceMeshCacheCounts out;
    for (Shard& shard : shards_) {
      std::lock_guard<std::mutex> lock(shard.mutex);
      out.meshed += shard.meshed;
      out.reused += shard.reused;
      out.wires_projected += shard.wires_projected;
      out.wires_reused += shard.wires_reused;
    }
    return out;
  }

  void clear() {
    for (Shard& shard : shards_) {
      Index dropped;  // destroyed after the lock is released
      std::lock_guard<std::mutex> lock(shard.mutex);
      dropped.swap(shard.index);
      shard.by_cell.clear();
      shard.order.clear();
      shard.large.clear();
      shard.large_at.clear();
      held_large_.fetch_sub(shard.large_bytes, std::memory_order_relaxed);
      shard.large_bytes = 0;
      held_.fetch_sub(shard.held, std::memory_order_relaxed);
      shard.held = 0;
      shard.meshed = shard.reused = shard.wires_projected = shard.wires_reused = 0;
    }
  }

 private:
  // A shard's use of an entry: its key (the map's own) and its stamp.
  struct Use {
    const Key* key;
    std::uint64_t used;
  };
  using Order = std::list<Use>;
  using Index = std::unordered_map<Key, std::pair<Entry, Order::iterator>, KeyHash>;

  struct Shard {
    Entry* held_entry(const SharedFaceMesh& cell) {
      const auto at = by_cell.find(cell.address());
      return at == by_cell.end() ? nullptr : at->second;
    }

    // Removes the entry at `it` and hands it out (to be destroyed after
    // the lock is released).
    Entry take(Index::iterator it, std::atomic<std::size_t>& cache_held, std::atomic<std::size_t>& cache_large) {
      Entry& entry = it->second.first;
      held -= entry.bytes;
      cache_held.fetch_sub(entry.bytes, std::memory_order_relaxed);
      if (const auto large_use = large_at.find(&it->first); large_use != large_at.end()) {
        large.erase(large_use->second);
        large_at.erase(large_use);
        large_bytes -= entry.bytes;
        cache_large.fetch_sub(entry.bytes, std::memory_order_relaxed);
      }
      if (entry.mesh) {
        const auto at = by_cell.find(entry.mesh->address());
        if (at != by_cell.end() && at->second == &entry) by_cell.erase(at);
      }
      Entry out = std::move(entry);
      order.erase(it->second.second);
      index.erase(it);
      return out;
    }

    std::mutex mutex;
    // Most recently used first; the list holds the map's own keys.
    Order order;
    // The large entries alone, in the same order, and where each one's use
    // is in it, by the map's own key.
    Order large;
    std::unordered_map<const Key*, Order::iterator> large_at;
    std::size_t large_bytes = 0;
    // The entry holding each stored cell (in the map's own node), by the
    // cell's address: an entry holds its cell, so the address is not reused
    // while it is here.
    std::unordered_map<const void*, Entry*> by_cell;
    Index index;
    std::size_t held = 0;
    std::uint64_t meshed = 0;
    std::uint64_t reused = 0;
    std::uint64_t wires_projected = 0;
    std::uint64_t wires_reused = 0;
  };

  std::uint64_t stamp() { return clock_.fetch_add(1, std::memory_order_relaxed); }

  bool over_budget() const {
    return held_.load(std::memory_order_relaxed) > budget_.load(std::memory_order_relaxed);
  }

  // While over the budget: the least recently used entry of all, found as
  // the oldest of the shards' least recently used, is dropped. Only one
  // shard's lock is held at a time; going over the budget is rare.
  // Moves the least recently used entry of all into `dropped`; false when
  // the cache is empty.
  bool take_oldest(std::vector<Entry>& dropped) {
    for (;;) {
      Shard* oldest = nullptr;
      std::uint64_t oldest_use = 0;
      for (Shard& shard : shards_) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (shard.order.empty()) continue;
        if (!oldest || shard.order.back().used < oldest_use) {
          oldest = &shard;
          oldest_use = shard.order.back().used;
        }
      }
      if (!oldest) return false;
      std::lock_guard<std::mutex> lock(oldest->mutex);
      if (oldest->order.empty()) continue;
      dropped.push_back(oldest->take(oldest->index.find(*oldest->order.back().key), held_, held_large_));
      return true;
    }
  }

  void drop_beyond_budget() {
    std::vector<Entry> dropped;  // destroyed after the locks are released
    while (over_budget())
      if (!take_oldest(dropped)) return;
    while (held_large_.load(std::memory_order_relaxed) > budget_.load(std::memory_order_relaxed) / kLargeShare) {
      Shard* oldest = nullptr;
      std::uint64_t oldest_use = 0;
      for (Shard& shard : shards_) {
        std::lock_guard<std::mutex> lock(shard.mutex);
        if (shard.large.empty()) continue;
        if (!oldest || shard.large.back().used < oldest_use) {
          oldest = &shard;
          oldest_use = shard.large.back().used;
        }
      }
      if (!oldest) return;
      std::lock_guard<std::mutex> lock(oldest->mutex);
      if (oldest->large.empty()) continue;
      dropped.push_back(oldest->take(oldest->index.find(*oldest->large.back().key), held_, held_large_));
    }
  }

  std::array<Shard, kShards> shards_;
  std::atomic<std::uint64_t> clock_ = 0;
  std::atomic<std::size_t> held_ = 0;
  std::atomic<std::size_t> held_large_ = 0;
  std::atomic<std::size_t> budget_ = kBudgetBytes;
};

Cache& cache() {
  static Cache* const instance = new Cache;  // never destroyed: pool workers may outlive main
  return *instance;
}

}  // namespace

FaceMeshCacheCounts face_mesh_cache_counts() { return cache().counts(); }

void clear_face_mesh_cache() { cache().clear(); }

std::size_t set_face_mesh_cache_budget(std::size_t bytes) { return cache().set_budget(bytes); }

void shrink_face_mesh_cache(std::size_t bytes) { cache().shrink_to(bytes); }

struct FaceMeshKeyWords {
  Key key;
};

FaceMeshKey::FaceMeshKey() = default;
FaceMeshKey::~FaceMeshKey() = default;
FaceMeshKey::FaceMeshKey(FaceMeshKey&&) noexcept = default;
FaceMeshKey& FaceMeshKey::operator=(FaceMeshKey&&) noexcept = default;

namespace {

// Answers cheaper to make again than to key, which are never remembered: a
// straight edge's polyline is its two ends, a wire of three points (a
// facet's) is projected point by point, and a flat facet (a plane inside
// one wire of at most three straight edges) is meshed as its one triangle.
// Keying each streams about as much as the answer holds, and a scan or a
// converted mesh of 10^5 - 10^6 facets filled the budget with them and
// spent longer keying and dropping entries than meshing.
bool straight(const topology::Edge& edge) {
  return edge.curve_handle().read([](const geometry::Curve& c) {
    return std::holds_alternative<geometry::Line<core::Point3>>(c.kind);
  });
}

constexpr std::size_t kFacetPoints = 3;

bool flat_facet(const topology::Face& face) {
  const std::vector<topology::Wire>& wires = face.boundaries();
  if (wires.size() != 1 || wires.front().size() > kFacetPoints) return false;
  for (const topology::Edge& edge : wires.front())
    if (!straight(edge)) return false;
  return face.surface_handle().read(
      [](const geometry::Surface& s) { return std::holds_alternative<geometry::Plane>(s.kind); });
}

// The face mesh entry under `key`, if its cell still holds what was stored.
std::optional<Entry> find_entry(const Key& key) {
  std::optional<Entry> entry = cache().find(key);
  if (!entry) return std::nullopt;
  // A shared cell is never to be set in place (a face that needs another
  // mesh gets a cell of its own); one that was anyway no longer answers.
  const std::size_t content =
      entry->mesh->read([](const topology::FaceMesh& m) { return mesh_bytes(m); });
  if (content != entry->mesh_content) {
    cache().forget(key);
    return std::nullopt;
  }
  return entry;
}

std::optional<SharedFaceMesh> find_by_key(const Key& key) {
  std::optional<Entry> entry = find_entry(key);
  if (!entry) return std::nullopt;
  return std::move(entry->mesh);
}

std::optional<double> measured_volume(const SharedFaceMesh& cell) {
  return cell.read([](const topology::FaceMesh& m) -> std::optional<double> {
    if (!m) return std::nullopt;
    return mesh::volume(*m);
  });
}

// The volume of a found entry's mesh: the remembered one, else measured
// now and remembered. None for an empty mesh.
std::optional<double> entry_volume(const Entry& entry) {
  if (entry.volume) return entry.volume;
  const std::optional<double> v = measured_volume(*entry.mesh);
  if (v) cache().set_volume(*entry.mesh, *v);
  return v;
}

void store_by_key(Key key, SharedFaceMesh mesh) {
  const std::size_t content = mesh.read([](const topology::FaceMesh& m) { return mesh_bytes(m); });
  cache().store(std::move(key), Entry{std::move(mesh), nullptr, content + kEntryOverheadBytes, content});
}

}  // namespace

std::optional<SharedFaceMesh> find_face_mesh(const topology::Face& face,
                                             const mesh::TessellationOptions& options,
                                             const PointSearchSettings& search, FaceMeshKey& key) {
  if (flat_facet(face)) return std::nullopt;
  const Key& taken = face_look_up_key(face, options, search);
  std::optional<SharedFaceMesh> found = find_by_key(taken);
  if (!found) key.words = std::make_unique<FaceMeshKeyWords>(FaceMeshKeyWords{Key{taken.words, taken.hash}});
  return found;
}

void store_face_mesh(FaceMeshKey&& key, SharedFaceMesh mesh) {
  if (!key.words) return;
  std::unique_ptr<FaceMeshKeyWords> words = std::move(key.words);
  store_by_key(std::move(words->key), std::move(mesh));
}

std::optional<double> find_face_mesh_volume(const topology::Face& face, const mesh::TessellationOptions& options,
                                            const PointSearchSettings& search) {
  if (flat_facet(face)) return std::nullopt;
  const std::optional<Entry> entry = find_entry(face_look_up_key(face, options, search));
  if (!entry) return std::nullopt;
  return entry_volume(*entry);
}

std::vector<std::optional<double>> find_face_mesh_volumes(std::span<const topology::Face> faces,
                                                          const mesh::TessellationOptions& options,
                                                          const PointSearchSettings& search) {
  std::vector<std::optional<double>> out(faces.size());
  // In runs from one face, each at least twice as long as the last: a body
  // a boolean made new faces for often has one of them first and is
  // answered by one key. On one thread the runs double, so a run past the
  // first missing face keys at most as many faces as were looked up before
  // it; on more, the second run already gives every thread a few faces.
  const std::size_t spread = pool_concurrency() > 1 ? 8 * pool_concurrency() : 1;
  for (std::size_t at = 0, length = 1; at < faces.size(); at += length, length = std::max(2 * length, spread)) {
    const std::span<const topology::Face> run = faces.subspan(at, std::min(length, faces.size() - at));
    const std::vector<std::optional<Key>> keys =
        parallel_map_from(8, run.size(), [&](std::size_t i) {
          std::optional<Key> key;
          if (flat_facet(run[i])) return key;
          key_into(key.emplace(), run[i], options, search);
          return key;
        });
    // Looked up in order up to the first face without an entry, as face by
    // face (a cell changed in place since it was stored ends the run too).
    std::vector<Entry> entries;
    entries.reserve(keys.size());
    for (const std::optional<Key>& key : keys) {
      if (!key) break;
      std::optional<Entry> entry = find_entry(*key);
      if (!entry) break;
      entries.push_back(std::move(*entry));
    }
    const std::size_t found = entries.size();
    const std::vector<std::optional<double>> volumes =
        parallel_map_from(8, found, [&](std::size_t i) { return entry_volume(entries[i]); });
    for (std::size_t i = 0; i < found; ++i) out[at + i] = volumes[i];
    if (found < run.size()) break;
  }
  return out;
}

std::optional<double> face_mesh_volume(const SharedFaceMesh& cell) {
  const std::optional<Entry> held = cache().find_cell(cell);
  // A cell changed in place since it was stored is measured as it is now
  // and leaves nothing behind.
  if (!held || cell.read([](const topology::FaceMesh& m) { return mesh_bytes(m); }) != held->mesh_content)
    return measured_volume(cell);
  return entry_volume(*held);
}

std::shared_ptr<const std::vector<core::Point3>> find_edge_polyline(
    const topology::Edge& edge, double tolerance, const std::optional<double>& angle_limit) {
  if (straight(edge)) return nullptr;
  const std::optional<Entry> entry = cache().find(edge_key(edge, tolerance, angle_limit));
  return entry ? entry->points : nullptr;
}

void store_edge_polyline(const topology::Edge& edge, double tolerance,
                         const std::optional<double>& angle_limit,
                         std::shared_ptr<const std::vector<core::Point3>> points) {
  if (straight(edge)) return;
  const std::size_t bytes = points->size() * sizeof(core::Point3) + kEntryOverheadBytes;
  cache().store(edge_key(edge, tolerance, angle_limit), Entry{std::nullopt, std::move(points), bytes});
}

std::shared_ptr<const std::vector<core::Point3>> find_edge_polyline(
    const topology::Edge& edge, double tolerance, const std::optional<double>& angle_limit,
    FaceMeshKey& key) {
  if (straight(edge)) return nullptr;
  key.words = std::make_unique<FaceMeshKeyWords>(FaceMeshKeyWords{edge_key(edge, tolerance, angle_limit)});
  const std::optional<Entry> entry = cache().find(key.words->key);
  return entry ? entry->points : nullptr;
}

void store_edge_polyline(FaceMeshKey&& key, std::shared_ptr<const std::vector<core::Point3>> points) {
  if (!key.words) return;
  std::unique_ptr<FaceMeshKeyWords> words = std::move(key.words);
  const std::size_t bytes = points->size() * sizeof(core::Point3) + kEntryOverheadBytes;
  cache().store(std::move(words->key), Entry{std::nullopt, std::move(points), bytes});
}

std::shared_ptr<const std::vector<core::Point3>> find_curve_division(const geometry::Curve& curve, double t0,
                                                                     double t1, double tolerance,
                                                                     FaceMeshKey& key) {
  key.words = std::make_unique<FaceMeshKeyWords>(FaceMeshKeyWords{curve_division_key(curve, t0, t1, tolerance)});
  const std::optional<Entry> entry = cache().find(key.words->key);
  return entry ? entry->points : nullptr;
}

void store_curve_division(FaceMeshKey&& key, std::shared_ptr<const std::vector<core::Point3>> points) {
  store_edge_polyline(std::move(key), std::move(points));
}

std::shared_ptr<const mesh::BoundaryLoop> find_wire_projection(const geometry::Surface& surface,
                                                               std::span<const core::Point3> points,
                                                               std::span<const std::size_t> edge_starts,
                                                               double tolerance, const PointSearchSettings& search,
                                                               bool predicted_starts, FaceMeshKey& key) {
  if (points.size() <= kFacetPoints) return nullptr;
  key.words = std::make_unique<FaceMeshKeyWords>(
      FaceMeshKeyWords{wire_projection_key(surface, points, edge_starts, tolerance, search, predicted_starts)});
  const std::optional<Entry> entry = cache().find(key.words->key);
  return entry ? entry->loop : nullptr;
}

void store_wire_projection(FaceMeshKey&& key, std::shared_ptr<const mesh::BoundaryLoop> polyline) {
  if (!key.words) return;
  std::unique_ptr<FaceMeshKeyWords> words = std::move(key.words);
  const std::size_t bytes = polyline->size() * sizeof(mesh::BoundaryPoint) + kEntryOverheadBytes;
  Entry entry{std::nullopt, nullptr, bytes};
  entry.loop = std::move(polyline);
  cache().store(std::move(words->key), std::move(entry));
}

std::vector<core::Point3> remembered_curve_division(const geometry::Curve& curve, double t0, double t1,
                                                    double tolerance) {
  FaceMeshKey key;
  if (const auto known = find_curve_division(curve, t0, t1, tolerance, key)) return *known;
  auto points = std::make_shared<const std::vector<core::Point3>>(
      traits::model_curve_division(curve, t0, t1, tolerance).points);
  store_curve_division(std::move(key), points);
  return *points;
}

}  // namespace vantorel::kernel::meshing
