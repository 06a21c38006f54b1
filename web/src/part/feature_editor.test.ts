import { describe, expect, it } from "vitest";
import { checkField, commitPlan, defaultDraft, draftOperations, editorKey, isConsumed, parameterContext, polylineMidpoint, positive, previewStatus, prune, readField, statusText } from "./feature_editor";
import { displayName, displayNameOf, kindLabel, placeholderName, windowWords } from "./catalogue";
import type { PartDocument, PartReport } from "./part_state";

const features = [
  { id: "s1", type: "sketch" },
  { id: "e1", type: "extrude", sketch: "s1", distance: 10 },
  { id: "s2", type: "sketch", name: "Top" },
  { id: "s3", type: "sketch" },
  { id: "b1", type: "box", suppressed: true },
];
const doc: PartDocument = { features };
const withBody: PartReport = { revision: 1, bodies: [{ bodyId: "b", name: "b", meshPath: "m", bbox: { min: [-10, 0, 0], max: [30, 20.0004, 7.25] } }] };

describe("catalogue names", () => {
  it("labels unknown kinds by their tag and numbers unnamed features by kind", () => {
    expect(kindLabel("linear_pattern")).toBe("Linear Pattern");
    expect(kindLabel("weld_bead")).toBe("Weld Bead");
    expect(features.map((f) => displayName(features, f))).toEqual(["Sketch 1", "Extrude 1", "Top", "Sketch 3", "Box 1"]);
    expect(placeholderName([...features, { id: "x", type: "sketch", name: "Sketch 4" }], "sketch")).toBe("Sketch 5");
  });

  it("names each list by its own order, a feature outside it by its kind's count, and a changed list anew", () => {
    // Names are counted once per list; a list the store replaces is counted again.
    const moved = [features[3]!, features[0]!, features[1]!];
    expect(moved.map((f) => displayName(moved, f))).toEqual(["Sketch 1", "Sketch 2", "Extrude 1"]);
    expect(features.map((f) => displayName(features, f))).toEqual(["Sketch 1", "Extrude 1", "Top", "Sketch 3", "Box 1"]);
    expect(displayName(features, { id: "new", type: "sketch" })).toBe("Sketch 3");
    expect(displayName(features, { id: "s1", type: "box" })).toBe("Box 1");
    expect(displayNameOf(moved, "s2")).toBe("s2");
    const messages = features.map((f) => windowWords(`feature '${f.id}' failed`, features));
    expect(messages).toEqual(["Sketch 1 failed", "Extrude 1 failed", "Top failed", "Sketch 3 failed", "Box 1 failed"]);
  });

  it.each([
    // The opened faces were the body's before the shell, which the window shows no more: counted, not numbered.
    ["hollowed (wall 2), open face(s) [5]", "hollowed (wall 2), open 1 face"],
    ["hollowed (wall 1.5), open face(s) [2, 7, 9]; curved faces fitted as B-splines within 2.0e-5 mm",
     "hollowed (wall 1.5), open 3 faces; curved faces fitted as B-splines within 2.0e-5 mm"],
    // Faces of the body as it is shown keep their numbers.
    ["shell: face 2 has a pole", "shell: face 2 has a pole"],
    ["drafted 2 face(s) [1, 3] by 3°", "drafted 2 face(s) Face 1, Face 3 by 3°"],
  ])("names a shell's opened faces by their count: %s", (message, shown) => {
    expect(windowWords(message, features)).toBe(shown);
    expect(isConsumed(features, "s1")).toBe(true);
    expect(isConsumed(features, "s3")).toBe(false);
    expect(isConsumed([...features, { id: "e2", type: "extrude", sketch: "s3" }], "s3")).toBe(true);
  });
});

