/*
 * Holds the open models in one list and does the work around it: lookup by id, undo history,
 * closing, shared caches, and records of the files models read or wrote. Lookups hand out shared
 * handles, so a caller goes on with a model after the list lock is released, even if the model is
 * closed meanwhile. Each group of shared data has its own mutex, and disk access, measuring and
 * freeing large objects are kept outside these locks. Closing runs in a fixed order: cancel the
 * background work, take the entries out, forget their records and caches, then return memory. The
 * store's destructor waits for the background threads that are still counted.
 */
#include "core/document/store/model_store.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>
#include <tuple>
#include <unordered_map>

#include "base/codec/sha256.hpp"
#include "base/freed_memory.hpp"
#include "core/check/design/report.hpp"
#include "core/document/files/file_access.hpp"
#include "kernel/cancel/cancel.hpp"

namespace vantorel::core::document {

using operation::ErrorCode;
using operation::OpError;

// The history copies the result handle before the last line moves it into the state, so that order
// has to stay. Counting from revision 0 with a limit of 16, the seventeenth commit drops the
// result of revision 1.
void OpenPart::commit(part::PartDocument document, ResultHandle result) {
  PartState& s = state_;
  s.revision += 1;
  s.result_history.emplace_back(s.revision, result);
  while (s.result_history.size() > kResultHistoryLimit) s.result_history.pop_front();
  s.document = std::move(document);
  s.result = std::move(result);
}

// The id has a small mutex of its own, so it can be read while an edit holds the part's edit or
// state lock; closing and the store's end depend on that to cancel a running regeneration.
std::optional<std::string> OpenPart::background_operation() const {
  std::lock_guard lock(background_lock_);
  return background_operation_;
}

void OpenPart::set_background_operation(std::optional<std::string> id) {
  std::lock_guard lock(background_lock_);
  background_operation_ = std::move(id);
}

namespace {

// Everything of a document but its features and parameters, to compare or
// to assign.
template <class Document>
auto frame_fields(Document& d) {
  // The tuple holds references, so one list of fields serves both for comparing and for assigning.
  // A field added to the document must be added here as well, or history entries would lose it and
  // undo would bring back its default.
  return std::tie(d.schema, d.name, d.units, d.rollback, d.references, d.material, d.appearance, d.body_styles);
}

}  // namespace

// Each piece is compared by value and, when equal, shared by handle, so equal neighbours cost a
// few pointers. Sharing is sound because the pieces are const and never changed in place.
PartHistoryEntry::PartHistoryEntry(const part::PartDocument& document, ResultHandle r,
                                   const PartHistoryEntry* neighbour)
    : result(std::move(r)) {
  if (neighbour != nullptr && frame_fields(*neighbour->frame_) == frame_fields(document)) {
    frame_ = neighbour->frame_;
  } else {
    // Starting from an empty document leaves parameters and features out of the frame, so a change
    // in those alone does not stop the frame from being shared.
    part::PartDocument frame;
    frame_fields(frame) = frame_fields(document);
    frame_ = std::make_shared<const part::PartDocument>(std::move(frame));
  }
  if (neighbour != nullptr && *neighbour->parameters_ == document.parameters)
    parameters_ = neighbour->parameters_;
  else
    parameters_ = std::make_shared<const std::vector<part::Parameter>>(document.parameters);
  // Features are matched by id (unique in a valid document), so an insert
  // or a delete shares everything around it.
  std::unordered_map<std::string_view, const std::shared_ptr<const part::Feature>*> shared;
  // The map's keys and pointers look into the neighbour's own list, so the neighbour must stay
  // alive and unchanged until the constructor ends.
  if (neighbour != nullptr) {
    shared.reserve(neighbour->features_.size());
    for (const auto& f : neighbour->features_) shared.emplace(f->id, &f);
  }
  features_.reserve(document.features.size());
  for (const part::Feature& f : document.features) {
    const auto found = shared.find(f.id);
    // The same id is not enough, the content has to agree too. With a, b, c in the neighbour and
    // a, changed b, x, c in the document, a and c are shared while b and x get new copies.
    if (found != shared.end() && **found->second == f)
      features_.push_back(*found->second);
    else
      features_.push_back(std::make_shared<const part::Feature>(f));
  }
}

part::PartDocument PartHistoryEntry::document() const {
  // The frame carries no features, so the appended ones are the whole list, in the order the
  // document had them.
  part::PartDocument out = *frame_;
  out.parameters = *parameters_;
  out.features.reserve(features_.size());
  for (const auto& f : features_) out.features.push_back(*f);
  return out;
}

// The old frame may belong to other entries as well, so it is copied and replaced, not edited;
// those entries keep the old name until they are renamed themselves.
void PartHistoryEntry::rename(const std::string& name, const PartHistoryEntry* neighbour) {
  part::PartDocument frame = *frame_;
  frame.name = name;
  if (neighbour != nullptr && frame_fields(*neighbour->frame_) == frame_fields(frame))
    frame_ = neighbour->frame_;
  else
    frame_ = std::make_shared<const part::PartDocument>(std::move(frame));
}

// Must run before the commit that replaces the state, since it reads the document, result and
// revision still in place. It does not raise the revision itself.
void push_undo(PartState& state) {
  // The neighbour pointer looks into the undo list, whose storage may move on a push, so the entry
  // is finished before it is added.
  PartHistoryEntry entry(state.document, state.result, state.undo.empty() ? nullptr : &state.undo.back());
  entry.revision = state.revision;
  state.undo.push_back(std::move(entry));
  if (state.undo.size() > kHistoryLimit) state.undo.erase(state.undo.begin());
  state.redo.clear();
}

namespace {

// The store whose background regeneration runs on this thread, if any.
thread_local const BackgroundWork* current_background_work = nullptr;

}  // namespace

// Only takes the handle; the counting up is done in begin, so a ticket made directly would count
// down without having counted up.
BackgroundWork::Ticket::Ticket(std::shared_ptr<BackgroundWork> work) : work_(std::move(work)) {}

// A moved-from ticket has an empty handle, so however often a ticket is moved, the count goes down
// once.
BackgroundWork::Ticket::~Ticket() {
  if (work_) work_->end();
}

// If starting the thread fails after this, destroying the ticket takes the count back.
BackgroundWork::Ticket BackgroundWork::begin(const std::shared_ptr<BackgroundWork>& work) {
  {
    std::lock_guard lock(work->lock_);
    ++work->running_;
  }
  return Ticket(work);
}

// The pointer serves as a mark for this thread: it is compared with the address of a work object
// and not followed.
void BackgroundWork::Ticket::held_on_this_thread() const { current_background_work = work_.get(); }

void BackgroundWork::end() {
  // Clears the mark only when the ticket ends on the thread that set it, so a later wait on this
  // thread does not deduct a regeneration that is over.
  if (current_background_work == this) current_background_work = nullptr;
  std::lock_guard lock(lock_);
  --running_;
  ended_.notify_all();
}

void BackgroundWork::wait_for_all() {
  std::unique_lock lock(lock_);
  // A marked caller still counts as one running and could never see zero. With three running and
  // the caller among them, the wait ends when the count is down to 1; for an unmarked caller it
  // ends at 0.
  const int own = current_background_work == this ? 1 : 0;
  ended_.wait(lock, [&] { return running_ <= own; });
}

ModelStore::ModelStore(std::shared_ptr<const kernel::api::Kernel> kernel)
    : kernel_(std::move(kernel)),
      registry_(operation::OperationRegistry::create()),
      imports_(std::make_shared<regen::ImportCache>()) {}

// The ids are gathered under the list lock and cancelled after it is released. The wait belongs in
// the body, while the store's members still exist.
ModelStore::~ModelStore() {
  std::vector<std::string> running;
  visit_models([&](const OpenModel& m) {
    if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&m.model))
      if (auto op = (*part)->background_operation()) running.push_back(std::move(*op));
  });
  for (const std::string& op : running) registry_->cancel(op);
  background_work_->wait_for_all();
}

