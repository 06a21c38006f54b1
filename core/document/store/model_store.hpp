#pragma once
// Everything that is open in the running program: parts, assemblies,
// drawings and imported models, each under its model id, with the kernel,
// the operation registry and the caches regeneration shares.
//
// Lock order: the store's list, then a model's edit lock, then its state
// lock. The list is held only to find an entry and take its shared handle;
// long work runs with the state lock free, so readers keep seeing the
// previous document and result until a commit swaps them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "core/assembly/records/assembly_document.hpp"
#include "core/assembly/regen/assembly_regen.hpp"
#include "core/assembly/regen/component_cache.hpp"
#include "core/document/geometry_cache/container.hpp"
#include "core/drawing/records/drawing_document.hpp"
#include "core/operation/op_error.hpp"
#include "core/operation/registry.hpp"
#include "core/part/part_document.hpp"
#include "core/regen/imports/import_cache.hpp"
#include "core/regen/result/regen_result.hpp"
#include "core/regen/values/model_info.hpp"
#include "kernel/api/kernel.hpp"

namespace vantorel::core::document {

using ResultHandle = std::shared_ptr<const regen::RegenResult>;

// A state an edit replaced: the document and the result that belonged to it.
// Neighbouring states of a part differ mostly in one feature, and a hundred
// whole copies of a large part held most of what it kept open; so an entry
// keeps its document in pieces (the features one by one, the parameters,
// the rest) and shares each piece that equals its neighbour's.
class PartHistoryEntry {
 public:
  // `neighbour` is the entry whose pieces this one may share (the newest
  // entry of the list it joins, or the state it replaces), if any.
  PartHistoryEntry(const part::PartDocument& document, ResultHandle result,
                   const PartHistoryEntry* neighbour = nullptr);

  // The whole document, built anew from its pieces.
  part::PartDocument document() const;

  // The entry's document under another name, its other pieces kept; its
  // frame is shared with `neighbour`'s (an entry renamed just before) when
  // the two then agree.
  void rename(const std::string& name, const PartHistoryEntry* neighbour);

  ResultHandle result;
  // The revision the part had while this state was its current one (0: not
  // known): undo and redo back to the state the file holds leave the part
  // without unsaved changes.
  std::uint64_t revision = 0;

 private:
  std::shared_ptr<const part::PartDocument> frame_;  // without features and parameters
  std::shared_ptr<const std::vector<part::Parameter>> parameters_;
  std::vector<std::shared_ptr<const part::Feature>> features_;
};

struct PartState {
  part::PartDocument document;
  ResultHandle result;
  std::vector<PartHistoryEntry> undo;  // oldest first, at most kHistoryLimit
  std::vector<PartHistoryEntry> redo;
  std::deque<std::pair<std::uint64_t, ResultHandle>> result_history;  // at most kResultHistoryLimit
  // Dry-run results whose meshes the interface may still fetch, under their
  // preview numbers; the counter only rises.
  std::deque<std::pair<std::uint64_t, ResultHandle>> previews;  // at most kPreviewLimit
  std::uint64_t preview_counter = 0;
  std::uint64_t revision = 0;
  std::optional<std::uint64_t> saved_revision;
  std::optional<std::filesystem::path> path;
  std::optional<std::filesystem::path> origin_path;
  std::map<std::string, regen::EmbeddedFile> embedded;
  std::optional<GeometryCacheBlob> cache_blob;  // what the part was opened from
};

inline constexpr std::size_t kHistoryLimit = 100;
inline constexpr std::size_t kResultHistoryLimit = 16;
inline constexpr std::size_t kPreviewLimit = 2;

class OpenPart {
 public:
  explicit OpenPart(std::string id) : id_(std::move(id)) {}

  const std::string& id() const { return id_; }

