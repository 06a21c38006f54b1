import { describe, expect, it } from "vitest";
import { solveSketchInPage } from "./solve_fallback";

describe("sketch solves in the page", () => {
  it("solves with the part's parameters and counts regions and open segments", () => {
    const square = [[0, 0], [9, 0], [9, 9], [0, 9]] as Array<[number, number]>;
    const entities = [
      ...square.map((p, i) => ({ id: `l${i}`, type: "line", start: p, end: square[(i + 1) % 4] })),
      { id: "c", type: "circle", center: [4, 4], radius: 1 },
      { id: "t", type: "line", start: [9, 9], end: [12, 12] },
    ];
    const r = solveSketchInPage([{ name: "r", value: 2 }], {
      entities,
      dimensions: [{ id: "d", type: "radius", refs: ["c"], value: "r" }],
      profiles: [{ kind: "circle", radius: 1 }],
    });
    expect(r.solved).toBe(true);
    expect((r.entities[4] as { radius: number }).radius).toBeCloseTo(2, 6);
    expect(r.regions).toBe(2);
    expect(r.openSegments).toEqual(["t"]);
  });

  it("words a dimension that uses a parameter in error", () => {
    expect(() =>
      solveSketchInPage([{ name: "r", value: "r+1" }], {
        entities: [{ id: "c", type: "circle", center: [0, 0], radius: 1 }],
        dimensions: [{ id: "d", type: "radius", refs: ["c"], value: "r" }],
      }),
    ).toThrow('dimension \'d\': parameter "r" is invalid (Circular reference: r → r)');
  });
});