// fetch_add returns the value before the increase, so the first id is m1 and two threads never get
// the same number.
std::string ModelStore::next_model_id() { return "m" + std::to_string(model_counter_.fetch_add(1)); }

// The id is taken as given. Should two entries share one, lookups answer with the first, while
// close_model removes both.
void ModelStore::add_model(OpenModel model) {
  std::unique_lock lock(models_lock_);
  models_.push_back(std::move(model));
}

base::Result<std::shared_ptr<OpenPart>, OpError> ModelStore::find_part(const std::string& id) const {
  std::shared_lock lock(models_lock_);
  for (const OpenModel& m : models_) {
    if (m.id != id) continue;
    if (const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&m.model)) return *part;
    if (std::holds_alternative<std::shared_ptr<OpenImport>>(m.model))
      return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is an imported file, not an editable part"),
                                          "use new_part to start a parametric part"));
    if (std::holds_alternative<std::shared_ptr<OpenDrawing>>(m.model))
      return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is a drawing, not a part"),
                                          "use get_drawing / apply_drawing_operations for drawings"));
    // Reached by elimination: the other three kinds have returned above. A new kind in the variant
    // needs its own branch, or it would be called an assembly here.
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is an assembly, not a part"),
                                        "use get_assembly / apply_assembly_operations for assemblies"));
  }
  return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'"));
}

