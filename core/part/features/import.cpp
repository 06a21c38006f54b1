/*
 * Maps the import feature and its nested source, rotation and transform between JSON and their
 * structs. The feature's record reaches the others through its member types, so one read goes down
 * from feature to transform to rotation. Each record is built on first use and shared afterwards.
 * Fields marked kWhenSet may be absent and are written only when they hold a value; the unmarked
 * ones are required.
 */
#include "core/part/features/import.hpp"

#include "core/part/values/writing.hpp"

namespace vantorel::base::json {

using core::part::ImportFeature;
using core::part::ImportRotate;
using core::part::ImportSource;
using core::part::ImportTransform;
using core::part::kWhenSet;

const Record<ImportSource>& Mapping<ImportSource>::record() {
  // The order of the fields is also the order of array elements: ["m1",null,"b.stp"] fills
  // embedded and name and leaves path unset.
  static const auto r = Record<ImportSource>("ImportSource")
                            .field("embedded", &ImportSource::embedded, kWhenSet)
                            .field("path", &ImportSource::path, kWhenSet)
                            .field("name", &ImportSource::name, kWhenSet)
                            .field("link", &ImportSource::link, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<ImportRotate>& Mapping<ImportRotate>::record() {
  static const auto r = Record<ImportRotate>("ImportRotate")
                            .field("axis", &ImportRotate::axis)
                            .field("angle", &ImportRotate::angle)
                            .deny_unknown();
  return r;
}

const Record<ImportTransform>& Mapping<ImportTransform>::record() {
  static const auto r = Record<ImportTransform>("ImportTransform")
                            .field("rotate", &ImportTransform::rotate, kWhenSet)
                            .field("translate", &ImportTransform::translate, kWhenSet)
                            .deny_unknown();
  return r;
}

const Record<ImportFeature>& Mapping<ImportFeature>::record() {
  // Fields are written in this order, so moving one changes the canonical text.
  static const auto r = Record<ImportFeature>("ImportFeature")
                            .field("source", &ImportFeature::source)
                            .field("bodies", &ImportFeature::bodies, kWhenSet)
                            .field("transform", &ImportFeature::transform, kWhenSet)
                            .field("operation", &ImportFeature::operation, kWhenSet)
                            .field("target", &ImportFeature::target, kWhenSet)
                            .field("skipHidden", &ImportFeature::skip_hidden, kWhenSet)
                            .field("placed", &ImportFeature::placed, kWhenSet)
                            .deny_unknown();
  return r;
}

}  // namespace vantorel::base::json
