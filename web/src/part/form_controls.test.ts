import { describe, expect, it } from "vitest";
import {
  appendSegment, basePlane, extrudeDirectionFor, parseIds, resultSection, setEdgeKey, setFaceKey, sketchChooser, sketchesBefore, switchCircleSize,
  switchPathType, switchSegment, targetOptions, twoSectionWarning, useSelectedEdges, useSelectedFaces, sectionRows, addableSections, patternCandidates,
} from "./form_controls";

const features = [
  { id: "s1", type: "sketch" },
  { id: "e1", type: "extrude" },
  { id: "s2", type: "sketch" },
  { id: "l1", type: "loft", sections: ["s1", "s2"] },
  { id: "s3", type: "sketch" },
];

describe("result section", () => {
  it.each([
    ["a new extrude on an empty part drops a join", "extrude", { operation: "add" }, true, 0, { info: "This creates the first solid of the part.", operation: false, draft: {} }],
    ["keeps `new` on the first solid", "extrude", { operation: "new" }, true, 0, { draft: { operation: "new" } }],
    ["shows the target unless the operation is new", "revolve", { operation: "cut" }, false, 1, { operation: true, target: true }],
    ["no target for a new body", "box", { operation: "new" }, false, 2, { operation: true, target: false }],
    ["a fillet without bodies needs a solid", "fillet", {}, true, 0, { info: "Needs a solid first: extrude a sketch or add a Box or Cylinder." }],
    ["a face feature shows the target only with two bodies", "shell", {}, false, 1, { operation: false, target: false }],
    ["", "shell", {}, false, 2, { target: true }],
  ])("%s", (_l, kind, draft, isNew, bodies, expected) => expect(resultSection(kind, draft, isNew, bodies)).toMatchObject(expected));

  it("lists bodies and a stored target that is gone", () => {
    expect(targetOptions([{ bodyId: "b1", name: "Body", meshPath: "" }], "b9").map((o) => o.label)).toEqual(["Auto (last body)", "Body (b1)", "b9 (missing)"]);
  });
});

describe("sketch chooser", () => {
  it("offers the sketches above the feature, a missing stored one first", () => {
    const above = sketchesBefore(features, "l1", null);
    expect(above.map((s) => s.id)).toEqual(["s1", "s2"]);
    expect(sketchChooser(features, above, "gone", "extrude").options.map((o) => o.label)).toEqual(["gone (missing)", "Sketch 1", "Sketch 2"]);
    expect(sketchChooser(features, above, undefined, "extrude").options[0]).toEqual({ value: "", label: "Choose a sketch…" });
    expect(sketchChooser(features, [], undefined, undefined)).toEqual({ options: [], warning: "No sketch before this feature.", then: "extrude" });
    expect(sketchesBefore(features, null, "e1").map((s) => s.id)).toEqual(["s1"]);
  });
});

describe("face and edge selectors", () => {
  const picks = [{ point: [1, 2, 3] as [number, number, number], bodyId: "b2" }, { point: [4, 5, 6] as [number, number, number], bodyId: "b2" }];
  it("selected faces replace the whole selector and pick the one body of a multi-body part", () => {
    expect(useSelectedFaces(picks, 2)).toEqual({ selector: { near: [[1, 2, 3], [4, 5, 6]] }, target: "b2" });
    expect(useSelectedFaces(picks, 1).target).toBeNull();
  });
  it("selected edges replace picks and ids but keep the other criteria", () => {
    expect(useSelectedEdges({ ids: [3], parallel: "Z", near: [[0, 0, 0]] }, picks.slice(0, 1), 1).selector).toEqual({ parallel: "Z", near: [[1, 2, 3]] });
  });
  it("drops empty values (and false, for edges)", () => {
    expect(setFaceKey({ near: [[0, 0, 0]], normal: "+Z" }, "near", [])).toEqual({ normal: "+Z" });
    expect(setFaceKey({ plane: "max_z" }, "plane", undefined)).toEqual({});
    expect(setEdgeKey({ all: true, type: "line" }, "all", false)).toEqual({ type: "line" });
    expect(parseIds("3, 7;x 12  -1 4.5")).toEqual([3, 7, 12]);
  });
});

describe("sections", () => {
  it.each([
    ["loft", 1, 1, { text: "A loft needs at least two section sketches — there is only one before this feature.", createSketch: true }],
    ["boundary", 0, 0, { text: "A boundary needs at least two section sketches — there are none before this feature.", createSketch: true }],
    ["loft", 1, 3, { text: "A loft needs at least two section sketches.", createSketch: false }],
    ["loft", 2, 3, null],
  ] as const)("%s with %d sections and %d sketches", (kind, n, above, expected) => expect(twoSectionWarning(kind, n, above)).toEqual(expected));

  it("marks sections that are not above the feature and offers only unused sketches", () => {
    const above = sketchesBefore(features, "l1", null);
    expect(sectionRows(features, above, ["s2", "s3"]).map((r) => [r.label, r.misplaced])).toEqual([["Sketch 2", false], ["Sketch 3", true]]);
    expect(addableSections(features, above, ["s2"], []).map((o) => o.value)).toEqual(["s1"]);
  });
});