// The comparison comes first because the next step moves the current document into the undo list.
// An unchanged document leaves the revision alone too, so it does not look like an unsaved change.
void OpenDrawing::commit(drawing::DrawingDocument changed) {
  if (changed == document) return;
  undo.push_back(std::move(document));
  if (undo.size() > kHistoryLimit) undo.erase(undo.begin());
  redo.clear();
  document = std::move(changed);
  revision += 1;
}

base::Result<std::shared_ptr<OpenDrawing>, OpError> ModelStore::find_drawing(const std::string& id) const {
  std::shared_lock lock(models_lock_);
  for (const OpenModel& m : models_) {
    if (m.id != id) continue;
    if (const auto* d = std::get_if<std::shared_ptr<OpenDrawing>>(&m.model)) return *d;
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is not a drawing"),
                                        "use new_drawing to make a drawing of a part, assembly or STEP model"));
  }
  return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'"));
}

base::Result<std::shared_ptr<OpenAssembly>, OpError> ModelStore::find_assembly(const std::string& id) const {
  std::shared_lock lock(models_lock_);
  for (const OpenModel& m : models_) {
    if (m.id != id) continue;
    if (const auto* a = std::get_if<std::shared_ptr<OpenAssembly>>(&m.model)) return *a;
    return base::Err(OpError::with_hint(OpError::make(ErrorCode::kBadRequest, "model '" + id + "' is not an assembly"),
                                        "use new_assembly to start one, or open a .vtasm file"));
  }
  return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'"));
}

// Closes in stages, each taking only the locks it needs. An unknown id removes nothing and returns
// before any record is touched.
base::Result<void, OpError> ModelStore::close_model(const std::string& id) {
  std::shared_ptr<OpenPart> part;
  {
    // A first pass only borrows the part's handle, so the regeneration can be cancelled with the
    // list unlocked and before the entry goes.
    std::shared_lock lock(models_lock_);
    for (const OpenModel& m : models_)
      if (m.id == id)
        if (const auto* p = std::get_if<std::shared_ptr<OpenPart>>(&m.model)) {
          part = *p;
          break;
        }
  }
  if (part)
    if (auto running = part->background_operation()) registry_->cancel(*running);
  std::vector<OpenModel> removed;  // released after the lock
  {
    std::unique_lock lock(models_lock_);
    // The stable variant keeps the remaining models in store order, which visit_models and
    // model_ids pass on to their callers.
    auto keep = std::stable_partition(models_.begin(), models_.end(), [&](const OpenModel& m) { return m.id != id; });
    // Moving the entries out leaves only cheap work under the lock; destroying a large model there
    // would hold up every lookup.
    removed.assign(std::make_move_iterator(keep), std::make_move_iterator(models_.end()));
    models_.erase(keep, models_.end());
  }
  if (removed.empty()) return base::Err(OpError::make(ErrorCode::kNotFound, "no open model with id '" + id + "'"));
  {
    std::lock_guard stamps(stamps_lock_);
    known_files_.erase(id);
    refused_files_.erase(id);
  }
  {
    std::lock_guard named(named_saves_lock_);
    named_saves_.erase(id);
  }
  // Has to come before the handles are let go, because the caches to forget are found through the
  // part's own state.
  if (part) forget_history_caches(*part);
  // Both handles go before the memory is given back at the end. A caller still holding the model
  // keeps it alive beyond this point.
  part.reset();
  removed.clear();
  bool none_open = false;
  std::deque<regen::RegenCacheHandle> unused;  // released after the locks
  {
    // The list stays locked for reading while the caches are swapped out, so no model can be added
    // between the test for an empty list and the swap.
    std::shared_lock lock(models_lock_);
    none_open = models_.empty();
    // With nothing open, no regeneration is offered these caches but that
    // of a file opened again. The last part's cache shares bodies made all
    // through its session, scattered over the arenas: kept, its 40 MB held
    // three times that resident after a long session, and a close gave back
    // a third of what the part had taken.
    if (none_open) {
      std::lock_guard recent(recent_lock_);
      unused.swap(recent_);
    }
  }
  unused.clear();
  // Nothing left open can meet the kernel's stored meshes and bodies again
  // before a model is opened anew.
  if (none_open && kernel_ && releases_kernel_stores_.load()) kernel_->release();
  // A long session frees hundreds of megabytes at once here, spread over
  // the arenas of every worker that regenerated; without a trim they stay
  // with the process.
  base::give_back_freed_memory(base::Freed::kWorkersScratch);
  return {};
}

