/*
 * Checks when select_feature_faces classifies, how it passes on distances, and which failures
 * carry the field name. The fixture holds one box body and a recording resolver in place of the
 * real selector rules, so the tests see what was handed over rather than which faces a filter
 * matches. SelectionKernel can swap the direct-edit operations or make the listing fail.
 */
#include "core/regen/targets/face_selection.hpp"

#include <gtest/gtest.h>

#include "core/regen/features/testing/regen_test_support.hpp"

namespace vantorel::core::regen {
namespace {

namespace api = kernel::api;
using testing::RegenFixture;

// Face classification fails; everything else is the real kernel's.
class FailingClassification : public api::DirectEditOperations {
 public:
  // Keeps only a reference, so the wrapped operations must outlive this object.
  explicit FailingClassification(const api::DirectEditOperations& inner) : inner_(inner) {}
  api::KernelResult<api::StepImportResult> import_step(std::span<const std::uint8_t> b) const override {
    return inner_.import_step(b);
  }
  api::KernelResult<api::StepImportResult> import_step_with_diagnostics(
      std::span<const std::uint8_t> b) const override {
    return inner_.import_step_with_diagnostics(b);
  }
  api::KernelResult<api::StepImportResult> import_step_with_options(
      std::span<const std::uint8_t> b, api::StepImportOptions o) const override {
    return inner_.import_step_with_options(b, o);
  }
  api::KernelResult<api::FaceClassification> face_classification(const ShapeHandle&) const override {
    // The code text and the message are separate parts; they come out joined as "cannot classify
    // (mesh)".
    return base::Err(api::KernelError::invalid("cannot classify").with_message("mesh"));
  }
  api::KernelResult<std::vector<api::FaceDistance>> face_distances(const ShapeHandle& b,
                                                                   const Point3& q) const override {
    return inner_.face_distances(b, q);
  }
  api::KernelResult<api::DeleteFacesResult> delete_faces(const ShapeHandle& b,
                                                         api::FaceIds f) const override {
    return inner_.delete_faces(b, f);
  }
  api::KernelResult<ShapeHandle> edit_faces(const ShapeHandle& b, std::span<const api::FaceOffset> o,
                                            std::span<const api::FaceMove> m) const override {
    return inner_.edit_faces(b, o, m);
  }

