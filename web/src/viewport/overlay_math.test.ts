import { describe, expect, it } from "vitest";
import {
  beyondCut,
  clipSegments,
  dragOffset,
  facePlaneSection,
  handleHit,
  normalizeZebra,
  referenceCorners,
  referenceLook,
  removedSide,
  sectionForAxis,
  sectionRange,
  VertexColourSources,
  zebraShade,
} from "./overlay_math";
import type { Vec3 } from "./scene_math";

const round = (v: Vec3) => v.map((x) => Math.round(x * 1e6) / 1e6 + 0);

describe("zebra settings", () => {
  it.each([
    [{ count: 2, width: 0.95 }, { count: 4, width: 0.9, direction: "vertical", invert: false }],
    [{ count: 200.4, width: 0.01, direction: "horizontal", invert: true }, { count: 96, width: 0.1, direction: "horizontal", invert: true }],
    [{ count: 12.6, direction: "diagonal", invert: "yes" }, { count: 13, width: 0.5, direction: "vertical", invert: false }],
    [{ count: "30", width: Number.NaN }, { count: 20, width: 0.5, direction: "vertical", invert: false }],
    [null, { count: 20, width: 0.5, direction: "vertical", invert: false }],
  ])("%j → %j", (raw, clean) => {
    expect(normalizeZebra(raw)).toEqual(clean);
  });

  it("is dark below the width in each period and light after, inverted on request", () => {
    const z = normalizeZebra({ count: 4, width: 0.5 });
    const at = (t: number) => ((2 * Math.PI) / 4) * t; // angle of period fraction t
    expect(zebraShade(at(0.25), z)).toBeCloseTo(0.04);
    expect(zebraShade(at(0.75), z)).toBeCloseTo(0.97);
    expect(zebraShade(at(0.25), { ...z, invert: true })).toBeCloseTo(0.97);
  });
});

describe("section plane", () => {
  it("keeps n·p ≤ offset, or the other half when flipped; the removed side is where the arrow points", () => {
    const s = { normal: [0, 0, 2] as Vec3, offset: 1, flip: false };
    expect(beyondCut(s, [0, 0, 3])).toBeCloseTo(2);
    expect(beyondCut(s, [0, 0, 0])).toBeCloseTo(-1);
    expect(beyondCut({ ...s, flip: true }, [0, 0, 0])).toBeCloseTo(1);
    expect(removedSide(s)).toEqual([0, 0, 1]);
    expect(removedSide({ ...s, flip: true })).toEqual([-0, -0, -1]);
  });

  it("ranges over the box along the normal and defaults to the box middle along an axis", () => {
    const box = { min: [0, -2, 4] as Vec3, max: [10, 2, 8] as Vec3 };
    expect(sectionRange([1, 0, 0], box)).toEqual([0, 10]);
    expect(sectionRange([0, 0, -1], box)).toEqual([-8, -4]);
    expect(sectionRange([1, 0, 0], null)).toEqual([-50, 50]);
    expect(sectionForAxis("z", box)).toEqual({ normal: [0, 0, 1], offset: 6, flip: false });
    expect(sectionForAxis("x", null, undefined, true)).toEqual({ normal: [1, 0, 0], offset: 0, flip: true });
    expect(sectionForAxis("y", box, 1.5)).toMatchObject({ offset: 1.5 });
  });

  it("cuts just inside a planar face and refuses a curved one", () => {
    const flat: Vec3[] = [[0, 0, 5], [1, 0, 5], [0, 1, 5]];
    const up: Vec3[] = [[0, 0, 1], [0, 0, 1], [0, 0, 1]];
    const s = facePlaneSection(flat, up, 10)!;
    expect(s.normal).toEqual([0, 0, 1]);
    expect(s.offset).toBeCloseTo(5 - 0.01);
    expect(facePlaneSection([[0, 0, 5], [1, 0, 5], [0, 1, 5.1]], up, 10)).toBeNull();
    expect(facePlaneSection(flat, [[0, 0, 1], [0, 0, 1], [0, 0.2, 0.98]], 10)).toBeNull();
  });

  it("hits the handle within 16 pixels (26 in touch mode) and drags the offset along the screen normal", () => {
    expect(handleHit([50, 16], [0, 0], [100, 0], false)).toBe(true);
    expect(handleHit([50, 17], [0, 0], [100, 0], false)).toBe(false);
    expect(handleHit([50, 25], [0, 0], [100, 0], true)).toBe(true);
    expect(handleHit([130, 0], [0, 0], [100, 0], true)).toBe(false);
    // One world unit shows as 20 px to the right: 60 px right is 3 units, 60 px down none.
    expect(dragOffset(2, [0, 0], [60, 0], [20, 0])).toBe(5);
    expect(dragOffset(2, [0, 0], [0, 60], [20, 0])).toBe(2);
    expect(dragOffset(2, [0, 0], [60, 0], [0, 0])).toBe(2);
  });
});