// The state is read first and its lock released before the recent list is locked, so the two are
// not held together.
void ModelStore::forget_history_caches(const OpenPart& part) {
  std::vector<regen::RegenCacheHandle> held;
  regen::RegenCacheHandle current;
  {
    std::shared_lock lock(part.state_lock());
    const PartState& s = part.state();
    if (s.result) current = s.result->regen_cache;
    const auto add = [&](const ResultHandle& r) {
      // Earlier results can carry the very cache the current one uses, and that one must stay. If
      // undo entries hold A and B and the current result holds B, only A is dropped.
      if (r && r->regen_cache && r->regen_cache != current) held.push_back(r->regen_cache);
    };
    for (const auto& entry : s.undo) add(entry.result);
    for (const auto& entry : s.redo) add(entry.result);
    for (const auto& [number, result] : s.result_history) add(result);
    for (const auto& [number, result] : s.previews) add(result);
  }
  std::lock_guard lock(recent_lock_);
  std::erase_if(recent_, [&](const regen::RegenCacheHandle& c) { return std::ranges::find(held, c) != held.end(); });
}

std::optional<OpenModel> ModelStore::find_model(const std::string& id) const {
  std::shared_lock lock(models_lock_);
  for (const OpenModel& m : models_)
    if (m.id == id) return m;
  return std::nullopt;
}

// The callback must not open, close or look up models through the store: the list's lock is not
// recursive, and add_model called from inside would wait for itself.
void ModelStore::visit_models(const std::function<void(const OpenModel&)>& visit) const {
  std::shared_lock lock(models_lock_);
  for (const OpenModel& m : models_) visit(m);
}

std::vector<std::string> ModelStore::model_ids() const {
  std::shared_lock lock(models_lock_);
  std::vector<std::string> ids;
  for (const OpenModel& m : models_) ids.push_back(m.id);
  return ids;
}

std::vector<regen::RegenCacheHandle> ModelStore::collect_regen_caches() const {
  // The part handles are copied first, so waiting for one part's state lock does not hold up the
  // list of models.
  std::vector<std::shared_ptr<OpenPart>> parts;
  {
    std::shared_lock lock(models_lock_);
    for (const OpenModel& m : models_)
      if (const auto* p = std::get_if<std::shared_ptr<OpenPart>>(&m.model)) parts.push_back(*p);
  }
  std::vector<regen::RegenCacheHandle> caches;
  for (const auto& part : parts) {
    std::shared_lock lock(part->state_lock());
    if (part->state().result && part->state().result->regen_cache) caches.push_back(part->state().result->regen_cache);
  }
  std::lock_guard lock(recent_lock_);
  caches.insert(caches.end(), recent_.begin(), recent_.end());
  // A cache that is both a part's current one and recently used appears twice; nothing here
  // removes duplicates.
  return caches;
}

void ModelStore::touch_recent(const regen::RegenCacheHandle& cache) {
  if (!cache) return;
  std::lock_guard lock(recent_lock_);
  // Taking the cache out before adding it keeps it in the list once. With eight others in the
  // list, adding a ninth drops the one unused longest.
  std::erase(recent_, cache);
  recent_.push_back(cache);
  while (recent_.size() > 8) recent_.pop_front();
}

