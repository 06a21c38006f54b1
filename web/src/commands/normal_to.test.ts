import { describe, expect, it } from "vitest";
import type { KdmMesh } from "../mesh/kdm";
import { faceShape, normalToPlan } from "./normal_to";

describe("normal to", () => {
  it.each([
    [[{ kind: "plane", normal: [0, 0, 1] }, { kind: "plane", normal: [1, 0, 0] }], null, { kind: "twoFaces", a: [0, 0, 1], b: [1, 0, 0] }],
    [[{ kind: "plane", normal: [0, 1, 0] }, { kind: "other" }], null, { kind: "direction", direction: [0, 1, 0] }],
    [[{ kind: "axis", axis: [0, 0, 1] }], null, { kind: "axis", axis: [0, 0, 1] }],
    [[{ kind: "other" }, { kind: "plane", normal: [0, 0, 1] }], null, { kind: "refuse" }],
    [[], [0, 0, 1], { kind: "direction", direction: [0, 0, 1] }],
    [[], null, { kind: "direction", direction: null }],
  ] as const)("%j (sketch %j) → %j", (faces, sketch, plan) => {
    expect(normalToPlan(faces as never, sketch as never)).toEqual(plan);
  });

  it("tells a flat face from a curved one by its vertex normals", () => {
    const mesh = {
      faceIds: Uint32Array.from([7, 9]),
      faceRanges: Uint32Array.from([0, 3, 3, 3]),
      indices: Uint32Array.from([0, 1, 2, 3, 4, 5]),
      normals: Float32Array.from([0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1]),
    } as unknown as KdmMesh;
    expect(faceShape(mesh, 7)).toEqual({ kind: "plane", normal: [0, 0, 1] });
    expect(faceShape(mesh, 9).kind).not.toBe("plane");
    expect(faceShape(mesh, 3)).toEqual({ kind: "other" });
  });
});