describe("default drafts", () => {
  it.each([
    ["extrude", {}, { sketch: "s3", distance: 10 }],
    ["extrude", { after: "e1" }, { sketch: "s1" }],
    ["extrude", { selectedFeatureId: "s2" }, { sketch: "s2" }],
    ["hole", { report: withBody }, { plane: { face: { plane: "max_z" } }, points: [[10, 10]], size: "M6", through: true }],
    ["hole", {}, { plane: { base: "XY" }, points: [[0, 0]] }],
    ["plane", { report: withBody }, { base: "XY", offset: 7.25 }],
    ["plane", {}, { offset: 10 }],
    ["loft", {}, { sections: ["s2", "s3"] }],
    ["loft", { selectedFeatureId: "s3" }, { sections: ["s2", "s3"] }],
    ["loft", { selectedFeatureId: "s1" }, { sections: ["s1", "s2"] }],
    ["loft", { selectedFeatureId: "e1" }, { sections: ["s2", "s3"] }],
    ["boundary", { after: "e1" }, { sections: ["s1"] }],
    ["linear_pattern", {}, { features: ["e1"], count: 3, spacing: 20 }],
    ["mirror", { selectedFeatureId: "b1" }, { features: ["b1"], plane: { base: "YZ" } }],
    ["fillet", { edgePicks: [[1, 2, 3]] }, { edges: { near: [[1, 2, 3]] }, radius: 2 }],
    ["shell", {}, { openFaces: { plane: "max_z" }, thickness: 2 }],
    ["resize_hole", {}, { faces: { surface: "cylinder", concave: true }, diameter: 6 }],
    ["thread", { facePicks: [[0, 0, 1]] }, { faces: { near: [[0, 0, 1]], surface: "cylinder" } }],
  ])("%s with %o", (kind, ctx, expected) => {
    expect(defaultDraft(kind, { document: doc, ...ctx } as never)).toMatchObject({ type: kind, ...expected });
  });

  it.each<[string, Record<string, unknown>, string[]]>([
    ["three sketches drawn for it", {}, ["a", "b", "c"]],
    ["three sketches, the last selected", { selectedFeatureId: "c" }, ["a", "b", "c"]],
    ["three sketches, the middle one selected", { selectedFeatureId: "b" }, ["a", "b"]],
    ["inserted after the second", { after: "b" }, ["a", "b"]],
  ])("a loft of %s takes every sketch no feature takes yet", (_what, ctx, sections) => {
    const sketches = [{ id: "u", type: "sketch" }, { id: "x", type: "extrude", sketch: "u" }, ...["a", "b", "c"].map((id) => ({ id, type: "sketch" }))];
    expect(defaultDraft("loft", { document: { features: sketches }, ...ctx })).toEqual({ type: "loft", sections });
    expect(defaultDraft("boundary", { document: { features: [...sketches, { id: "d", type: "sketch" }] }, ...ctx }).sections).toEqual(
      ctx.selectedFeatureId || ctx.after ? sections : [...sections, "d"],
    );
  });

  it("picks the point halfway along an edge, rounded", () => {
    expect(polylineMidpoint([[0, 0, 0], [1, 0, 0], [1, 3, 0]])).toEqual([1, 1, 0]);
    expect(polylineMidpoint([[0, 0, 0], [-0.0001, 0.33333, 0]])).toEqual([0, 0.167, 0]);
  });
});

describe("draft to operations", () => {
  const stored = { id: "e1", type: "extrude", sketch: "s1", distance: 10, draftAngle: 2 };
  const list = [stored];
  it.each([
    ["nothing changed", { ...stored }, []],
    ["a cleared optional field is sent as null", { ...stored, draftAngle: "" }, [{ op: "update_feature", id: "e1", patch: { draftAngle: null } }]],
    ["the default name is not sent", { ...stored, name: "Extrude 1" }, []],
    ["another name is", { ...stored, name: "Boss" }, [{ op: "update_feature", id: "e1", patch: { name: "Boss" } }]],
    ["a changed nested value", { ...stored, distance: "w/2" }, [{ op: "update_feature", id: "e1", patch: { distance: "w/2" } }]],
  ])("edit: %s", (_l, draft, ops) => expect(draftOperations({ featureId: "e1" }, draft, list)).toEqual(ops));

  it("adds a pruned new feature behind `after`", () => {
    const draft = { id: "tmp", type: "hole", name: "", points: [[1, undefined]], counterbore: { diameter: "", depth: 3 }, fit: undefined };
    expect(draftOperations({ after: "s1" }, draft, list)).toEqual([
      { op: "add_feature", feature: { type: "hole", points: [[1, ""]], counterbore: { depth: 3 } }, after: "s1" },
    ]);
    expect(prune({ a: [null, { b: "" }] })).toEqual({ a: ["", {}] });
  });
});