namespace {

// A part neither changed nor regenerated, with a result. Its edit lock is
// only tried: a change that holds it is running.
bool part_at_rest(const OpenModel& m) {
  const auto* part = std::get_if<std::shared_ptr<OpenPart>>(&m.model);
  if (part == nullptr || (*part)->background_operation()) return false;
  // This runs under the list lock, so waiting for a long edit would block opening and closing; a
  // failed try already answers the question. The lock is let go on return, so the answer holds for
  // that moment only.
  const std::unique_lock idle((*part)->edit_lock(), std::try_to_lock);
  if (!idle.owns_lock()) return false;
  const std::shared_lock lock((*part)->state_lock());
  return (*part)->state().result != nullptr;
}

}  // namespace

void ModelStore::changes_paused() const {
  if (!kernel_ || !releases_kernel_stores_.load()) return;
  // After the first part that is not at rest, the remaining models are no longer examined. With no
  // model open the flag stays true, and the kernel is told then as well.
  bool at_rest = true;
  visit_models([&](const OpenModel& m) { at_rest = at_rest && part_at_rest(m); });
  if (at_rest) kernel_->release_at_rest();
}

void ModelStore::set_change_listener(std::shared_ptr<ChangeListener> listener) {
  std::lock_guard lock(listener_lock_);
  listener_ = std::move(listener);
}

// Returning the handle lets the caller run the listener without this lock, and keeps the listener
// alive if another one is set meanwhile.
std::shared_ptr<ChangeListener> ModelStore::change_listener() const {
  std::lock_guard lock(listener_lock_);
  return listener_;
}

// The cache is locked twice, for the lookup and for the insertion, and is free during the
// measurement. Two threads asking for the same new body at once may therefore both measure it;
// each gets a valid result.
kernel::api::KernelResult<std::shared_ptr<const kernel::api::BodyMeasurement>> ModelStore::measured_body(
    const kernel::api::ShapeHandle& body) const {
  using kernel::api::KernelError;
  using kernel::api::KernelErrorKind;
  {
    std::lock_guard lock(measured_lock_);
    for (const auto& [handle, measurement] : measured_)
      if (handle.same_shape(body)) return measurement;
  }
  const kernel::api::KernelOperations* ops = kernel_->operations();
  if (ops == nullptr)
    return base::Err(KernelError{"kernel '" + std::string(kernel_->name()) + "' does not support parametric modeling",
                                 std::nullopt, KernelErrorKind::MeshOnly});
  std::shared_ptr<const kernel::api::BodyMeasurement> measured;
  try {
    auto m = ops->measurement(body);
    if (!m) return base::Err(std::move(m.error()));
    measured = std::make_shared<const kernel::api::BodyMeasurement>(std::move(m.value()));
  } catch (const kernel::Cancelled&) {
    // A cancel has to reach whoever started the operation, so it passes through and is not turned
    // into a crash by the catch-all below.
    throw;
  } catch (...) {
    return base::Err(KernelError{"kernel crashed while measuring: " + check::panic_message(std::current_exception()),
                                 std::nullopt, KernelErrorKind::Crashed});
  }
  std::lock_guard lock(measured_lock_);
  // The entry keeps the body's handle next to its measurement. With a limit of eight, a ninth body
  // pushes out the one measured first, even if that was asked for again since.
  measured_.emplace_back(body, measured);
  while (measured_.size() > kMeasuredBodyLimit) measured_.pop_front();
  return measured;
}

std::optional<FileStamp> file_stamp_now(const std::filesystem::path& path) {
  struct stat st {};
  // Every failure of stat gives none, a folder that may not be searched as much as a missing file,
  // so callers cannot tell the two apart.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

namespace {

// The key a path's records are kept under: the path made absolute, "."
// and ".." taken away by its text, links not followed.
std::string path_key(const std::filesystem::path& path) {
  // From the working folder /work, the path a/../plate.step gets the key /work/plate.step, whether
  // or not a exists. If the working folder cannot be determined, the path is normalised as given.
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) absolute = path;
  return absolute.lexically_normal().native();
}

}  // namespace

std::string path_reached(const std::filesystem::path& path) {
  std::error_code error;
  // The part of the path that exists is resolved and the rest appended by text: with /tmp/link
  // leading to /data, a missing /tmp/link/new.step gives /data/new.step. An error, such as a loop
  // of links, falls back to the textual key.
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return path_key(path);
  return resolved.native();
}

