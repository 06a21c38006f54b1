#include "core/document/saving/save_part.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "base/codec/sha256.hpp"
#include "core/document/files/part_file.hpp"
#include "core/document/opening/open_by_extension.hpp"
#include "core/document/recovery/recovery_test_support.hpp"
#include "core/document/store/part_edits.hpp"
#include "core/document/store/store_test_support.hpp"

namespace vantorel::core::document {
namespace {

namespace fs = std::filesystem;
namespace api = kernel::api;
using operation::ErrorCode;
using testing::read_file;
using testing::TempFolder;

// The real kernel, with body serialization counted, failable and parkable.
struct CountingOps : api::ForwardingOperations {
  explicit CountingOps(const api::KernelOperations& inner) : api::ForwardingOperations(inner) {}
  mutable std::atomic<int> serialized{0};
  std::atomic<int> mode{0};  // 0 as is, 1 fails, 2 crashes, 3 parks until released
  mutable std::atomic<bool> parked{false};
  std::atomic<bool> release{false};
  api::KernelResult<std::string> serialize_body(const api::ShapeHandle& body) const override {
    ++serialized;
    switch (mode.load()) {
      case 1:
        return base::Err(api::KernelError::invalid("no body text"));
      case 2:
        throw base::KernelPanic("serializer stopped");
      case 3:
        parked = true;
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        break;
      default:
        break;
    }
    return inner_.serialize_body(body);
  }
};
struct CountingKernel : api::Kernel {
  CountingKernel() : ops(*testing::real_kernel()->operations()) {}
  CountingOps ops;
  std::string_view name() const override { return testing::real_kernel()->name(); }
  api::KernelResult<api::ModelImport> import_model_file(std::span<const std::uint8_t> b,
                                                        double t) const override {
    return testing::real_kernel()->import_model_file(b, t);
  }
  const api::KernelOperations* operations() const override { return &ops; }
};

struct Fixture {
  TempFolder temp;
  std::shared_ptr<CountingKernel> kernel = std::make_shared<CountingKernel>();
  std::shared_ptr<ModelStore> store = std::make_shared<ModelStore>(kernel);
  std::string part = testing::open_small_part(*store);

  std::string at(const char* name) const { return (temp.path() / name).string(); }
  PartState state() const {
    auto p = testing::part_of(*store, part);
    std::shared_lock lock(p->state_lock());
    return p->state();
  }
  void edit() {
    ASSERT_TRUE(apply_part_operations(
        *store, part, testing::ops_from(R"([{"op":"rename_part","name":"q"}])"), false, true));
  }
};

TEST(SavePartTest, APartIsWrittenWithItsCacheEncodedOncePerDocument) {
  Fixture f;
  fs::create_directories(f.temp.path() / "parts");
  auto saved = save_part(*f.store, f.part, f.at("parts/bracket"));
  ASSERT_TRUE(saved) << saved.error().message;
  const fs::path file = f.temp.path() / "parts/bracket.vtpt";
  const std::string text = read_file(file);
  EXPECT_EQ(saved.value().path, file.string());
  EXPECT_EQ(saved.value().revision, std::optional<std::uint64_t>(1));
  EXPECT_EQ(saved.value().bytes, std::optional<std::uint64_t>(text.size()));
  EXPECT_EQ(saved.value().sha256, base::codec::sha256_hex(text));
  EXPECT_EQ(f.kernel->ops.serialized.load(), 1);
  const PartState s = f.state();
  EXPECT_EQ(s.path, std::optional(file));
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  ASSERT_TRUE(s.cache_blob);
  const auto parsed =
      parse_part_file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
          .value();
  ASSERT_TRUE(parsed.geometry_cache);
  EXPECT_EQ(parsed.geometry_cache->key, s.cache_blob->key);

  // Unchanged: the held cache is reused; an edit encodes again.
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("parts/bracket.VTPT")));
  EXPECT_EQ(f.kernel->ops.serialized.load(), 1);
  EXPECT_TRUE(fs::exists(f.temp.path() / "parts/bracket.VTPT"));
  f.edit();
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("parts/bracket.vtpt")));
  EXPECT_EQ(f.kernel->ops.serialized.load(), 2);
  EXPECT_EQ(f.state().saved_revision, std::optional<std::uint64_t>(2));

  // The saved file opens from its cache: the reader took the blob.
  ModelStore other(testing::real_kernel());
  auto reopened = open_file(other, file, 0.05);
  ASSERT_TRUE(reopened) << reopened.error().message;
  EXPECT_EQ(reopened.value().name, "q");
  auto part = other.find_part(reopened.value().model_id).value();
  {
    std::shared_lock lock(part->state_lock());
    EXPECT_TRUE(part->state().cache_blob);
  }
  // With the store's cache switch off the same file regenerates instead.
  ModelStore regenerating(testing::real_kernel());
  regenerating.set_use_geometry_cache(false);
  auto fresh = open_file(regenerating, file, 0.05);
  ASSERT_TRUE(fresh) << fresh.error().message;
  auto regenerated = regenerating.find_part(fresh.value().model_id).value();
  std::shared_lock lock(regenerated->state_lock());
  EXPECT_FALSE(regenerated->state().cache_blob);
  EXPECT_FALSE(regenerated->background_operation());
}

