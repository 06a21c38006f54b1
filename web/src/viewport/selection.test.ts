import { describe, expect, it } from "vitest";
import type { EntityRef } from "../store/ui_store";
import {
  clickSelection,
  combineSelection,
  cycleIndex,
  orderCandidates,
  pickChannels,
  pickTolerance,
  rectMode,
  rectStyle,
  segmentMeetsRect,
  triangleTouchesRect,
  type Rect,
} from "./selection";

const face = (id: number, bodyId = "m/b"): EntityRef => ({ bodyId, kind: "face", id });
const edge = (id: number, bodyId = "m/b"): EntityRef => ({ bodyId, kind: "edge", id });

describe("pick tolerance", () => {
  it.each([
    ["mouse", false, 1, 6],
    ["touch", false, 1, 16],
    ["mouse", true, 1, 16],
    ["pen", false, 1, 11],
    ["mouse", false, 3, 2],
    ["touch", false, 2, 8],
  ])("%s (touch mode %s, magnifier %s) → %s px", (kind, touchMode, mag, t) => {
    expect(pickTolerance(kind, touchMode, mag)).toBe(t);
  });
});

describe("what a pick looks for", () => {
  it.each([
    ["any", "shaded-edges", { faces: true, edges: true, vertices: true }],
    ["any", "shaded", { faces: true, edges: false, vertices: false }],
    ["any", "wireframe", { faces: false, edges: true, vertices: true }],
    ["vertex", "shaded", { faces: false, edges: false, vertices: true }],
    ["edge", "shaded-edges", { faces: false, edges: true, vertices: false }],
    ["face", "hidden-lines", { faces: true, edges: false, vertices: false }],
  ] as const)("filter %s in %s", (filter, mode, channels) => {
    expect(pickChannels(filter, mode)).toEqual(channels);
  });
});

describe("selection changes", () => {
  const a = face(1);
  const b = face(2);
  const c = edge(3);
  it.each([
    ["replace", [a, b], [b, c], [b, c]],
    ["add", [a, b], [b, c], [a, b, c]],
    ["toggle", [a, b], [b, c], [a, c]],
    ["replace", [a], [c, c], [c]],
  ] as const)("%s", (mode, current, found, result) => {
    expect(combineSelection(current, found, mode)).toEqual(result);
  });

  it("a click replaces, an additive click toggles, an empty click clears unless additive, and the body filter takes the body", () => {
    expect(clickSelection([a, b], c, false, "any")).toEqual([c]);
    expect(clickSelection([a, b], b, true, "any")).toEqual([a]);
    expect(clickSelection([a], b, true, "any")).toEqual([a, b]);
    expect(clickSelection([a, b], null, false, "any")).toEqual([]);
    expect(clickSelection([a, b], null, true, "any")).toEqual([a, b]);
    expect(clickSelection([], face(9, "m/x"), false, "body")).toEqual([{ bodyId: "m/x", kind: "body" }]);
  });

  it("a drag to the right is window style, to the left crossing; Ctrl or Meta toggle before Shift adds", () => {
    expect([rectStyle(100, 100), rectStyle(100, 180), rectStyle(100, 99)]).toEqual(["window", "window", "crossing"]);
    expect([rectMode({}), rectMode({ shiftKey: true }), rectMode({ metaKey: true, shiftKey: true }), rectMode({ ctrlKey: true })]).toEqual(["replace", "add", "toggle", "toggle"]);
  });
});

describe("select other", () => {
  it.each([
    [null, 1, 3, 0],
    [null, -1, 3, 2],
    [2, 1, 3, 0],
    [0, -1, 3, 2],
    [1, 1, 3, 2],
    [null, 1, 0, null],
  ] as const)("from %s step %s among %s → %s", (current, step, n, next) => {
    expect(cycleIndex(current, step, n)).toBe(next);
  });

  it("orders vertices first, then faces and edges by depth with edges counted nearer (an edge wins a tie), without duplicates", () => {
    const v = { bodyId: "m/b", kind: "vertex" as const, id: 7 };
    const order = orderCandidates(
      [{ ref: v, depth: 9 }],
      [{ ref: face(1), depth: 5 }, { ref: face(2), depth: 8 }, { ref: face(1), depth: 12 }],
      [{ ref: edge(3), depth: 5.5 }, { ref: edge(4), depth: 7 }],
      0.5,
      "any",
    );
    expect(order).toEqual([v, edge(3), face(1), edge(4), face(2)]);
    expect(orderCandidates([], [{ ref: face(1), depth: 1 }, { ref: face(2, "m/c"), depth: 2 }], [{ ref: edge(3), depth: 3 }], 0, "body")).toEqual([
      { bodyId: "m/b", kind: "body" },
      { bodyId: "m/c", kind: "body" },
    ]);
  });
});

describe("rectangle tests", () => {
  const r: Rect = { x0: 10, y0: 10, x1: 20, y1: 20 };
  it.each([
    [[0, 15], [30, 15], true],
    [[0, 0], [30, 30], true],
    [[0, 0], [9, 30], false],
    [[12, 12], [13, 13], true],
    [[0, 25], [30, 25], false],
    [[21, 0], [21, 30], false],
  ] as const)("segment %j–%j meets: %s", (a, b, hit) => {
    expect(segmentMeetsRect(r, [...a], [...b])).toBe(hit);
  });

  it.each([
    ["a corner inside", [15, 15], [40, 15], [15, 40], true],
    ["the rectangle inside the triangle", [0, 0], [100, 0], [0, 100], true],
    ["an edge through it", [0, 12], [30, 12], [15, -40], true],
    ["beside it", [30, 0], [40, 0], [30, 40], false],
    ["its box overlaps but it does not", [0, 0], [9, 0], [0, 30], false],
  ] as const)("triangle with %s", (_, a, b, c, hit) => {
    expect(triangleTouchesRect(r, [...a], [...b], [...c])).toBe(hit);
  });
});
