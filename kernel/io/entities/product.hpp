/*
 * Declares the records that tie products to their shapes, as templates over Form with a Holder
 * name for each. Slots chain them: an assembly occurrence names two product definitions, a
 * definition leads through its formation to a product, and a shape definition representation joins
 * a product definition shape to a shape representation. A typed record written in place has its
 * keyword tested against the slot's type, but a reference is stored untested, so one that names
 * the wrong kind of entity passes the read. Attributes are matched by position, so the field order
 * in each macro must be the order in the file.
 */
#pragma once
// Product-structure and shape-representation entities: products with their
// contexts, formations and definitions, shape representations and their
// items and contexts, the relationships that place one representation in
// another, and the assembly usage occurrences. Nothing here follows a
// reference; the holders keep what the file says.
#include "kernel/io/entities/placement.hpp"

namespace vantorel::kernel::io::entities {

template <Form M>
struct ApplicationContextT {
  VANTOREL_HOLDER(ApplicationContextT, "APPLICATION_CONTEXT",
                  "product::ApplicationContextHolder", application)
  std::string application;
};

template <Form M>
struct ProductContextT {
  VANTOREL_HOLDER(ProductContextT, "PRODUCT_CONTEXT", "product::ProductContextHolder", name,
                  frame_of_reference, discipline_type)
  Label name;
  Slot<M, ApplicationContextT> frame_of_reference;
  std::string discipline_type;
};

template <Form M>
struct ProductT {
  VANTOREL_HOLDER(ProductT, "PRODUCT", "product::ProductHolder", id, name, description,
                  frame_of_reference)
  std::string id;
  Label name;
  std::optional<std::string> description;
  // Must be written as a list even for one context: PRODUCT('p1','plate',$,(#2)) gives one slot,
  // while a bare #2 in the last place is refused by read_list. An empty list gives an empty
  // vector; no minimum is tested.
  std::vector<Slot<M, ProductContextT>> frame_of_reference;
};

template <Form M>
struct ProductDefinitionFormationT {
  VANTOREL_HOLDER(ProductDefinitionFormationT, "PRODUCT_DEFINITION_FORMATION",
                  "product::ProductDefinitionFormationHolder", id, description, of_product)
  std::string id;
  std::optional<std::string> description;
  Slot<M, ProductT> of_product;
};

template <Form M>
struct ProductDefinitionContextT {
  VANTOREL_HOLDER(ProductDefinitionContextT, "PRODUCT_DEFINITION_CONTEXT",
                  "product::ProductDefinitionContextHolder", name, frame_of_reference,
                  life_cycle_stage)
  Label name;
  Slot<M, ApplicationContextT> frame_of_reference;
  std::string life_cycle_stage;
};

template <Form M>
struct ProductDefinitionT {
  VANTOREL_HOLDER(ProductDefinitionT, "PRODUCT_DEFINITION", "product::ProductDefinitionHolder",
                  id, description, formation, frame_of_reference)
  std::string id;
  // Plain text here, while the formation's description is optional: this field can be empty but
  // has no absent state to tell apart from that.
  std::string description;
  Slot<M, ProductDefinitionFormationT> formation;
  Slot<M, ProductDefinitionContextT> frame_of_reference;
};

// Declared ahead because the two types name each other: the select below has this struct as an
// alternative, and this struct holds the select in its definition slot.
template <Form M>
struct ProductDefinitionShapeT;

// Keyword order and variant order must agree, since the index of the matched keyword becomes the
// index of the alternative. If only one were reordered, a PRODUCT_DEFINITION with its four
// attributes would be read as the three-field shape and fail the count check.
template <Form M>
struct CharacterizedDefinitionT {
  VANTOREL_SELECT(CharacterizedDefinitionT, "CHARACTERIZED_DEFINITION",
                  "product::CharacterizedDefinitionHolder", "PRODUCT_DEFINITION",
                  "PRODUCT_DEFINITION_SHAPE")
  std::variant<Box<ProductDefinitionT<M>>, Box<ProductDefinitionShapeT<M>>> value;
};

template <Form M>
struct ProductDefinitionShapeT {
  VANTOREL_HOLDER(ProductDefinitionShapeT, "PRODUCT_DEFINITION_SHAPE",
                  "product::ProductDefinitionShapeHolder", name, description, definition)
  std::optional<std::string> name;
  std::optional<std::string> description;
  // A reference such as #5 is kept without knowing which alternative it names; the choice is made
  // during the read only for a record written in place with its keyword.
  Slot<M, CharacterizedDefinitionT> definition;
};

// Holds just the name, so it can stand in place only as REPRESENTATION_ITEM('x'). A more specific
// item, such as a CARTESIAN_POINT, fails the keyword test when written inline and has to be
// reached by reference.
template <Form M>
struct RepresentationItemT {
  VANTOREL_HOLDER(RepresentationItemT, "REPRESENTATION_ITEM", "RepresentationItemHolder", name)
  Label name;
};

template <Form M>
struct RepresentationContextT {
  VANTOREL_HOLDER(RepresentationContextT, "REPRESENTATION_CONTEXT",
                  "RepresentationContextHolder", context_identifier, context_type)
  std::string context_identifier;
  std::string context_type;
};

template <Form M>
struct ShapeRepresentationT {
  VANTOREL_HOLDER(ShapeRepresentationT, "SHAPE_REPRESENTATION",
                  "product::ShapeRepresentationHolder", name, items, context_of_items)
  Label name;
  // In the Holder form, read_list charges the count times the slot size to the file's memory
  // allowance before it reserves the vector. A list that goes over the allowance fails the whole
  // record; it is not cut short.
  std::vector<Slot<M, RepresentationItemT>> items;
  Slot<M, RepresentationContextT> context_of_items;
};

template <Form M>
struct ShapeDefinitionRepresentationT {
  VANTOREL_HOLDER(ShapeDefinitionRepresentationT, "SHAPE_DEFINITION_REPRESENTATION",
                  "product::ShapeDefinitionRepresentationHolder", definition, used_representation)
  Slot<M, ProductDefinitionShapeT> definition;
  Slot<M, ShapeRepresentationT> used_representation;
};

template <Form M>
struct ShapeRepresentationRelationshipT {
  VANTOREL_HOLDER(ShapeRepresentationRelationshipT, "SHAPE_REPRESENTATION_RELATIONSHIP",
                  "product::ShapeRepresentationRelationshipHolder", name, description, rep_1,
                  rep_2)
  std::optional<std::string> name;
  std::optional<std::string> description;
  // Both ends have the same type, so nothing but their place in the macro list keeps the first
  // representation apart from the second.
  Slot<M, ShapeRepresentationT> rep_1;
  Slot<M, ShapeRepresentationT> rep_2;
};

template <Form M>
struct ItemDefinedTransformationT {
  VANTOREL_HOLDER(ItemDefinedTransformationT, "ITEM_DEFINED_TRANSFORMATION",
                  "product::ItemDefinedTransformationHolder", name, description,
                  transform_item_1, transform_item_2)
  std::optional<std::string> name;
  std::optional<std::string> description;
  // Each item is a select, so an inline placement needs its own keyword, as in
  // AXIS_2_PLACEMENT_3D('',#1,$,$). The select's name AXIS_2_PLACEMENT is not among the accepted
  // keywords and is refused.
  Slot<M, Axis2PlacementT> transform_item_1;
  Slot<M, Axis2PlacementT> transform_item_2;
};

// Repeats the four fields of ShapeRepresentationRelationshipT and adds a fifth, with no C++
// inheritance between the two. The reader sees them as unrelated: five attributes under the plain
// relationship's keyword fail the count, and a change to the shared fields has to be made in both
// structs.
template <Form M>
struct ShapeRepresentationRelationshipWithTransformationT {
  VANTOREL_HOLDER(ShapeRepresentationRelationshipWithTransformationT,
                  "SHAPE_REPRESENTATION_RELATIONSHIP_WITH_TRANSFORMATION",
                  "product::ShapeRepresentationRelationshipWithTransformationHolder", name,
                  description, rep_1, rep_2, transformation_operator)
  std::optional<std::string> name;
  std::optional<std::string> description;
  Slot<M, ShapeRepresentationT> rep_1;
  Slot<M, ShapeRepresentationT> rep_2;
  Slot<M, ItemDefinedTransformationT> transformation_operator;
};

template <Form M>
struct ContextDependentShapeRepresentationT {
  VANTOREL_HOLDER(ContextDependentShapeRepresentationT, "CONTEXT_DEPENDENT_SHAPE_REPRESENTATION",
                  "product::ContextDependentShapeRepresentationHolder", representation_relation,
                  represented_product_relation)
  Slot<M, ShapeRepresentationRelationshipWithTransformationT> representation_relation;
  Slot<M, ProductDefinitionShapeT> represented_product_relation;
};

template <Form M>
struct NextAssemblyUsageOccurrenceT {
  VANTOREL_HOLDER(NextAssemblyUsageOccurrenceT, "NEXT_ASSEMBLY_USAGE_OCCURRENCE",
                  "product::NextAssemblyUsageOccurrenceHolder", id, name, description,
                  relating_product_definition, related_product_definition, reference_designator)
  std::string id;
  Label name;
  std::string description;
  // Attributes four and five have one type, so exchanging them in the macro list would compile and
  // turn the assembly relation round.
  Slot<M, ProductDefinitionT> relating_product_definition;
  Slot<M, ProductDefinitionT> related_product_definition;
  // Left empty by $ or *, but the sixth attribute must be present: a record of five items fails
  // the count check.
  std::optional<std::string> reference_designator;
};

using ApplicationContextHolder = ApplicationContextT<Form::Holder>;
using ProductContextHolder = ProductContextT<Form::Holder>;
using ProductHolder = ProductT<Form::Holder>;
using ProductDefinitionFormationHolder = ProductDefinitionFormationT<Form::Holder>;
using ProductDefinitionContextHolder = ProductDefinitionContextT<Form::Holder>;
using ProductDefinitionHolder = ProductDefinitionT<Form::Holder>;
using CharacterizedDefinitionHolder = CharacterizedDefinitionT<Form::Holder>;
using ProductDefinitionShapeHolder = ProductDefinitionShapeT<Form::Holder>;
using RepresentationItemHolder = RepresentationItemT<Form::Holder>;
using RepresentationContextHolder = RepresentationContextT<Form::Holder>;
using ShapeRepresentationHolder = ShapeRepresentationT<Form::Holder>;
using ShapeDefinitionRepresentationHolder = ShapeDefinitionRepresentationT<Form::Holder>;
using ShapeRepresentationRelationshipHolder = ShapeRepresentationRelationshipT<Form::Holder>;
using ItemDefinedTransformationHolder = ItemDefinedTransformationT<Form::Holder>;
using ShapeRepresentationRelationshipWithTransformationHolder =
    ShapeRepresentationRelationshipWithTransformationT<Form::Holder>;
using ContextDependentShapeRepresentationHolder =
    ContextDependentShapeRepresentationT<Form::Holder>;
using NextAssemblyUsageOccurrenceHolder = NextAssemblyUsageOccurrenceT<Form::Holder>;

}  // namespace vantorel::kernel::io::entities
