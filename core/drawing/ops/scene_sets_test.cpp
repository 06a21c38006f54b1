// Scene sets and projection jobs: keys by orientation, cutting plane and
// explode factor, one scene per explode key kept across runs, one job per key.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/drawing/ops/scene_sets.hpp"

namespace vantorel::core::drawing {
namespace {

namespace pj = projection;

// Puts a JSON array of views into the smallest drawing text used here and parses it from memory. A
// parse failure is recorded without stopping the test and yields an empty document, so the size
// checks of the tests have to catch what follows.
DrawingDocument doc(std::string_view views) {
  auto r = read_drawing_file("x.vtdrw", std::string(R"({"source":{"model":"p.vtpt"},"views":)") + std::string(views) + "}");
  EXPECT_TRUE(r) << r.error().message;
  return r ? std::move(r).value() : DrawingDocument{};
}

// Joins each pair as "id=key", so one vector comparison checks ids, keys and document order
// together. A view without key leaves no entry, which shifts the later indices down.
std::vector<std::string> keys(const DrawingDocument& d) {
  std::vector<std::string> out;
  for (const auto& [id, key] : view_projection_keys(d)) out.push_back(id + "=" + key);
  return out;
}

// A context of one square face, so that scenes can be built and told apart.
std::shared_ptr<ProjectionContext> context() {
  auto c = std::make_shared<ProjectionContext>();
  pj::SceneBody body;
  body.id = "b0";
  auto m = std::make_shared<kernel::api::BodyMeasurement>();
  kernel::api::FaceMeasurement face;
  face.positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  face.triangles = {{0, 1, 2}};
  face.kind = kernel::api::SurfaceFitKind::Plane;
  m->faces.push_back(face);
  body.measured = m;
  // The offset must not be zero: the factor scales it, and with no shift the exploded scene would
  // equal the base scene and could not be told apart from it.
  body.explode_offset = {1, 0, 0};
  c->bodies.push_back(body);
  // Built at factor 0 and only after the body is in place, since the scene is made from the
  // context's bodies.
  c->base_scene = std::make_shared<pj::ProjectionScene>(pj::build_projection_scene(c->bodies, 0).value());
  return c;
}

TEST(ProjectionKeys, OrientationsSectionsAndExplodeFactors) {
  auto d = doc(R"([{"id":"f1","type":"standard","orientation":"front"},
                   {"id":"f2","type":"standard","orientation":"front","scale":2},
                   {"id":"t","type":"standard","orientation":"top","explode":1.5},
                   {"id":"a","type":"standard","orientation":"iso","explode":1.00001},
                   {"id":"b","type":"standard","orientation":"iso","explode":1.00002},
                   {"id":"z","type":"standard","orientation":"left","explode":0},
                   {"id":"n","type":"standard","orientation":"right","explode":-1},
                   {"id":"o","type":"standard"},
                   {"id":"s","type":"section","parent":"t","plane":{"point":[1,2],"direction":"vertical"}},
                   {"id":"self","type":"section","parent":"self","plane":{"point":[0,0],"direction":"vertical"}},
                   {"id":"dt","type":"detail","parent":"f1","center":[0,0],"radius":5}])");
  // JSON has no literal for NaN, so this view is made in code as a copy of f1. Appended last, it
  // gives the last key.
  d.views.push_back(d.views[0]);
  d.views.back().id = "nan";
  d.views.back().explode = std::numeric_limits<double>::quiet_NaN();
  const auto k = keys(d);
  // Guards the seven entries compared next and the section read at index 7. It is a lower bound
  // because the section that names itself as parent may or may not have a key.
  ASSERT_GE(k.size(), 8u);
  // Scale leaves f2 with f1's key, 1.00001 and 1.00002 both round to 1.0000, and the factors 0 and
  // -1 add no suffix.
  EXPECT_EQ(std::vector<std::string>(k.begin(), k.begin() + 7),
            (std::vector<std::string>{"f1=front", "f2=front", "t=top@x1.5000", "a=iso@x1.0000", "b=iso@x1.0000",
                                      "z=left", "n=right"}));
  // The section takes its parent's factor; 9 decimals for direction and offset.
  const std::string section = k[7];
  EXPECT_EQ(section.rfind("s=section:", 0), 0u) << section;
  EXPECT_TRUE(section.ends_with("@x1.5000")) << section;
  // Cuts the 10 characters of "s=section:" and the 8 of "@x1.5000", leaving "<dx>,<dy>,<dz>:<d>".
  const std::string numbers = section.substr(10, section.size() - 10 - 8);
  std::size_t commas = 0, colons = 0;
  for (char c : numbers) commas += c == ',', colons += c == ':';
  EXPECT_EQ(commas, 2u);
  EXPECT_EQ(colons, 1u);
  // Takes ten characters after the first decimal point: nine digits and then the comma, so the
  // first non-digit sits at index 9. Eight decimals would give 8, ten would give npos.
  EXPECT_EQ(numbers.substr(numbers.find('.') + 1, 10).find_first_not_of("0123456789"), 9u) << numbers;
  // No key for the detail, the view without orientation; none of the
  // section on itself carries a suffix.
  EXPECT_EQ(k.back(), "nan=front");
  for (const auto& entry : k) {
    EXPECT_FALSE(entry.starts_with("dt=") || entry.starts_with("o=")) << entry;
    if (entry.starts_with("self=")) {
      EXPECT_EQ(entry.find("@x"), std::string::npos);
    }
  }
}

TEST(SceneSets, OneSceneAndOneJobPerKeyKeptAcrossRuns) {
  auto c = context();
  auto d = doc(R"([{"id":"f1","type":"standard","orientation":"front"},
                   {"id":"f2","type":"standard","orientation":"front","scale":2},
                   {"id":"e1","type":"standard","orientation":"front","explode":1.5},
                   {"id":"e2","type":"standard","orientation":"top","explode":1.5},
                   {"id":"a","type":"standard","orientation":"iso","explode":1.00001},
                   {"id":"b","type":"standard","orientation":"iso","explode":1.00002},
                   {"id":"dt","type":"detail","parent":"f1","center":[0,0],"radius":5}])");
  auto set = build_scene_set(d.views, *c);
  ASSERT_TRUE(set) << set.error().message;
  // Seven views give two entries: e1 and e2 share "1.5000", a and b share "1.0000". Unexploded
  // views use the base scene, which is held apart from this map.
  ASSERT_EQ(set.value().by_explode.size(), 2u);
  const auto exploded = set.value().by_explode.at("1.5000");
  EXPECT_NE(*exploded, *c->base_scene);  // moved by 1.5 × its offset
  // Compares pointers, unlike the comparison by value above: the set must hand out the context's
  // own scene, not an equal copy.
  EXPECT_EQ(set.value().base, c->base_scene);
  // A second run takes the cached scene.
  EXPECT_EQ(build_scene_set(d.views, *c).value().by_explode.at("1.5000"), exploded);