describe("value switches", () => {
  it.each([
    [{ radius: 5 }, "diameter", { diameter: 10 }],
    [{ diameter: "w" }, "radius", { radius: "(w) / 2" }],
    [{ radius: "r + 1" }, "diameter", { diameter: "(r + 1) * 2" }],
    [{ center: [0, 0] }, "diameter", { center: [0, 0], diameter: 20 }],
    [{}, "radius", { radius: 10 }],
  ])("circle %o to %s", (profile, to, expected) => expect(switchCircleSize(profile, to as never)).toEqual(expected));

  it("keeps a segment's end point, appends from the last end, and remembers the other path type", () => {
    expect(switchSegment({ line: [4, 5] }, "arc")).toEqual({ arc: { through: [4, 5], to: [4, 5] } });
    expect(switchSegment({ arc: { through: [1, 1], to: [2, 0] } }, "line")).toEqual({ line: [2, 0] });
    expect(appendSegment([{ arc: { through: [1, 1], to: [2, 0] } }])).toEqual([{ arc: { through: [1, 1], to: [2, 0] } }, { line: [2, 0] }]);
    const mine = { plane: { base: "XY" }, start: [1, 1], segments: [{ line: [9, 9] }] };
    const toHelix = switchPathType(mine, "helix", {});
    expect(toHelix.path).toEqual({ helix: { radius: 10, pitch: 5, turns: 5 } });
    expect(switchPathType(toHelix.path, "segments", toHelix.memory).path).toEqual(mine);
    expect(basePlane("XZ", "")).toEqual({ base: "XZ" });
  });

  it("offers only patternable features above this one", () => {
    expect(patternCandidates([...features, { id: "h", type: "hole", suppressed: true }, { id: "p", type: "mirror" }], "p", null)).toEqual([
      { id: "e1", label: "Extrude 1", suppressed: false },
      { id: "l1", label: "Loft 1", suppressed: false },
      { id: "h", label: "Hole 1", suppressed: true },
    ]);
  });
});

import { axisLegend, kNewProfiles, profileSummary } from "./form_controls";
import { profileLoops } from "../sketch/geometry";

describe("sketch profiles", () => {
  it("summarises the outline preview of the default profiles and of broken ones", () => {
    const ok = profileLoops([kNewProfiles.rect!, kNewProfiles.circle!] as never);
    expect(profileSummary(ok)).toEqual({ text: "2 closed", messages: [] });
    const bad = profileLoops([{ kind: "circle", center: [0, 0], radius: -1 }, { kind: "polygon", center: [0, 0], sides: 2, radius: 5 }] as never);
    expect(profileSummary(bad).text).toBe("2 profile errors");
    expect(profileSummary(bad).messages).toHaveLength(2);
    expect([axisLegend("XY"), axisLegend("XZ"), axisLegend("YZ")]).toEqual(["u = X, v = Y", "u = X, v = Z", "u = Y, v = Z"]);
  });
});

describe("a new extrude from a sketch on a body's face", () => {
  const on = [{ id: "b", type: "box" }, { id: "top", type: "sketch", plane: { face: { plane: "max_z" } } }, { id: "xy", type: "sketch", plane: { base: "XY" } }];
  it.each([
    ["a cut goes into the material", { type: "extrude", sketch: "top", operation: "cut" }, true, { type: "extrude", sketch: "top", operation: "cut", direction: "reverse" }],
    ["leaving the cut goes out again", { type: "extrude", sketch: "top", operation: "add", direction: "reverse" }, true, { type: "extrude", sketch: "top", operation: "add" }],
    ["a symmetric cut stays", { type: "extrude", sketch: "top", operation: "cut", direction: "symmetric" }, true, { type: "extrude", sketch: "top", operation: "cut", direction: "symmetric" }],
    ["a sketch on a base plane keeps the normal", { type: "extrude", sketch: "xy", operation: "cut" }, true, { type: "extrude", sketch: "xy", operation: "cut" }],
    ["an edited feature keeps its direction", { type: "extrude", sketch: "top", operation: "cut" }, false, { type: "extrude", sketch: "top", operation: "cut" }],
    ["through all with Auto cuts into the material", { type: "extrude", sketch: "top", through: true }, true, { type: "extrude", sketch: "top", through: true, operation: "cut", direction: "reverse" }],
    ["through all keeps a chosen join", { type: "extrude", sketch: "top", through: true, operation: "add" }, true, { type: "extrude", sketch: "top", through: true, operation: "add" }],
    ["through all from a base plane stays Auto", { type: "extrude", sketch: "xy", through: true }, true, { type: "extrude", sketch: "xy", through: true }],
    ["an edited through all keeps its operation", { type: "extrude", sketch: "top", through: true }, false, { type: "extrude", sketch: "top", through: true }],
  ])("%s", (_l, draft, isNew, expected) => expect(extrudeDirectionFor(draft, on, isNew)).toEqual(expected));
});