  // Held for their whole run by every change of the part and by its
  // background regeneration.
  std::mutex& edit_lock() const { return edit_lock_; }
  std::shared_mutex& state_lock() const { return state_lock_; }
  // Read and changed only with state_lock() held.
  PartState& state() { return state_; }
  const PartState& state() const { return state_; }

  // With state_lock() held for writing: a new revision with this document
  // and result, the result remembered in the result history.
  void commit(part::PartDocument document, ResultHandle result);

  std::optional<std::string> background_operation() const;
  void set_background_operation(std::optional<std::string> id);

 private:
  std::string id_;
  mutable std::mutex edit_lock_;
  mutable std::shared_mutex state_lock_;
  PartState state_;
  mutable std::mutex background_lock_;
  std::optional<std::string> background_operation_;
};

// Pushes the state an edit batch replaces onto the undo history (dropping
// the oldest beyond the limit) and empties the redo history.
void push_undo(PartState& state);

using AssemblyResultHandle = std::shared_ptr<const assembly::regen::AssemblyRegenResult>;

// A state an assembly edit replaced: the document and its regeneration.
struct AssemblyHistoryEntry {
  assembly::AssemblyDocument document;
  AssemblyResultHandle result;
};

struct OpenAssembly {
  std::string id;
  assembly::AssemblyDocument document;
  std::optional<std::filesystem::path> path;
  // Guards the fields above and below it once the assembly is in the store.
  mutable std::shared_mutex state_lock;
  std::uint64_t revision = 1;
  std::optional<std::uint64_t> saved_revision;
  // The latest regeneration of the document; none until it first ran.
  std::shared_ptr<const assembly::regen::AssemblyRegenResult> result;
  std::vector<AssemblyHistoryEntry> undo;  // oldest first, at most kHistoryLimit
  std::vector<AssemblyHistoryEntry> redo;
  // Held for their whole run by edit batches, undo and redo, taken before
  // the state lock, so changes of one assembly run one after the other.
  mutable std::mutex batch_lock;
};

// The resolved source of a drawing with its projection caches
// (core/document/drawings).
struct DrawingSource;

// An open drawing: its document with a history of whole copies. The
// operation lock serializes the commands that change or step the drawing;
// the document lock guards the fields below it, up to the source cache,
// which has a mutex of its own.
struct OpenDrawing {
  std::string id;
  std::optional<std::filesystem::path> path;
  mutable std::mutex operation_lock;
  mutable std::shared_mutex document_lock;
  drawing::DrawingDocument document;
  std::vector<drawing::DrawingDocument> undo;  // oldest first, at most kHistoryLimit
  std::vector<drawing::DrawingDocument> redo;
  std::uint64_t revision = 1;
  std::optional<std::uint64_t> saved_revision;
  // The open model the drawing is made from, as found when it was made or
  // opened.
  std::optional<std::string> source_model_id;
  drawing::SourceKind source_kind = drawing::SourceKind::kPart;

  mutable std::mutex source_lock;
  std::shared_ptr<const DrawingSource> source;  // the last one resolved