TEST(SavePartTest, AnEncodingThatFailsCostsTheCacheNotTheSave) {
  struct Row {
    int mode;
    std::string log;
  };
  const Row rows[] = {
      {1, std::string(kSavedWithoutCache) + "body b0: no body text\n"},
      {2, std::string(kSavedWithoutCache) + "crashed: serializer stopped\n"},
  };
  for (const Row& row : rows) {
    Fixture f;
    f.kernel->ops.mode = row.mode;
    ::testing::internal::CaptureStderr();
    auto saved = save_part(*f.store, f.part, f.at("p.vtpt"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(log, row.log);
    const std::string text = read_file(f.temp.path() / "p.vtpt");
    EXPECT_FALSE(
        parse_part_file(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()))
            .value()
            .geometry_cache);
    EXPECT_FALSE(f.state().cache_blob);
    EXPECT_EQ(f.state().saved_revision, std::optional<std::uint64_t>(1));
  }
}

TEST(SavePartTest, AnEditDuringTheSaveLeavesThePartDirtyWithItsOldCache) {
  Fixture f;
  f.kernel->ops.mode = 3;
  base::Result<SavedFile, operation::OpError> saved = base::Err(operation::OpError{});
  std::thread saver([&] { saved = save_part(*f.store, f.part, f.at("p.vtpt")); });
  while (!f.kernel->ops.parked.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  f.edit();
  f.kernel->ops.release = true;
  saver.join();
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(saved.value().revision, std::optional<std::uint64_t>(1));
  const PartState s = f.state();
  EXPECT_EQ(s.revision, 2u);
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  EXPECT_FALSE(s.cache_blob);  // opened without one, and the new one is for revision 1
  EXPECT_NE(read_file(f.temp.path() / "p.vtpt").find("\"name\": \"p\""), std::string::npos);
}

TEST(SavePartTest, AFailedWriteKeepsTheOldFileAndTheModel) {
  Fixture f;
  ASSERT_TRUE(save_part(*f.store, f.part, f.at("p.vtpt")));
  const std::string before = read_file(f.temp.path() / "p.vtpt");
  f.edit();
  fs::create_directories(f.temp.path() / "busy.vtpt" / "inside");
  auto blocked = save_part(*f.store, f.part, f.at("busy"));
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, ErrorCode::kIo);
  EXPECT_EQ(blocked.error().message.rfind("cannot write " + f.at("busy.vtpt") + ": ", 0), 0u)
      << blocked.error().message;
  const PartState s = f.state();
  EXPECT_EQ(s.path, std::optional(f.temp.path() / "p.vtpt"));
  EXPECT_EQ(s.saved_revision, std::optional<std::uint64_t>(1));
  EXPECT_EQ(read_file(f.temp.path() / "p.vtpt"), before);
}

TEST(SavePartTest, ANumberThatCannotBeReadBackIsRefusedBeforeAnythingIsWritten) {
  Fixture f;
  {
    auto p = testing::part_of(*f.store, f.part);
    std::unique_lock lock(p->state_lock());
    part::Parameter bad;
    bad.name = "w";
    bad.value = part::Expr(1.0);
    bad.min = std::numeric_limits<double>::quiet_NaN();
    p->state().document.parameters.push_back(bad);
  }
  auto saved = save_part(*f.store, f.part, f.at("p.vtpt"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(
      saved.error().message,
      "cannot save: parameters[0].min is not a finite number; give it a value and save again");
  EXPECT_FALSE(fs::exists(f.temp.path() / "p.vtpt"));
  EXPECT_FALSE(f.state().saved_revision);
}

TEST(SavePartTest, LookupsComeBeforePathsAndEveryKindNeedsAPath) {
  Fixture f;
  auto assembly = std::make_shared<OpenAssembly>();
  assembly->id = "m9";
  f.store->add_model({"m9", assembly});
  auto drawing = std::make_shared<OpenDrawing>();
  drawing->id = "m10";
  f.store->add_model({"m10", drawing});
  auto import = std::make_shared<OpenImport>();
  import->id = "m11";
  f.store->add_model({"m11", import});
  struct Row {
    const char* id;
    std::optional<std::string> path;
    ErrorCode code;
    const char* message;
  };
  const Row rows[] = {
      {"m1", std::nullopt, ErrorCode::kBadRequest, "save_part needs a path"},
      {"m1", std::string(), ErrorCode::kBadRequest, "save_part needs a path"},
      {"m9", std::string(), ErrorCode::kBadRequest, "save needs a path"},
      {"m10", std::nullopt, ErrorCode::kBadRequest, "saving needs a path"},
      {"m11", std::nullopt, ErrorCode::kBadRequest,
       "model 'm11' is an imported file, not an editable part"},
      {"m99", std::nullopt, ErrorCode::kNotFound, "no open model with id 'm99'"},
  };
  for (const Row& row : rows) {
    auto saved = save_part(*f.store, row.id, row.path);
    ASSERT_FALSE(saved) << row.id;
    EXPECT_EQ(saved.error().code, row.code) << row.id;
    EXPECT_EQ(saved.error().message, row.message) << row.id;
    if (std::string_view(row.message).ends_with("needs a path")) {
      EXPECT_EQ(saved.error().hint,
                std::optional<std::string>("the UI shows a Save dialog when no path is given"));
    }
  }
}

TEST(SaveAssemblyTest, RelativeComponentsFollowTheAssemblyIntoAnotherFolder) {
  Fixture f;
  fs::create_directories(f.temp.path() / "A");
  fs::create_directories(f.temp.path() / "B");
  const fs::path a = fs::canonical(f.temp.path() / "A");
  auto assembly = std::make_shared<OpenAssembly>();
  assembly->id = "m9";
  assembly->document =
      assembly::AssemblyDocument::deserialize(
          R"({"schema":"vantorel.assembly/1","name":"rig","components":[{"id":"c1","source":{"path":"bolt.vtpt"}}]})")
          .value();
  assembly->path = a / "rig.vtasm";
  assembly->revision = 3;
  f.store->add_model({"m9", assembly});

  auto again = save_part(*f.store, "m9", (a / "rig.vtpt").string());
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(again.value().path, (a / "rig.vtasm").string());
  EXPECT_EQ(assembly->document.components[0].source.text(), "bolt.vtpt");  // same folder: untouched
  EXPECT_NE(read_file(a / "rig.vtasm").find("\"path\": \"bolt.vtpt\""), std::string::npos);

  auto moved = save_part(*f.store, "m9", (f.temp.path() / "B" / "rig").string());
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(assembly->document.components[0].source.text(), (a / "bolt.vtpt").string());
  EXPECT_EQ(assembly->path, std::optional(fs::canonical(f.temp.path() / "B" / "rig.vtasm")));
  EXPECT_EQ(assembly->saved_revision, std::optional<std::uint64_t>(3));
  EXPECT_NE(read_file(f.temp.path() / "B" / "rig.vtasm")
                .find("\"path\": \"" + (a / "bolt.vtpt").string() + "\""),
            std::string::npos);
}

}  // namespace
}  // namespace vantorel::core::document