std::string file_stamp_text(const FileStamp& stamp) {
  // Five numbers of at most 20 characters, four separators and the closing zero come to 105, so
  // the text always fits.
  char text[128];
  std::snprintf(text, sizeof text, "%llu:%llu:%lld:%lld.%09lld",
                static_cast<unsigned long long>(stamp.device),
                static_cast<unsigned long long>(stamp.inode), static_cast<long long>(stamp.size),
                static_cast<long long>(stamp.modified_s),
                static_cast<long long>(stamp.modified_ns));
  return text;
}

std::optional<FileStamp> parse_file_stamp(std::string_view text) {
  FileStamp stamp;
  const char* at = text.data();
  const char* end = text.data() + text.size();
  // Reads one number at the current position and steps over the separator that must follow; a zero
  // character as separator asks for the end of the text. Empty fields and numbers too large for
  // their type fail.
  const auto number = [&](auto& into, char after) {
    const auto [next, error] = std::from_chars(at, end, into);
    if (error != std::errc() || next == at) return false;
    at = next;
    if (after == '\0') return at == end;
    if (at == end || *at != after) return false;
    ++at;
    return true;
  };
  // The digits after the dot are a plain count of nanoseconds, not a decimal fraction: 1:2:3:4.5
  // means 4 seconds and 5 nanoseconds, which file_stamp_text writes back as 4.000000005.
  if (!number(stamp.device, ':') || !number(stamp.inode, ':') || !number(stamp.size, ':') ||
      !number(stamp.modified_s, '.') || !number(stamp.modified_ns, '\0'))
    return std::nullopt;
  // Negative seconds are accepted, as a file may be dated before 1970; a negative size or a
  // nanosecond count of a whole second or more cannot come from a real stamp.
  if (stamp.size < 0 || stamp.modified_ns < 0 || stamp.modified_ns >= 1'000'000'000)
    return std::nullopt;
  return stamp;
}

std::string file_content_key(std::span<const std::uint8_t> bytes) {
  return "sha256-" + base::codec::to_lower_hex(base::codec::sha256(bytes));
}

std::string file_content_key(std::string_view bytes) {
  return "sha256-" + base::codec::to_lower_hex(base::codec::sha256(bytes));
}

std::optional<std::string> file_content_key_now(const std::filesystem::path& path) {
  // Only a regular file has a content key: a directory or a FIFO under the
  // name is left (its stamp alone compares), not read. Hashed as it is
  // read, so a file at the read cap costs a buffer, not its size.
  const auto digest = hash_file_capped(path);
  if (!digest) return std::nullopt;
  // Must have the same form as file_content_key gives, because file_is_known compares the two as
  // text.
  return "sha256-" + base::codec::to_lower_hex(digest.value());
}

// Goes from cheap to costly: equal stamps settle it at once, and the bytes are hashed only when
// device and place still agree. After a touch only the time differs, so the hash decides and the
// file still counts as known.
bool file_is_known(const std::filesystem::path& path, const KnownFile& known) {
  const std::optional<FileStamp> now = file_stamp_now(path);
  if (!now) return false;
  if (*now == known.stamp) return true;
  // Another file system under the path, or a link that leads elsewhere
  // now: another file, even one holding the same bytes. (A stamp of device
  // 0 is one a record could not give.)
  if (known.stamp.device != 0 && now->device != known.stamp.device) return false;
  if (!known.reached.empty() && path_reached(path) != known.reached) return false;
  // Without a recorded key a new stamp cannot be explained away, so the file counts as another
  // one.
  if (known.content_key.empty()) return false;
  // Read between two stamps that agree, so the bytes are those of the file
  // stamped; a file changing meanwhile counts as changed.
  const std::optional<std::string> key = file_content_key_now(path);
  return key && *key == known.content_key && file_stamp_now(path) == now;
}

std::shared_ptr<std::mutex> ModelStore::named_save_lock(const std::string& id) const {
  std::lock_guard lock(named_saves_lock_);
  // The lookup creates an empty slot for a new id, filled on the next line. Callers share the
  // mutex by handle, so one still held survives close_model erasing the slot.
  std::shared_ptr<std::mutex>& held = named_saves_[id];
  if (!held) held = std::make_shared<std::mutex>();
  return held;
}

void ModelStore::set_known_file(const std::string& id, const std::filesystem::path& path,
                                std::optional<KnownFile> known) {
  // The key and the place reached are worked out before locking, since both may go to the file
  // system.
  const std::string key = path_key(path);
  if (known && known->reached.empty()) known->reached = path_reached(path);
  std::lock_guard lock(stamps_lock_);
  if (known) {
    known_files_[id].insert_or_assign(key, std::move(*known));
    return;
  }
  const auto found = known_files_.find(id);
  if (found == known_files_.end()) return;
  found->second.erase(key);
  // Dropping the model's emptied map as well leaves no trace of a model whose last path was
  // forgotten.
  if (found->second.empty()) known_files_.erase(found);
}

std::optional<KnownFile> ModelStore::known_file(const std::string& id,
                                                const std::filesystem::path& path) const {
  return known_entry(id, path).second;
}

// Searches in three steps: the path's own key, then an entry that led to the same place, then one
// with the same device and inode. The key returned is that of the entry found, so
// file_changed_since can update the right record.
std::pair<std::string, std::optional<KnownFile>> ModelStore::known_entry(
    const std::string& id, const std::filesystem::path& path) const {
  const std::string key = path_key(path);
  std::map<std::string, KnownFile> known;
  {
    std::lock_guard lock(stamps_lock_);
    const auto found = known_files_.find(id);
    if (found == known_files_.end()) return {key, std::nullopt};
    if (const auto file = found->second.find(key); file != found->second.end()) return *file;
    // A copy of the model's entries is searched from here on, so the file system calls below run
    // without the lock.
    known = found->second;
  }
  // A path the model never named: the entry of the place it leads to, else
  // of the file it reaches, while that entry's own path still reaches it
  // (an inode freed by a replaced file and given to a new one is no alias).
  const std::string reached = path_reached(path);
  for (const auto& [named, file] : known) {
    if (file.reached == reached) return {named, file};
  }
  const std::optional<FileStamp> now = file_stamp_now(path);
  if (!now) return {key, std::nullopt};
  for (const auto& [named, file] : known) {
    // Size and time are left out, so a file written in place is still found and its change can be
    // noticed. A hard link under a second name is matched here, since its resolved path differs.
    if (file.stamp.device != now->device || file.stamp.inode != now->inode) continue;
    const std::optional<FileStamp> there = file_stamp_now(named);
    if (there && there->device == now->device && there->inode == now->inode) return {named, file};
  }
  return {key, std::nullopt};
}

bool ModelStore::file_changed_since(const std::string& id,
                                    const std::filesystem::path& path) const {
  // The key may belong to another path than the one asked about, when that path is an alias of a
  // recorded file.
  const auto [key, known] = known_entry(id, path);
  if (!known) return false;
  const std::optional<FileStamp> now = file_stamp_now(path);
  if (!now) return true;
  if (*now == known->stamp) return false;
  if (!file_is_known(path, *known)) return true;
  // The same bytes under a new stamp: the next look compares stamps again.
  const std::optional<FileStamp> still = file_stamp_now(path);
  if (still) {
    // The comparison ran without the lock, so the record is looked up again and changed only if it
    // still equals the one compared; a save that recorded something newer meanwhile keeps its
    // entry.
    std::lock_guard lock(stamps_lock_);
    const auto found = known_files_.find(id);
    if (found != known_files_.end()) {
      const auto file = found->second.find(key);
      if (file != found->second.end() && file->second == *known) file->second.stamp = *still;
    }
  }
  return false;
}

// A model has one refusal at a time: a new one replaces the last whatever its path, and passing
// none clears it without looking at the path.
void ModelStore::set_refused_file(const std::string& id, const std::filesystem::path& path,
                                  std::optional<KnownFile> refused) {
  const std::string key = path_key(path);
  if (refused && refused->reached.empty()) refused->reached = path_reached(path);
  std::lock_guard lock(stamps_lock_);
  if (refused) {
    refused_files_.insert_or_assign(id, std::pair(key, std::move(*refused)));
  } else {
    refused_files_.erase(id);
  }
}

std::optional<KnownFile> ModelStore::refused_file(const std::string& id,
                                                  const std::filesystem::path& path) const {
  const std::string key = path_key(path);
  std::lock_guard lock(stamps_lock_);
  const auto found = refused_files_.find(id);
  // The path must match by its own key; unlike known_file, no search for aliases follows, so an
  // answer given for one name does not cover another name of the same file.
  if (found == refused_files_.end() || found->second.first != key) return std::nullopt;
  return found->second.second;
}

}  // namespace vantorel::core::document
