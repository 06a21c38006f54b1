#pragma once
// The first rules of every body: a valid closed solid, one connected
// piece, and no edges or faces smaller than the smallest feature.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/check/findings/issue.hpp"
#include "core/check/model/check_model.hpp"

namespace vantorel::core::check {

// With two pieces or more: the piece count and the text that names the
// main piece and up to four detached ones ("<n> more" for the rest).
std::optional<std::pair<std::size_t, std::string>> describe_body_pieces(
    const std::vector<kernel::api::PieceInfo>& pieces);

// The centre of the body's box, or the origin for an empty box.
Point3 body_centre(const CheckModel& model);

void solid_validity_rule(const CheckModel& model, std::vector<CheckIssue>& issues);
void disconnected_pieces_rule(const CheckModel& model, std::vector<CheckIssue>& issues);
void tiny_edge_rule(const CheckModel& model, double min_feature, std::vector<CheckIssue>& issues);
void tiny_face_rule(const CheckModel& model, double min_feature, std::vector<CheckIssue>& issues);

}  // namespace vantorel::core::check