describe("vertex colour sources", () => {
  const three = [1, 0, 0, 1, 0, 0, 1, 0, 0];
  const blue = [0, 0, 1, 0, 0, 1, 0, 0, 1];
  it("shows the later of the two sources, the curvature map only in curvature mode, and ignores wrong lengths", () => {
    const c = new VertexColourSources();
    c.setCurvature(new Map([["a", blue]]), "mean");
    c.setHeatmap(new Map([["a", three], ["b", three.slice(3)]]));
    expect(c.coloursFor("a", 3, "curvature")).toBe(three);
    expect(c.coloursFor("a", 3, "shaded")).toBe(three);
    c.touchCurvature();
    expect(c.coloursFor("a", 3, "curvature")).toBe(blue);
    expect(c.coloursFor("a", 3, "shaded-edges")).toBe(three);
    expect(c.coloursFor("b", 3, "shaded")).toBeNull();
    c.setHeatmap(null);
    expect(c.coloursFor("a", 3, "shaded")).toBeNull();
    expect([c.hasCurvatureFor(["a"], "mean"), c.hasCurvatureFor(["a"]), c.hasCurvatureFor(["a"], "gaussian"), c.hasCurvatureFor(["a", "b"])]).toEqual([true, true, false, false]);
  });
});

describe("reference images", () => {
  it("places the corners by width, aspect and rotation in the frame", () => {
    const frame = { origin: [0, 0, 10] as Vec3, u: [1, 0, 0] as Vec3, v: [0, 0, 1] as Vec3, normal: [0, -1, 0] as Vec3 };
    const straight = referenceCorners(frame, { origin: [0, 0], width: 4, rotation: 0 }, 0.5);
    expect(straight.map(round)).toEqual([[-2, 0, 9], [2, 0, 9], [2, 0, 11], [-2, 0, 11]]);
    const turned = referenceCorners(frame, { origin: [1, 0], width: 4, rotation: 90 }, 0.5);
    expect(round(turned[0]!)).toEqual([2, 0, 8]);
  });

  it("draws behind images first without depth test and depth images with it", () => {
    expect(referenceLook("behind", 2, 1.4)).toEqual({ renderOrder: -98, depthTest: false, transparent: false, opacity: 1 });
    expect(referenceLook("depth", 2, 0.3)).toEqual({ renderOrder: 0, depthTest: true, transparent: true, opacity: 0.3 });
  });
});

describe("segment cut", () => {
  it("keeps, shortens or drops each segment by the kept half", () => {
    const s = { normal: [1, 0, 0] as Vec3, offset: 0, flip: false };
    expect(clipSegments([-2, 0, 0, -1, 0, 0, -1, 0, 0, 3, 0, 0, 1, 0, 0, 2, 0, 0], s)).toEqual([-2, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0]);
    expect(clipSegments([1, 0, 0, -1, 0, 0], { ...s, flip: true })).toEqual([1, 0, 0, 0, 0, 0]);
    expect(clipSegments([5, 0, 0, 6, 0, 0], null)).toEqual([5, 0, 0, 6, 0, 0]);
  });
});