  const auto jobs = build_view_jobs(view_projection_keys(d), d, set.value(), {});
  std::vector<std::string> job_keys;
  for (const auto& j : jobs) job_keys.push_back(j.view_id);
  EXPECT_EQ(job_keys, (std::vector<std::string>{"front", "front@x1.5000", "top@x1.5000", "iso@x1.0000"}));
  EXPECT_EQ(jobs[0].scene, c->base_scene);
  EXPECT_EQ(jobs[1].scene, exploded);
  EXPECT_EQ(jobs[2].scene, exploded);
  // Keys already projected make no job.
  std::map<std::string, std::shared_ptr<const pj::ProjectedView>> projected;
  // Empty views are enough here, because a job is left out by its key alone.
  for (const auto& k : job_keys) projected[k] = std::make_shared<pj::ProjectedView>();
  EXPECT_TRUE(build_view_jobs(view_projection_keys(d), d, set.value(), projected).empty());
}

TEST(SceneSets, AFailedBuildKeepsTheScenesBuiltBeforeIt) {
  auto c = context();
  auto d = doc(R"([{"id":"a","type":"standard","orientation":"front","explode":2},
                   {"id":"b","type":"standard","orientation":"front","explode":3}])");
  // The first scene is cached; then a body breaks its promise.
  ASSERT_TRUE(build_scene_set({d.views[0]}, *c));
  // Changes a copy and swaps it in, leaving the measurement the first scene was built from as it
  // was.
  auto broken = std::make_shared<kernel::api::BodyMeasurement>(*c->bodies[0].measured);
  // Index 7 lies past the face's three positions, so a build that reads this triangle has to fail.
  broken->faces[0].triangles = {{0, 1, 7}};
  c->bodies[0].measured = broken;
  // View a finds "2.0000" in the cache and never touches the broken body; view b needs "3.0000",
  // whose build fails and ends the run.
  auto failed = build_scene_set(d.views, *c);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message.rfind("projection crashed: ", 0), 0u) << failed.error().message;
  // The failed key leaves no entry behind, so a later run would try to build it again.
  EXPECT_EQ(c->scenes.size(), 1u);
  EXPECT_TRUE(c->scenes.contains("2.0000"));
}

}  // namespace
}  // namespace vantorel::core::drawing
