#pragma once
// The state report of an assembly from its latest regeneration: built fresh
// for each request, owning copies of all it shows; the result is only read.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/assembly/regen/assembly_regen.hpp"
#include "core/assembly/values/assembly_report.hpp"
#include "core/operation/values/body_record.hpp"

namespace vantorel::core::assembly {

// One record per body of every loaded component whose status is ok, in
// component then body order. A body is named by its component alone when
// the source has one body, else "<component> · <body>"; its mesh path is
// "mesh/<model id>/<source key>/<body id>" and its box is its display
// mesh's vertices placed by the component (non-finite points skipped).
std::vector<operation::BodyReport> assembly_body_reports(
    std::string_view model_id, const std::vector<regen::ComponentState>& components);

// The segment that names a loaded source in mesh paths: a source key holds
// a file's absolute path (slashes and all), so the path carries its hash,
// SipHash-1-3 (keys 0) of the key's bytes and one byte 0xFF as 16 lower-case
// hex digits. Components of one source share it.
std::string component_mesh_token(std::string_view source_key);

// [r00 r01 r02 tx  r10 r11 r12 ty  r20 r21 r22 tz  0 0 0 1].
std::array<double, 16> pose_matrix(const solver::Pose& pose);

AssemblyReport build_assembly_report(std::string_view model_id, std::uint64_t revision,
                                     const regen::AssemblyRegenResult& result);

}  // namespace vantorel::core::assembly
