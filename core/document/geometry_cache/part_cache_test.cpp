/*
 * Regenerates small parts, writes each result into a cache blob, reads it back and compares the
 * two. The usual path is document text, regenerate_part, part_geometry_cache_key,
 * write_geometry_cache and read_geometry_cache; the key handed to the writer must come from the
 * document the reader is given, or the read is refused. Failures are provoked by kernels that
 * forward to one shared real kernel and override a few calls. Further tests go below the two
 * public functions: one opens the blob's blocks and restores a body from them, another inflates
 * the payload with python3 and walks its bytes.
 */
#include "core/document/geometry_cache/part_cache.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "base/json/json.hpp"
#include "core/operation/scoped_thread.hpp"
#include "core/regen/driver/regenerate_part.hpp"
#include "core/regen/values/regen_report.hpp"
#include "kernel/adapter/kernel_object.hpp"
#include "kernel/api/forwarding_operations.hpp"
#include "kernel/api/kdm_buffer.hpp"

namespace vantorel::core::document {
namespace {

namespace api = kernel::api;

// Built on first use and kept until the process ends, so the reference stays valid for the
// forwarding kernels constructed from it.
const api::KernelOperations& real() {
  static const auto kernel = kernel::adapter::make_kernel();
  return *kernel->operations();
}

// `features` is the inside of the JSON array: objects joined by commas, with no comma at either
// end.
part::PartDocument document(const std::string& features) {
  const std::string text = R"({"schema":"vantorel.part/1","name":"p","features":[)" + features + "]}";
  return part::read_part_document(base::json::parse(text).value()).value();
}

// One body: a 20 by 10 rectangle extruded by 5, its upright edges rounded with radius 2. The text
// ends without a comma, so a test can append a further feature that starts with one.
const std::string kBlock =
    R"({"id":"s1","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":20,"height":10}]},)"
    R"({"id":"e1","type":"extrude","sketch":"s1","distance":5},)"
    R"({"id":"f1","type":"fillet","edges":{"parallel":"Z"},"radius":2})";

// The same empty set goes to the key, the regeneration and the reader; the key covers linked
// files, so a different set in one place could make a fresh cache look stale.
const regen::PartFiles kNoFiles;

TEST(PartGeometryCache, WrittenAndRestored) {
  const part::PartDocument doc = document(kBlock);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  ASSERT_EQ(fresh.bodies.size(), 1u);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  const auto blob = write_geometry_cache(real(), key, fresh);
  ASSERT_TRUE(blob.has_value()) << blob.error();
  const auto read = read_geometry_cache(real(), api::kKernelName, doc, kNoFiles, blob.value());
  ASSERT_TRUE(read.has_value()) << read.error();
  const regen::RegenResult& r = read.value();
  ASSERT_EQ(r.bodies.size(), 1u);
  EXPECT_EQ(r.bodies[0].id, "b0");
  EXPECT_EQ(r.bodies[0].name, "Body 1");
  // Compared without a tolerance: the measures must survive the cache exactly, so rounding them
  // when writing would fail here.
  EXPECT_EQ(r.bodies[0].volume, fresh.bodies[0].volume);
  EXPECT_EQ(r.bodies[0].face_count, fresh.bodies[0].face_count);
  EXPECT_EQ(r.bodies[0].bbox_max, fresh.bodies[0].bbox_max);
  EXPECT_TRUE(r.bodies[0].exact);
  // Tessellated anew: the count is the new mesh's.
  EXPECT_EQ(r.bodies[0].triangle_count, api::decode_kdm_buffer(*r.bodies[0].mesh).value().indices.size() / 3);
  // One report each for s1, e1 and f1. The assert also guards the indexing in the loop.
  ASSERT_EQ(r.features.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r.features[i].ms, 0.0);
    EXPECT_EQ(r.features[i].status, fresh.features[i].status);
    EXPECT_EQ(r.features[i].message, fresh.features[i].message);
  }
  EXPECT_EQ(r.sketches, fresh.sketches);
  // The restored result holds a cache object with nothing in it, not a null pointer; this line
  // dereferences it.
  EXPECT_TRUE(r.regen_cache->snapshots.empty());
  // The restored solid is usable: it writes the same cache again.
  const auto again = write_geometry_cache(real(), key, r);
  ASSERT_TRUE(again.has_value());

