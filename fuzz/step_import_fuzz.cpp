// Fixed-seed mutations of small STEP files through the whole direct-edit
// import: load, shell choice, layout, conversion, healing, solid checks,
// the mesh fallback and instancing. Whatever the file says, the import must
// answer with a value: an error with a sentence, or bodies whose names are
// set and whose shapes are exact solids or mesh-only bodies, with one
// warning text per warning issue.
#include <string>

#include "fuzz/harness.hpp"
#include "kernel/adapter/bodies/kernel_shape.hpp"
#include "kernel/adapter/import/step_import.hpp"

namespace {

using namespace vantorel::kernel;

void one(std::span<const std::uint8_t> input) {
  auto imported = adapter::import_step_file(input, api::StepImportOptions{});
  if (!imported) {
    if (imported.error().message.empty())
      vantorel::fuzz::fail("an error without a sentence", input);
    return;
  }
  if (imported->bodies.empty()) vantorel::fuzz::fail("success without a body", input);
  for (const auto& body : imported->bodies) {
    if (body.name.empty()) vantorel::fuzz::fail("a body without a name", input);
    if (adapter::kernel_shape(body.shape) == nullptr)
      vantorel::fuzz::fail("a body this adapter did not make", input);
  }
  std::size_t warnings = 0;
  for (const auto& issue : imported->issues) warnings += issue.warning ? 1 : 0;
  if (warnings != imported->warnings.size())
    vantorel::fuzz::fail("warnings and warning issues disagree", input);
}

}  // namespace

VANTOREL_FUZZ_MAIN(step_import) { return vantorel::fuzz::run(argc, argv, "step_import", one); }
