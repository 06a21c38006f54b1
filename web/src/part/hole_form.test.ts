import { describe, expect, it } from "vitest";
import { calloutBox, effectiveHole, pickPosition, previewCallout, setCustom, setThreadFaces, setThreadStandard, sizeOptions, startFaceLine, threadSummary, toggleCounterbore, type PositionClick } from "./hole_form";
import type { PartReport } from "./part_state";

describe("hole drafts", () => {
  it.each([
    [{ size: "1/4" }, { standard: true, kind: "clearance", std: "ansi", end: "blind" }],
    [{ kind: "tapped", size: "M6", through: true }, { kind: "tapped", std: "iso", end: "through_all" }],
    [{ diameter: 5, counterbore: { diameter: 9, depth: 3 } }, { standard: false, kind: "counterbore" }],
    [{ diameter: 5, endCondition: "up_to_face" }, { standard: false, kind: "simple", end: "up_to_face" }],
  ])("%o is %o", (draft, expected) => expect(effectiveHole(draft)).toMatchObject(expected));

  it("lists sizes with a placeholder or the stored outsider first, and previews the callout", () => {
    expect(sizeOptions("iso", "clearance", undefined).slice(0, 2)).toEqual(["Choose…", "M1"]);
    expect(sizeOptions("iso", "tapped", "M6x0.5")[0]).toBe("M6x0.5");
    expect(previewCallout({ kind: "tapped", size: "M6x0.5" })).toBe('Unknown ISO metric size "M6x0.5"');
    expect(previewCallout({ kind: "counterbore", size: "M3.5" })).toBe("Ø3.9 · counterbore (no table value: set it below)");
    expect(previewCallout({ diameter: 5 })).toBeNull();
  });

  it("builds and removes custom-size objects; a tapped hole keeps its entry countersink", () => {
    expect(toggleCounterbore({ diameter: 5 }, true)).toEqual({ diameter: 5, counterbore: { diameter: 9, depth: 3 } });
    expect(toggleCounterbore({ diameter: "d" }, true).counterbore).toEqual({ diameter: 12, depth: 3 });
    expect(setCustom({ counterbore: { diameter: 9 } }, "counterbore", "diameter", "", "counterbore")).toEqual({});
    expect(setCustom({ countersink: { angle: 90 } }, "countersink", "angle", undefined, "tapped")).toEqual({ countersink: {} });
    expect(setCustom({}, "counterdrill", "depth", 2, "counterdrill")).toEqual({ counterdrill: { depth: 2 } });
  });

  it.each([
    [{ ref: "pl1" }, "Start face: plane pl1. Positions are (u, v) on the face (u along X, or Y for faces facing ±X)."],
    [{ face: { plane: "max_z" } }, "Start face: the max z face. Positions are (u, v) on the face (u along X, or Y for faces facing ±X)."],
    [{ face: { normal: "+X" } }, "Start face: the face facing +X. Positions are (u, v) on the face (u along X, or Y for faces facing ±X)."],
    [{ base: "XY" }, null],
  ])("start face of %o", (plane, line) => expect(startFaceLine(plane)).toBe(line));

  it("shows the callout of the previewed hole with its count", () => {
    const preview = { revision: 1, holes: [{ feature: "old", lines: ["x"] }, { feature: "new", lines: ["Ø6.6 THRU", "M6"] }] } as PartReport;
    expect(calloutBox(preview, null, [{ id: "old" }], 3)).toEqual(["3X Ø6.6 THRU", "M6"]);
    expect(calloutBox(preview, "old", [{ id: "old" }], 1)).toEqual(["x"]);
  });
});

describe("picking hole positions", () => {
  const down = (x: number, y: number, z: number, normal: [number, number, number] | null, shift = false): PositionClick => ({
    point: [x, y, z],
    planarNormal: normal,
    rayOrigin: [x, y, z + 100],
    rayDirection: [0, 0, -1],
    shift,
  });
  it("starts on the first planar face, appends clicks, ignores curved faces and moves with Shift", () => {
    const start = { type: "hole", plane: { base: "XY" }, points: [[0, 0]] };
    const first = pickPosition(start, { frame: null, picked: false }, down(10.004, -2.5, 20, [0, 0, 1]));
    if (typeof first === "string") throw new Error(first);
    expect(first.draft).toMatchObject({ plane: { face: { near: [[10.004, -2.5, 20]] } }, points: [[10, -2.5]] });
    const second = pickPosition(first.draft, first.state, down(3, 4, 20, null));
    if (typeof second === "string") throw new Error(second);
    expect(second.draft.points).toEqual([[10, -2.5], [3, 4]]);
    expect(pickPosition(second.draft, { frame: null, picked: true }, down(1, 1, 1, null))).toBe("swallow");
    expect(pickPosition(second.draft, second.state, { ...down(0, 0, 0, null), point: null })).toBe("pass");
    const side = pickPosition(second.draft, second.state, { point: [50, 2, 7], planarNormal: [1, 0, 0], rayOrigin: [150, 2, 7], rayDirection: [-1, 0, 0], shift: true });
    if (typeof side === "string") throw new Error(side);
    // on a face facing +X, u runs along Y and v = n × u along Z
    expect(side.draft).toMatchObject({ plane: { face: { near: [[50, 2, 7]] } }, points: [[10, -2.5], [3, 4], [2, 7]] });
  });
});

describe("thread form", () => {
  it("drops the size with the standard, asks for cylinders and summarises the previewed thread", () => {
    expect(setThreadStandard({ size: "M6", standard: "iso" }, "ansi")).toEqual({ standard: "ansi" });
    expect(setThreadStandard({ size: "1/4-20 UNC", standard: "ansi" }, "iso")).toEqual({});
    expect(setThreadFaces({}, { near: [[1, 2, 3]] })).toEqual({ faces: { near: [[1, 2, 3]], surface: "cylinder" } });
    expect(setThreadFaces({}, { surface: "cone" })).toEqual({ faces: { surface: "cone" } });
    const preview = { revision: 1, threads: [{ feature: "t1", designation: "M6x1.0", internal: false, length: 12.345 }] } as PartReport;
    expect(threadSummary(preview, "t1", [], {})).toBe("M6x1.0 - 6g · external · 12.35 mm long");
    expect(threadSummary(preview, "t1", [], { threadClass: "4h" })).toBe("M6x1.0 - 4h · external · 12.35 mm long");
  });
});