  // Any edit of the document makes the cache stale.
  part::PartDocument renamed = doc;
  // A new name changes no geometry and still makes the cache stale. The reader takes no key
  // argument: it works the key out from the document it gets and holds it against the blob's.
  renamed.name = "q";
  EXPECT_EQ(read_geometry_cache(real(), api::kKernelName, renamed, kNoFiles, blob.value()).error(),
            "the geometry cache is for another version of this part");
}

// Each flag spoils one call and is looked at when that call runs, so a test sets it after
// construction. With all three false this behaves as the real kernel.
struct Broken : api::ForwardingOperations {
  Broken() : api::ForwardingOperations(real()) {}
  bool throw_on_serialize = false;
  bool fail_deserialize = false;
  bool mesh_only = false;
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& b) const override {
    // Throws where the interface expects an error value, which drives the writer into its
    // "crashed: <text>" answer instead of the ordinary "body <id>: <text>" one.
    if (throw_on_serialize) throw std::runtime_error("writer broke");
    return inner_.serialize_body(b);
  }
  api::KernelResult<api::ShapeHandle> deserialize_body(std::string_view t) const override {
    if (fail_deserialize) return base::Err(api::KernelError::invalid("body text damaged"));
    return inner_.deserialize_body(t);
  }
  std::optional<std::string> mesh_only_reason(const api::ShapeHandle& b) const override {
    if (mesh_only) return std::string("open shell");
    return inner_.mesh_only_reason(b);
  }
};

// A shell that leaves faces fitted as B-splines: the real shell, its fit
// stated as the kernel would for such faces.
struct FittingShell : api::ForwardingOperations {
  using ForwardingOperations::ForwardingOperations;
  // Put in place of the deviation the real shell reports; 0 stands for a shell whose faces are all
  // exact.
  double fit = 0.0;
  api::KernelResult<api::ShellOutcome> shell_with_fit(const api::ShapeHandle& body,
                                                      double thickness,
                                                      api::FaceIds open_faces) const override {
    // The shell is really computed and only its stated deviation is replaced. A failed outcome has
    // no value to change, so its error passes through untouched.
    auto outcome = ForwardingOperations::shell_with_fit(body, thickness, open_faces);
    if (outcome) outcome.value().fit_deviation = fit;
    return outcome;
  }
};

// Exact says the body is no mesh; where a fitted face remains, the body's
// record says so with the bound the shell's note states, before and after
// the part file's cache, and an exact shell's record does not.
TEST(PartGeometryCache, AFittedFaceStaysOnTheBodysRecord) {
  const part::PartDocument doc = document(
      kBlock + R"(,{"id":"sh1","type":"shell","thickness":1,"openFaces":{"plane":"max_z"}})");
  // `recorded` is `fit` rounded up to two significant digits, so the stated bound is never below
  // the deviation: 1.93e-5 becomes 2.0e-5, and 8.01e-4 becomes 8.1e-4 where rounding to nearest
  // would give 8.0e-4. 2.2e-6 already has two digits and stays. A fit of 0 leaves no record at
  // all.
  struct Case {
    double fit;
    std::optional<double> recorded;
  };
  for (const Case c : {Case{0.0, std::nullopt}, Case{1.93e-5, 2.0e-5}, Case{2.2e-6, 2.2e-6},
                       Case{8.01e-4, 8.1e-4}}) {
    SCOPED_TRACE(c.fit);
    FittingShell kernel(real());
    kernel.fit = c.fit;
    const regen::RegenResult fresh = regen::regenerate_part(kernel, doc, {}, kNoFiles);
    ASSERT_EQ(fresh.bodies.size(), 1u);
    // The shell is the last feature. Were it to fail, the body could lack a fit for the wrong
    // reason and the 0 case would still pass, so its status is settled first.
    ASSERT_EQ(fresh.features.back().status, regen::FeatureStatus::kOk)
        << fresh.features.back().message.value_or("");
    EXPECT_TRUE(fresh.bodies[0].exact);
    ASSERT_EQ(fresh.bodies[0].fit.has_value(), c.recorded.has_value());
    if (c.recorded) {
      // Rounding to decimal digits need not land on the very double the literal gives. The
      // tolerance is far below the last digit kept, which is 1e-7 for 2.2e-6.
      EXPECT_NEAR(*fresh.bodies[0].fit, *c.recorded, 1e-12);
    }
    const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
    const auto blob = write_geometry_cache(kernel, key, fresh);
    ASSERT_TRUE(blob.has_value()) << blob.error();
    const auto read = read_geometry_cache(kernel, api::kKernelName, doc, kNoFiles, blob.value());
    ASSERT_TRUE(read.has_value()) << read.error();
    // Compares the optionals themselves: both empty, or the same double with no tolerance.
    EXPECT_EQ(read.value().bodies.at(0).fit, fresh.bodies[0].fit);
    const base::json::Value record =
        operation::to_json_value(regen::part_body_report("m1", 1, read.value().bodies[0], nullptr));
    // For an exact shell the field must be missing from the record, not present as 0 or null; find
    // gives a null pointer then.
    const base::json::Value* fit = record.find("fit");
    ASSERT_EQ(fit != nullptr, c.recorded.has_value());
    if (fit) {
      EXPECT_NEAR(fit->as_number().as_f64(), *c.recorded, 1e-12);
    }
    EXPECT_TRUE(record.find("exact")->as_bool());
  }
}