  // With the document lock held for writing: a committed change. A result
  // equal to the current document adds no step and keeps the redo list.
  void commit(drawing::DrawingDocument changed);
};

// A model opened from a STEP file: its bodies' display records and meshes.
struct ImportedBody {
  std::string id;
  std::string name;
  operation::MeshBytes mesh;  // KDM buffer
};
struct OpenImport {
  std::string id;
  std::string name;
  std::filesystem::path source;
  // The step content key of the bytes imported (empty when unknown): an
  // export that copies the source checks that it still holds these bytes.
  std::string source_key;
  std::vector<ImportedBody> bodies;
  regen::ModelInfo info;  // fixed at import, only copied afterwards
};

struct OpenModel {
  std::string id;
  std::variant<std::shared_ptr<OpenPart>, std::shared_ptr<OpenAssembly>, std::shared_ptr<OpenDrawing>,
               std::shared_ptr<OpenImport>>
      model;
};

using ChangeListener = std::function<void(const std::string& model_id)>;

// What a path names at one moment (links followed): the file, its size and
// its last write. A file put in the path's place by another program, or
// written in place, is told from the one a model read or wrote.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modified_s = 0;
  std::int64_t modified_ns = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` now; none when nothing is there.
std::optional<FileStamp> file_stamp_now(const std::filesystem::path& path);

// The stamp as "<device>:<inode>:<size>:<seconds>.<nanoseconds>" (as a
// recovery record keeps it), and read back; none for any other text.
std::string file_stamp_text(const FileStamp& stamp);
std::optional<FileStamp> parse_file_stamp(std::string_view text);

// The key of a file's bytes: "sha256-" and the 64 hex digits of their
// SHA-256. Two files with one key hold the same bytes.
std::string file_content_key(std::span<const std::uint8_t> bytes);
std::string file_content_key(std::string_view bytes);
// The key of the file at `path` as it is now; none when it cannot be read.
std::optional<std::string> file_content_key_now(const std::filesystem::path& path);

// What a model knows of a file it read or wrote: the file's stamp then, the
// key of the bytes it held (empty when not known) and where the path led
// then, its links followed (empty when not known; set_known_file fills it
// in). A file whose stamp differs but whose bytes have that key is the same
// file to the user (a touch, an editor's save without a change, a sync
// tool's copy), as long as the path still leads to the same place on the
// same file system: a link now pointing elsewhere, or another file system
// mounted over the folder, reaches another file, whatever it holds.
struct KnownFile {
  FileStamp stamp;
  std::string content_key;
  std::string reached;
  bool operator==(const KnownFile&) const = default;
};

// Whether the file at `path` now is the one `known` describes: the same
// stamp, or other stamps over the same bytes at the same place.
bool file_is_known(const std::filesystem::path& path, const KnownFile& known);

// Where `path` leads now: its links, "." and ".." resolved as far as it
// exists.
std::string path_reached(const std::filesystem::path& path);

// The background regenerations a store started that have not yet let go of
// what they hold. Each holds its part and the kernel, not the store, so the
// store waits for them at its end.
class BackgroundWork {
 public:
  // Counts one until it is destroyed, on whichever thread that is.
  class Ticket {
   public:
    explicit Ticket(std::shared_ptr<BackgroundWork> work);
    Ticket(Ticket&&) = default;
    ~Ticket();
    // Called on the regeneration's own thread: a store ended there (its
    // last handle let go by a change listener) does not wait for itself.
    void held_on_this_thread() const;

   private:
    std::shared_ptr<BackgroundWork> work_;
  };
  // Taken before the thread starts, so that no end of the store comes
  // between the start and the count.
  static Ticket begin(const std::shared_ptr<BackgroundWork>& work);
  // Until every one has ended but the calling thread's own.
  void wait_for_all();

 private:
  void end();
  std::mutex lock_;
  std::condition_variable ended_;
  int running_ = 0;
};

class ModelStore : public std::enable_shared_from_this<ModelStore> {
 public:
  explicit ModelStore(std::shared_ptr<const kernel::api::Kernel> kernel);
  // Cancels the background regenerations still running and waits for
  // them: one left running would go on past the store, and past the exit
  // of the process, whose teardown of the worker pools it uses ends it in
  // a crash.
  ~ModelStore();

  const std::shared_ptr<const kernel::api::Kernel>& kernel() const { return kernel_; }
  const std::shared_ptr<operation::OperationRegistry>& registry() const { return registry_; }
  const std::shared_ptr<regen::ImportCache>& imports() const { return imports_; }
  const std::shared_ptr<BackgroundWork>& background_work() const { return background_work_; }

  // "m" and the next number of the store-wide counter; never reused.
  std::string next_model_id();
  void add_model(OpenModel model);

  // The part under this id, or why there is none: "no open model with id
  // '<id>'" (not_found), or the kind it is with the operations to use
  // (bad_request).
  base::Result<std::shared_ptr<OpenPart>, operation::OpError> find_part(const std::string& id) const;
  // The drawing under this id: "no open model with id '<id>'", or "model
  // '<id>' is not a drawing" with the operation that makes one.
  base::Result<std::shared_ptr<OpenDrawing>, operation::OpError> find_drawing(const std::string& id) const;
  // The assembly under this id: "no open model with id '<id>'"
  // (not_found), or "model '<id>' is not an assembly" with the operations
  // that give one (bad_request).
  base::Result<std::shared_ptr<OpenAssembly>, operation::OpError> find_assembly(const std::string& id) const;
  // Cancels a part's background regeneration, then removes every entry of
  // the id. Of a part's regeneration caches only its current one stays on
  // the recently used list (for a reopen or a component load of the same
  // file), and only while another model is open: the close that leaves
  // none empties the list (and, when this store says so, the kernel's
  // stores). What the model held goes back to the system.
  base::Result<void, operation::OpError> close_model(const std::string& id);
  std::vector<std::string> model_ids() const;
  // A copy of the entry under this id (its shared handle), if any.
  std::optional<OpenModel> find_model(const std::string& id) const;
  // Calls `visit` for every entry in store order with the list held for
  // reading (so nothing opens or closes meanwhile).
  void visit_models(const std::function<void(const OpenModel&)>& visit) const;

  // The regeneration caches worth offering a new regeneration: those of
  // every open part, then the recently used ones.
  std::vector<regen::RegenCacheHandle> collect_regen_caches() const;
  // Moves a cache to the back of the recently used list (at most 8).
  void touch_recent(const regen::RegenCacheHandle& cache);

  // The component sources loaded for assemblies, shared by every assembly
  // and thread, with the loader's counters, switch and check queue.
  assembly::regen::ComponentLoading& component_loading() const { return component_loading_; }

  // Whether this store tells the kernel when to let go of its process-wide
  // stores (Kernel::release, Kernel::release_at_rest): on for the program's
  // one store. Off by default, as tests and benchmarks run several stores
  // on one kernel side by side, and one store's last close is not the
  // process's. When on, a close that leaves no model open releases them,
  // and a pause at rest lets the kernel drop its face meshes
  // (changes_paused).
  void set_releases_kernel_stores(bool on) { releases_kernel_stores_.store(on); }

  // Told by the program when the models' changes have paused for a while.
  // With every open model a part at rest (no change or background
  // regeneration running on it, a result to show), the kernel drops the
  // face meshes of the revisions it replaced. Other models (assemblies,
  // drawings, imports) draw on meshes that are not made again at their next
  // edit, and a part still being changed or regenerated is meeting meshes
  // of its own, so while one of those is open the kernel keeps its stores.
  void changes_paused() const;

  void set_change_listener(std::shared_ptr<ChangeListener> listener);
  std::shared_ptr<ChangeListener> change_listener() const;

  // The kernel's measurement of an exact body, from the cache of the
  // kMeasuredBodyLimit bodies measured last (found by identity, oldest
  // dropped first) or measured now, without any lock held meanwhile.
  // Errors: a kernel without modeling operations (kind MeshOnly, "does not
  // support parametric modeling"), the kernel's own error, or a crash of the
  // measurement (kind Crashed); none of them is cached.
  kernel::api::KernelResult<std::shared_ptr<const kernel::api::BodyMeasurement>> measured_body(
      const kernel::api::ShapeHandle& body) const;


  // Held by a save from its check that no other open model records the
  // file it writes to the record of that file, so that two saves cannot
  // both take one file.
  std::mutex& saving_lock() const { return saving_lock_; }

  // Held by a save that gives its model the name of the file it recorded,
  // for the whole of it (the save, the rename, the save again), so that two
  // such saves of one model do not interleave: the name and the file always
  // come from the same save. One per open model; forgotten at close.
  std::shared_ptr<std::mutex> named_save_lock(const std::string& id) const;

  // What a model knows of each file it read or wrote, by path (none for a
  // file that was not there to stamp): the file it holds now and those it
  // was saved to before, so that a save back onto an earlier one sees a
  // change there too. `known` none forgets the path; all is forgotten at
  // close. Kept under the path as named, links not followed, so that a
  // link put in the file's place is compared with the file it replaced; a
  // path the model never named finds the entry of the place it leads to,
  // or of the very file it reaches (another link or mount of the folder).
  void set_known_file(const std::string& id, const std::filesystem::path& path,
                      std::optional<KnownFile> known);
  std::optional<KnownFile> known_file(const std::string& id,
                                      const std::filesystem::path& path) const;
  // Whether the file at `path` differs from the one the model last read or
  // wrote there: another stamp over other bytes, or none now where there
  // was one. A path the model knows nothing of never counts as changed.
  bool file_changed_since(const std::string& id, const std::filesystem::path& path) const;

  // The file at `path` that a save of the model was refused over, as it was
  // then: the user's answer to write over it covers that file, not one that
  // another program put there after the question. Forgotten by a save that
  // writes, and at close.
  void set_refused_file(const std::string& id, const std::filesystem::path& path,
                        std::optional<KnownFile> refused);
  std::optional<KnownFile> refused_file(const std::string& id,
                                        const std::filesystem::path& path) const;

  // Whether opened part files may use their geometry cache (on in the
  // program; a switch for comparing against a full regeneration).
  bool use_geometry_cache() const { return use_geometry_cache_.load(); }
  void set_use_geometry_cache(bool on) { use_geometry_cache_.store(on); }

 private:
  std::shared_ptr<const kernel::api::Kernel> kernel_;
  std::shared_ptr<operation::OperationRegistry> registry_;
  std::shared_ptr<regen::ImportCache> imports_;
  mutable std::shared_mutex models_lock_;
  std::vector<OpenModel> models_;
  std::atomic<std::uint64_t> model_counter_{1};
  mutable std::mutex recent_lock_;
  std::deque<regen::RegenCacheHandle> recent_;
  mutable assembly::regen::ComponentLoading component_loading_;
  std::atomic<bool> releases_kernel_stores_{false};
  mutable std::mutex listener_lock_;
  std::shared_ptr<ChangeListener> listener_;
  // Each entry holds its body, so a cached identity is never reused.
  mutable std::mutex measured_lock_;
  mutable std::deque<std::pair<kernel::api::ShapeHandle, std::shared_ptr<const kernel::api::BodyMeasurement>>>
      measured_;

  std::atomic<bool> use_geometry_cache_{true};
  mutable std::mutex saving_lock_;
  mutable std::mutex named_saves_lock_;
  mutable std::map<std::string, std::shared_ptr<std::mutex>> named_saves_;
  mutable std::mutex stamps_lock_;
  // By model id, then by the path as named, made absolute.
  mutable std::map<std::string, std::map<std::string, KnownFile>> known_files_;
  std::map<std::string, std::pair<std::string, KnownFile>> refused_files_;
  std::shared_ptr<BackgroundWork> background_work_ = std::make_shared<BackgroundWork>();

  // The entry a path finds (see set_known_file) under its key; the path's
  // own key and none when it finds none.
  std::pair<std::string, std::optional<KnownFile>> known_entry(
      const std::string& id, const std::filesystem::path& path) const;

  // Drops from the recently used list the caches of the part's earlier
  // results (undo, redo, result history, previews), which only it reaches.
  void forget_history_caches(const OpenPart& part);
};

// Bodies whose measurements the store keeps: the few a selection, a check or
// a drawing works on at one time.
inline constexpr std::size_t kMeasuredBodyLimit = 8;

}  // namespace vantorel::core::document
