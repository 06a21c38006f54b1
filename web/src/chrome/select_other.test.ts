import { describe, expect, it } from "vitest";
import { cycle, pickedSelection } from "./select_other";

describe("select other", () => {
  it.each([[0, 1, 3, 1], [2, 1, 3, 0], [0, -1, 3, 2], [1, -1, 3, 0], [0, 1, 0, 0]])("from %i by %i in %i goes to %i", (at, by, n, next) => {
    expect(cycle(at, by, n)).toBe(next);
  });

  it("replaces the selection or adds to it once", () => {
    const a = { bodyId: "m/a", kind: "face" as const, id: 1 };
    const b = { bodyId: "m/a", kind: "edge" as const, id: 4 };
    expect(pickedSelection([a], b, false)).toEqual([b]);
    expect(pickedSelection([a], b, true)).toEqual([a, b]);
    expect(pickedSelection([a, b], { ...b }, true)).toEqual([a, b]);
  });
});