TEST(PartGeometryCache, WriterAndReaderRefusals) {
  const part::PartDocument doc = document(kBlock);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  {
    Broken kernel;
    // Set before regenerating, so the regeneration and the writer both meet a kernel that calls
    // its bodies mesh-only.
    kernel.mesh_only = true;
    const regen::RegenResult mesh_only = regen::regenerate_part(kernel, doc, {}, kNoFiles);
    EXPECT_EQ(write_geometry_cache(kernel, key, mesh_only).error(), "body b0 is mesh-only");
  }
  // Made by the real kernel, so in the two blocks that follow the broken call is met by the writer
  // or the reader alone.
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  {
    Broken kernel;
    kernel.throw_on_serialize = true;
    EXPECT_EQ(write_geometry_cache(kernel, key, fresh).error(), "crashed: writer broke");
  }
  const auto blob = write_geometry_cache(real(), key, fresh).value();
  {
    Broken kernel;
    kernel.fail_deserialize = true;
    // The kernel's own words reach the caller behind the id of the body they concern.
    EXPECT_EQ(read_geometry_cache(kernel, api::kKernelName, doc, kNoFiles, blob).error(), "body b0: body text damaged");
  }
}

// The writer leaves the mesh block empty, so a block that does hold a mesh is put together by hand
// here and given straight to restore_cached_body.
TEST(PartGeometryCache, StoredMeshBlocks) {
  const part::PartDocument doc = document(kBlock);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  const auto blob = write_geometry_cache(real(), key, fresh).value();
  std::vector<std::string> ids = {"s1", "e1", "f1"};
  auto opened = open_geometry_cache(blob, key, ids).value();
  const std::string text(opened.blocks[0].body_text.begin(), opened.blocks[0].body_text.end());

  // A stored mesh is used as it is, with the record's count, except that
  // what its header claims of the body is not believed.
  const std::vector<std::uint8_t>& mesh = *fresh.bodies[0].mesh;
  // The fresh mesh must carry the flag to begin with; otherwise the comparison with the cleared
  // copy would hold even if restoring kept the flags.
  ASSERT_EQ(api::kdm_flags(mesh), api::kKdmClosedOutward);
  CachedBodyBlocks stored{opened.blocks[0].body_text, mesh};
  const RestoredBody good = restore_cached_body(real(), stored);
  ASSERT_FALSE(good.failure.has_value());
  // The expected bytes are the stored ones with the flags cleared, so the comparison also shows
  // that restoring changes nothing else in the mesh.
  std::vector<std::uint8_t> unclaimed = mesh;
  api::clear_kdm_flags(unclaimed);
  EXPECT_EQ(*good.mesh, unclaimed);
  EXPECT_FALSE(good.triangle_count.has_value());
  // A damaged one fails the body.
  std::vector<std::uint8_t> damaged(mesh.begin(), mesh.end() - 4);
  // Four bytes are cut from the end while the header still describes the whole mesh. The sound
  // body text does not rescue the body: there is no fallback to tessellating it anew.
  const RestoredBody bad = restore_cached_body(real(), {opened.blocks[0].body_text, damaged});
  ASSERT_TRUE(bad.failure.has_value());
  EXPECT_EQ(bad.failure->rfind("KDM size mismatch", 0), 0u) << *bad.failure;
}



// n blocks side by side, each its own body.
part::PartDocument separate_blocks(int n) {
  // Block i is centred at x = 10 i and is 1 + i high: i = 2 covers x from 18 to 22 and is 3 high.
  // The gaps and the "new" operation keep the bodies apart, and the differing heights make two
  // swapped bodies show up in a comparison.
  std::string features;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    if (i > 0) features += ",";
    features += R"({"id":"s)" + k +
                R"(","type":"sketch","plane":{"base":"XY"},"profiles":[{"kind":"rect","width":4,"height":3,"center":[)" +
                std::to_string(10 * i) + R"(,0]}]},{"id":"e)" + k + R"(","type":"extrude","sketch":"s)" + k +
                R"(","distance":)" + std::to_string(1 + i) + R"(,"operation":"new"})";
  }
  return document(features);
}

// Serialization that fails for chosen shapes.
struct FailingSome : api::ForwardingOperations {
  FailingSome() : api::ForwardingOperations(real()) {}
  // Identities of the shapes to refuse. They must be taken from the bodies of the very result
  // being written, because the match is by pointer and not by geometry.
  std::vector<const void*> failing;
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& b) const override {
    for (const void* f : failing)
      if (f == b.identity()) return base::Err(api::KernelError::invalid("cannot write this one"));
    return inner_.serialize_body(b);
  }
};