 private:
  const api::DirectEditOperations& inner_;
};

class SelectionKernel : public testing::CountingKernel {
 public:
  using CountingKernel::CountingKernel;
  // Null means the base kernel's own operations are used, not that direct editing is missing.
  const api::DirectEditOperations* direct = nullptr;
  bool listing_fails = false;
  const api::DirectEditOperations* direct_edit() const override {
    ++calls["direct_edit"];
    return direct != nullptr ? direct : CountingKernel::direct_edit();
  }
  api::KernelResult<std::vector<api::ListedFace>> face_listing(const ShapeHandle& b) const override {
    if (listing_fails) return base::Err(api::KernelError::invalid("no faces listed"));
    return CountingKernel::face_listing(b);
  }
};

struct SelectionFixture {
  SelectionFixture() : ctx(kernel, document, scope) {
    // This is body index 0, the one the tests select on. Its six faces are what the size checks
    // count.
    ctx.bodies.push_back({"b0", "Body 1", kernel.box({0, 0, 0}, {10, 10, 10}).value()});
  }
  // Records what the selector resolution was handed; picks the face nearest
  // to the first near point by the kernel's distances, else every face.
  FaceSelectorResolver recorder() {
    // The lambda captures the fixture by pointer, so it must not outlive it.
    return [this](const part::FaceSelector& s, const std::vector<api::ListedFace>& faces,
                  const std::optional<api::FaceClassification>& classes, const api::BoundingBox&,
                  const part::ParameterScope&,
                  const FaceDistanceSource& distances) -> base::Result<std::vector<std::uint32_t>, std::string> {
      // Recorded before any return, so the flag is set even when the resolver refuses.
      saw_classification = classes.has_value();
      // An empty id list serves as the trigger for a refusal, which lets a test provoke a resolver
      // error.
      if (s.ids && s.ids->empty()) return base::Err(std::string("no face matches"));
      if (!s.near) {
        std::vector<std::uint32_t> all;
        for (const auto& f : faces) all.push_back(f.index);
        return all;
      }
      // The query point is fixed rather than read from the selector, so a near test has to use (5,
      // 5, 11) too.
      auto d = distances({5, 5, 11});
      if (!d) return base::Err(std::string("no distances"));
      std::uint32_t best = 0;
      for (std::uint32_t i = 0; i < d->size(); ++i)
        if ((*d)[i] < (*d)[best]) best = i;
      return std::vector<std::uint32_t>{best};
    };
  }
  // Members are constructed in declaration order, and ctx is built from the three before it, so it
  // must stay below them.
  SelectionKernel kernel{*testing::real_kernel().operations()};
  part::PartDocument document;
  part::ParameterScope scope;
  RegenContext ctx;
  bool saw_classification = false;
};

part::FaceSelector selector_from(std::string_view text) {
  return base::json::from_text<part::FaceSelector>(text).value();
}

TEST(SelectFeatureFaces, ClassifiesOnlyForSurfaceFilters) {
  SelectionFixture fx;
  // The recorder ignores the listed ids and returns every face; only the absence of classification
  // matters here.
  auto by_ids = select_feature_faces(fx.ctx, selector_from(R"({"ids":[0,1]})"), 0, "faces",
                                     fx.recorder());
  ASSERT_TRUE(by_ids.has_value()) << by_ids.error();
  EXPECT_FALSE(by_ids.value().classification.has_value());
  EXPECT_FALSE(fx.saw_classification);

  for (const char* text : {R"({"surface":"plane"})", R"({"radius":2})", R"({"diameter":4})",
                           R"({"concave":false})", R"({"axis":"Z"})"}) {
    auto classified = select_feature_faces(fx.ctx, selector_from(text), 0, "faces", fx.recorder());
    ASSERT_TRUE(classified.has_value()) << classified.error();
    EXPECT_TRUE(classified.value().classification.has_value()) << text;
    EXPECT_TRUE(fx.saw_classification) << text;
    // All six faces come back even for a radius filter on a box, because the recorder applies no
    // filter.
    EXPECT_EQ(classified.value().ids.size(), 6u);
  }
}

TEST(SelectFeatureFaces, NearPointsUseTheKernelsFaceDistances) {
  SelectionFixture fx;
  // The point lies 1 above the top face at z = 10, about 5.1 from each side and 11 from the
  // bottom, so the top wins clearly.
  auto top = select_feature_faces(fx.ctx, selector_from(R"({"near":[[5,5,11]]})"), 0, "faces",
                                  fx.recorder());
  ASSERT_TRUE(top.has_value()) << top.error();
  ASSERT_EQ(top.value().ids.size(), 1u);
  const auto faces = fx.kernel.face_listing(fx.ctx.bodies[0].body).value();
  // Uses the id as a position in the listing.
  const auto& face = faces.at(top.value().ids[0]);
  ASSERT_TRUE(face.normal.has_value());
  EXPECT_NEAR(face.normal->z, 1, 1e-12) << "the face nearest to (5, 5, 11) is the top";
}

TEST(SelectFeatureFaces, FailuresCarryTheFieldExceptListingAndBox) {
  SelectionFixture fx;
  FailingClassification failing(*testing::real_kernel().operations()->direct_edit());
  // Stays installed for the rest of the test, so later calls must not need classification unless
  // they expect it to fail.
  fx.kernel.direct = &failing;
  EXPECT_EQ(select_feature_faces(fx.ctx, selector_from(R"({"surface":"plane"})"), 0, "faces",
                                 fx.recorder())
                .error(),
            "faces: cannot classify (mesh)");
  // An id selector skips classification, so the error comes from the resolver. The different field
  // name shows that the prefix follows the argument.
  EXPECT_EQ(select_feature_faces(fx.ctx, selector_from(R"({"ids":[]})"), 0, "upTo", fx.recorder())
                .error(),
            "upTo: no face matches");
  // Set last because it affects each later call. The listing is read first, so its error returns
  // before the resolver runs and without a prefix.
  fx.kernel.listing_fails = true;
  EXPECT_EQ(select_feature_faces(fx.ctx, selector_from(R"({"ids":[1]})"), 0, "faces", fx.recorder())
                .error(),
            "no faces listed");
}

}  // namespace
}  // namespace vantorel::core::regen