describe("preview status", () => {
  const committed = { document: { features: [{ id: "e1", type: "extrude" }, { id: "f1", type: "fillet" }] }, report: { revision: 1, features: [{ id: "f1", status: "error", message: "radius too big" }] } as PartReport };
  const preview = (records: Array<{ id: string; status: string; message?: string }>, extra: unknown[] = []) => ({
    document: { features: [...committed.document.features, ...extra] } as PartDocument,
    report: { revision: 1, features: records } as PartReport,
  });
  it.each([
    ["ok with a message", "e1", preview([{ id: "e1", status: "ok", message: "2 faces" }, { id: "f1", status: "ok" }]), { state: "ok", message: "2 faces" }],
    ["breaking a later feature", "e1", preview([{ id: "e1", status: "ok" }, { id: "f1", status: "error", message: "lost edge" }]), { state: "error", message: "Breaks Fillet 1: lost edge", blocks: true }],
    ["an error that existed before", "e1", preview([{ id: "e1", status: "ok" }, { id: "f1", status: "error", message: "radius too big" }]), { state: "error", blocks: false }],
    ["the new feature failing", null, preview([{ id: "n", status: "error", message: "no sketch" }], [{ id: "n", type: "hole" }]), { state: "error", message: "no sketch", blocks: true }],
    ["the command failing", "e1", { ok: false as const, error: { message: "" } }, { state: "error", message: "Error", blocks: true }],
    ["breaking a later feature, said with ids", "e1", preview([{ id: "e1", status: "ok" }, { id: "f1", status: "error", message: "edge of feature 'e1' is gone" }]), { state: "error", message: "Breaks Fillet 1: edge of Extrude 1 is gone" }],
    ["a new cut that removes nothing", null, preview([{ id: "n", status: "ok", message: "through all; its cut does nothing: it lies off the body" }], [{ id: "n", type: "extrude" }]), { state: "warning", message: "through all; its cut does nothing: it lies off the body; Reverse the direction to cut into the body" }],
    ["a reversed cut that removes nothing", null, preview([{ id: "n", status: "ok", message: "its cut does nothing: it lies off the body" }], [{ id: "n", type: "extrude", direction: "reverse" }]), { state: "warning", message: "its cut does nothing: it lies off the body; Set the direction to Normal to cut the other way, or move the sketch onto the body" }],
    ["a pattern whose copies cut nothing", null, preview([{ id: "n", status: "ok", message: "1 of 3 instances cut nothing: it lies off the body" }], [{ id: "n", type: "linear_pattern" }]), { state: "warning", message: "1 of 3 instances cut nothing: it lies off the body" }],
    ["a body in pieces stays ok", "e1", preview([{ id: "e1", status: "ok", message: "warning: body b0 now has 2 disconnected pieces" }, { id: "f1", status: "ok" }]), { state: "ok" }],
    ["the new feature failing on a deleted sketch", null, preview([{ id: "n", status: "error", message: "unknown sketch id 's7'" }], [{ id: "n", type: "extrude" }]), { state: "error", message: "the sketch it uses no longer exists" }],
  ])("%s", (_l, id, result, expected) => expect(previewStatus(result, id, committed)).toMatchObject(expected));

  it.each([
    [{ state: "busy" }, true, true, "Previewing…"],
    [{ state: "idle" }, true, true, "Waiting for changes…"],
    [{ state: "idle" }, false, true, "No changes"],
    [{ state: "ok", message: "fine" }, true, true, "OK · fine"],
    [{ state: "ok" }, true, false, "Live preview is off"],
    [{ state: "warning", message: "its cut does nothing" }, true, true, "Warning · its cut does nothing"],
  ])("status line of %o", (status, hasOps, live, text) => expect(statusText(status as never, hasOps, live)).toBe(text));
});