// The blob's payload inflated by an independent reader (python3's zlib, raw
// stream).
std::string inflated_by_python(const GeometryCacheBlob& blob) {
  char pattern[] = "/tmp/vantorel-cache-XXXXXX";
  // mkstemp writes the chosen name over the X's, so `pattern` has to be a writable array and holds
  // the real path from here on.
  const int fd = ::mkstemp(pattern);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(::write(fd, blob.data->data(), blob.data->size()), static_cast<ssize_t>(blob.data->size()));
  ::close(fd);
  // The negative window size tells zlib to expect neither header nor checksum; 15 is the largest
  // window, so data packed with a smaller one is read too.
  const std::string command = std::string("python3 -c \"import sys, zlib; sys.stdout.buffer.write(zlib.decompress("
                                          "open(sys.argv[1], 'rb').read(), -15))\" ") +
                              pattern;
  std::string out;
  // If the command cannot run, the result is an empty string, which the caller must check for
  // before reading offsets in it.
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    // Appended with its length, since the payload is binary and may hold zero bytes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  ::unlink(pattern);
  return out;
}

// Reads eight bytes, lowest first, by starting at the highest: 05 01 followed by six zeros gives
// 0x0105, or 261. The cast keeps bytes from 0x80 up from turning negative. The caller must keep at
// + 8 within the string.
std::uint64_t u64_at(const std::string& s, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
  return v;
}


TEST(PartGeometryCache, BodiesInBodyOrderWhateverTheWorkers) {
  const part::PartDocument doc = separate_blocks(6);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  ASSERT_EQ(fresh.bodies.size(), 6u);
  const std::string key = part_geometry_cache_key(api::kKernelName, doc, kNoFiles);
  const auto parallel = write_geometry_cache(real(), key, fresh);
  ASSERT_TRUE(parallel) << parallel.error();
  // Declared outside the block so that the blob outlives the grant, which gives the workers back
  // at the closing brace.
  std::optional<GeometryCacheBlob> serial;
  {
    // The whole worker budget held: the caller serializes alone.
    const operation::WorkerGrant held(operation::scoped_worker_limit());
    auto alone = write_geometry_cache(real(), key, fresh);
    ASSERT_TRUE(alone);
    serial = alone.value();
  }
  EXPECT_EQ(parallel.value().key, key);
  const std::string payload = inflated_by_python(parallel.value());
  ASSERT_FALSE(payload.empty());
  // Compared after inflating, so the content and its order are fixed here, not the compressed
  // form.
  EXPECT_EQ(payload, inflated_by_python(*serial));

  // Magic, header length, header, then per body its text and an empty block.
  ASSERT_GT(payload.size(), 16u);
  EXPECT_EQ(payload.substr(0, 8), "VTPTGC01");
  const std::uint64_t header_length = u64_at(payload, 8);
  const std::string header = payload.substr(16, header_length);
  EXPECT_TRUE(header.starts_with(R"({"format":3,"key":")" + key + "\"")) << header.substr(0, 80);
  // With a header of 100 bytes the first body's length would stand at 116. A body whose text has
  // 500 bytes then moves `at` by 8 + 500 + 8 = 516.
  std::size_t at = 16 + header_length;
  for (const operation::DisplayBody& body : fresh.bodies) {
    const std::uint64_t length = u64_at(payload, at);
    // Texts are expected in the order of fresh.bodies, whichever worker finished first.
    EXPECT_EQ(payload.substr(at + 8, length), real().serialize_body(body.solid).value()) << body.id;
    at += 8 + length;
    EXPECT_EQ(u64_at(payload, at), 0u) << body.id;
    at += 8;
  }
  // Nothing may follow the last body.
  EXPECT_EQ(at, payload.size());
}

// Bodies 3 and 1 both fail, and 3 is listed first. The error must still name body 1, so the writer
// cannot simply report the failure that happens to arrive first.
TEST(PartGeometryCache, TheFirstFailingBodyInBodyOrderIsNamed) {
  const part::PartDocument doc = separate_blocks(5);
  const regen::RegenResult fresh = regen::regenerate_part(real(), doc, {}, kNoFiles);
  ASSERT_EQ(fresh.bodies.size(), 5u);
  FailingSome kernel;
  kernel.failing = {fresh.bodies[3].solid.identity(), fresh.bodies[1].solid.identity()};
  // No reader follows, so the key need not belong to the document.
  const auto blob = write_geometry_cache(kernel, "k", fresh);
  ASSERT_FALSE(blob);
  EXPECT_EQ(blob.error(), "body " + fresh.bodies[1].id + ": cannot write this one");
}

}  // namespace
}  // namespace vantorel::core::document
