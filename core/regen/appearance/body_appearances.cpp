/*
 * Works out the material and look of each body, and the looks of single faces, for display. A body
 * starts from a default look, over which the material's appearance, the part's appearance and the
 * body's own style are laid in that order, so the later layer wins wherever it sets something.
 * Face styles then build on the finished body look. A style key, material or selector that cannot
 * be resolved adds a warning, and the remaining work goes on.
 */
#include "core/regen/appearance/body_appearances.hpp"

#include <algorithm>
#include <cmath>

#include "core/part/material/appearance.hpp"
#include "core/part/material/resolve.hpp"
#include "core/part/material/white_space.hpp"
#include "core/regen/selectors/face_selector.hpp"

namespace vantorel::core::regen {
namespace {

operation::ResolvedAppearance default_look() {
  operation::ResolvedAppearance r;
  r.color = "#c3ccd6";
  r.metalness = 0.15;
  r.roughness = 0.55;
  r.clearcoat = 0.0;
  r.clearcoat_roughness = 0.1;
  r.opacity = 1.0;
  r.anisotropy = 0.0;
  return r;
}

struct Preset {
  double roughness, clearcoat, clearcoat_roughness, anisotropy;
};

// A finish stands for four surface values and leaves metalness, opacity and colour alone. The
// return after the switch serves values outside the enumerators and repeats the numbers of the
// default look.
Preset preset(part::Finish finish) {
  switch (finish) {
    case part::Finish::kPolished:
      return {0.06, 0.0, 0.1, 0.0};
    case part::Finish::kBrushed:
      return {0.32, 0.0, 0.1, 0.7};
    case part::Finish::kSatin:
      return {0.45, 0.0, 0.1, 0.0};
    case part::Finish::kMatte:
      return {0.85, 0.0, 0.1, 0.0};
    case part::Finish::kGlossy:
      return {0.2, 1.0, 0.05, 0.0};
    case part::Finish::kTextured:
      return {0.75, 0.0, 0.1, 0.0};
  }
  return {0.55, 0.0, 0.1, 0.0};
}

// Absent, NaN and infinite values leave the field as it was; others are clamped, so 1.7 becomes
// 1.0. The finite check has to come first, because NaN would pass through the clamp.
void set_unit(double& field, const std::optional<double>& value) {
  if (value && std::isfinite(*value)) field = std::clamp(*value, 0.0, 1.0);
}

std::string joined_ids(std::span<const operation::DisplayBody> bodies) {
  std::string out;
  for (std::size_t i = 0; i < bodies.size(); ++i) out += (i ? ", " : "") + bodies[i].id;
  return out;
}

}  // namespace

// The finish goes first so that explicit numbers in the same appearance override it: matte with
// roughness 0.3 ends at 0.3, not 0.85. Across layers a later finish still replaces an earlier
// layer's roughness.
void apply_appearance(operation::ResolvedAppearance& r, const part::Appearance& a) {
  if (a.finish) {
    const Preset p = preset(*a.finish);
    r.roughness = p.roughness;
    r.clearcoat = p.clearcoat;
    r.clearcoat_roughness = p.clearcoat_roughness;
    r.anisotropy = p.anisotropy;
    r.finish = a.finish;
  }
  if (a.color) {
    // A colour that does not parse keeps the one from the layer below.
    auto colour = part::parse_color(*a.color);
    if (colour) r.color = colour.value();
  }
  set_unit(r.metalness, a.metalness);
  set_unit(r.roughness, a.roughness);
  set_unit(r.clearcoat, a.clearcoat);
  set_unit(r.clearcoat_roughness, a.clearcoat_roughness);
  set_unit(r.opacity, a.opacity);
  if (a.name) {
    const std::string_view trimmed = part::trim_white_space(*a.name);
    if (!trimmed.empty()) r.name = std::string(trimmed);
  }
}

AppearanceResult resolve_body_appearances(const KernelOperations& kernel, const std::optional<part::MaterialSpec>& material,
                                          const std::optional<part::Appearance>& appearance,
                                          const part::BodyStyles& styles, std::span<const operation::DisplayBody> bodies,
                                          const part::ParameterScope& parameters) {
  AppearanceResult out;
  for (const auto& [key, style] : styles) {  // the map keeps byte order
    const bool found = std::any_of(bodies.begin(), bodies.end(), [&](const auto& b) { return b.id == key; });
    if (!found) out.warnings.push_back("bodyStyles: no body '" + key + "' (bodies: " + joined_ids(bodies) + ")");
  }
  const kernel::api::DirectEditOperations* direct = kernel.direct_edit();
  for (const operation::DisplayBody& b : bodies) {
    const auto style_it = styles.find(b.id);
    const part::BodyStyle* style = style_it == styles.end() ? nullptr : &style_it->second;
    operation::ResolvedAppearance r = default_look();
    // Stays false when no layer contributes, and the body is then returned without an appearance.
    // `r` is still the base for its face looks.
    bool applied = false;
    BodyAppearance result{b.id, std::nullopt, std::nullopt, {}};

    const part::MaterialSpec* spec = nullptr;
    operation::MaterialSource source = operation::MaterialSource::kPart;
    // The body's material replaces the part's as a whole; the two are not merged, and `source`
    // records which one was used.
    if (style != nullptr && style->material) {
      spec = &*style->material;
      source = operation::MaterialSource::kBody;
    } else if (material) {
      spec = &*material;
    }
    if (spec != nullptr) {
      auto resolved = part::resolve_material(*spec);
      if (!resolved) {
        out.warnings.push_back("body '" + b.id + "': " + resolved.error());
      } else {
        const part::Material& m = resolved.value().material;
        result.material = operation::BodyMaterial{m.id, m.name, m.density, resolved.value().custom, source};
        // A material without an appearance is still reported, but does not count as a look.
        if (m.appearance) {
          apply_appearance(r, *m.appearance);
          r.name = m.appearance->name ? *m.appearance->name : m.name;
          applied = true;
        }
      }
    }
    if (appearance) {
      apply_appearance(r, *appearance);
      applied = true;
    }
    if (style != nullptr && style->appearance) {
      apply_appearance(r, *style->appearance);
      applied = true;
    }

    if (style != nullptr && !style->faces.empty()) {
      auto listing = kernel.face_listing(b.solid);
      // A failed listing passes its error on through `box`, so the one check below covers both
      // kernel calls.
      auto box = listing ? kernel.bounding_box(b.solid) : kernel::api::KernelResult<kernel::api::BoundingBox>(base::Err(listing.error()));
      if (!box) {
        out.warnings.push_back("body '" + b.id + "': " + box.error().message);
      } else {
        // Classification is optional: without direct edit operations, or when the call fails, the
        // selectors get empty classes.
        std::optional<kernel::api::FaceClassification> classification;
        if (direct != nullptr) {
          auto c = direct->face_classification(b.solid);
          if (c) classification = std::move(c.value());
        }
        const FaceClasses classes =
            classification ? FaceClasses(std::span<const FaceClass>(classification->face_classes)) : FaceClasses();
        const FaceDistanceSource distances = kernel_face_distances(direct, b.solid);
        for (std::size_t j = 0; j < style->faces.size(); ++j) {
          const part::FaceStyle& s = style->faces[j];
          auto picked = resolve_face_selector(s.faces, listing.value(), classes, distances, box.value(), parameters);
          const std::string where = "body '" + b.id + "' face appearance " + std::to_string(j) + ": ";
          if (!picked) {
            out.warnings.push_back(where + picked.error());
            continue;
          }
          if (picked.value().empty()) {
            out.warnings.push_back(where + "the selector picks no faces");
            continue;
          }
          // A later style takes its faces away from earlier ones, so no face is in two entries. If
          // style 0 picked 1, 2, 3 and style 1 picks 2, style 0 keeps 1 and 3.
          for (operation::FaceAppearance& earlier : result.face_appearances)
            std::erase_if(earlier.face_ids, [&](std::uint32_t id) {
              return std::find(picked.value().begin(), picked.value().end(), id) != picked.value().end();
            });
          // Starts from the body's look, so nothing of an earlier face style carries over.
          operation::ResolvedAppearance face_look = r;
          apply_appearance(face_look, s.appearance);
          result.face_appearances.push_back({picked.value(), face_look});
        }
        // Drops entries that lost all their faces to later styles.
        std::erase_if(result.face_appearances, [](const auto& f) { return f.face_ids.empty(); });
      }
    }
    if (applied) result.appearance = r;
    out.bodies.push_back(std::move(result));
  }
  return out;
}

}  // namespace vantorel::core::regen