describe("after a commit", () => {
  const before = [{ id: "s1", type: "sketch" }];
  it("chains a new sketch into its `then` editor with the sketch set", () => {
    const after = { document: { features: [...before, { id: "s2", type: "sketch" }] } };
    expect(commitPlan("p", { type: "sketch", then: "revolve" }, before, after)).toEqual({ select: "s2", resetVisibility: [], next: { type: "revolve", draftPatch: { sketch: "s2" } }, hint: null });
  });
  it("offers the ready hint for a sketch with regions nothing consumes, and resets consumed sketches' visibility", () => {
    const withRegions = { document: { features: [...before, { id: "s2", type: "sketch" }] }, report: { revision: 2, sketches: [{ id: "s2", regions: 1 }] } as PartReport };
    expect(commitPlan("p", { type: "sketch" }, before, withRegions).hint).toBe("s2");
    const noRegions = { ...withRegions, report: { revision: 2, sketches: [{ id: "s2", regions: 0 }] } as PartReport };
    expect(commitPlan("p", { type: "sketch" }, before, noRegions).hint).toBeNull();
    const loft = { document: { features: [...before, { id: "l", type: "loft", sections: ["s1", "s0"] }] } };
    expect(commitPlan("p", { type: "loft" }, before, loft)).toMatchObject({ select: "l", resetVisibility: ["p:s1", "p:s0"], hint: null });
  });
});

describe("fields", () => {
  const ctx = parameterContext([{ name: "w", value: 40 }, { name: "bad", value: "nope(" }]);
  it.each([
    ["", { required: true }, { error: "Value required" }],
    [12, { rule: positive("Distance") }, { error: null, valueLine: null, value: 12 }],
    [-1, { rule: positive("Distance") }, { error: "Distance must be greater than 0" }],
    ["w/2 + 5", { unit: "mm" }, { error: null, valueLine: "= 25 mm", value: 25 }],
    ["bad * 2", {}, { error: 'Parameter "bad" has an error' }],
    ["zz + 1", {}, { value: null }],
  ])("%s", (value, options, expected) => expect(checkField(value as never, options as never, ctx)).toMatchObject(expected));

  it("reads lengths in the display unit and keeps other units as typed", () => {
    expect(readField("2", "mm", "in")).toEqual({ ok: true, value: 50.8 });
    expect(readField("3 cm", "mm", "mm")).toEqual({ ok: true, value: 30 });
    expect(readField("2 furlongs", "mm", "mm")).toEqual({ ok: false, error: 'Unknown unit "furlongs" (use mm, cm, m, in or ft)' });
    expect(readField("45", "deg", "in")).toEqual({ ok: true, value: 45 });
    expect(readField("  ", "mm", "mm")).toEqual({ ok: true, value: undefined });
  });

  it.each([
    [{ key: "Escape" }, { inMenu: false, inCombo: false, textInEditor: false }, "cancel"],
    [{ key: "Escape" }, { inMenu: true, inCombo: false, textInEditor: false }, null],
    [{ key: "Enter", ctrlKey: true }, { inMenu: true, inCombo: false, textInEditor: false }, "commit"],
    [{ key: "Enter" }, { inMenu: false, inCombo: false, textInEditor: true }, "commit"],
    [{ key: "Enter", shiftKey: true }, { inMenu: false, inCombo: false, textInEditor: true }, null],
    [{ key: "Enter" }, { inMenu: false, inCombo: true, textInEditor: true }, null],
    [{ key: "Enter", isComposing: true }, { inMenu: false, inCombo: false, textInEditor: true }, null],
  ])("key %o in %o", (e, focus, action) => expect(editorKey(e, focus)).toBe(action));
});
