import { describe, expect, it } from "vitest";
import {
  arcPolyline,
  baseFrame,
  entityDistance,
  explicitFrame,
  faceFrame,
  loopHoleFlags,
  modelToPlane,
  nearestOnPolyline,
  offsetFrame,
  planeToModel,
  profileLoops,
  sampleEntity,
  sampleSpline,
  signedArea,
  splineEndHandle,
  type P2,
} from "./geometry";

const near = (a: P2, b: P2, digits = 9) => {
  expect(a[0]).toBeCloseTo(b[0], digits);
  expect(a[1]).toBeCloseTo(b[1], digits);
};

describe("through-points splines", () => {
  it("draws two points as the straight segment and puts the end handles a third of the way along", () => {
    const line = sampleSpline({ points: [[0, 0], [3, 0]] });
    expect(line.length).toBe(25);
    line.forEach((p) => expect(Math.abs(p[1])).toBeLessThan(1e-12));
    near(line[12]!, [1.5, 0]);
    near(splineEndHandle({ points: [[0, 0], [3, 0]] }, "start"), [1, 0]);
    near(splineEndHandle({ points: [[0, 0], [3, 0]] }, "end"), [-1, 0]);
    expect(splineEndHandle({ points: [[1, 1]] }, "start")).toEqual([1, 0]);
  });

  it("passes through every point and closes back on the first", () => {
    const pts: P2[] = [[0, 0], [10, 0], [5, 8]];
    const closed = sampleSpline({ points: pts, closed: true });
    expect(closed.length).toBe(1 + 3 * 24);
    near(closed[24]!, [10, 0]);
    near(closed[48]!, [5, 8]);
    near(closed[72]!, [0, 0]);
  });

  it("draws the points themselves when two consecutive points coincide", () => {
    expect(sampleSpline({ points: [[0, 0], [0, 0], [1, 1]] })).toEqual([[0, 0], [0, 0], [1, 1]]);
  });

  it("follows a given start tangent", () => {
    const s = sampleSpline({ points: [[0, 0], [10, 0]], startTangent: [0, 3] });
    expect(s[1]![1]).toBeGreaterThan(0);
  });
});

describe("other curve kinds", () => {
  it("evaluates a clamped control-point spline from its first to its last point", () => {
    const s = sampleEntity({ id: "s", type: "spline", kind: "control", points: [[0, 0], [1, 2], [3, 2], [4, 0]] })[0]!;
    expect(s.length).toBe(25);
    near(s[0]!, [0, 0]);
    near(s[24]!, [4, 0]);
    expect(sampleEntity({ id: "s", type: "spline", kind: "control", points: [[0, 0], [1, 2]], knots: [0, 1] })[0]).toEqual([[0, 0], [1, 2]]);
  });

  it("samples a control-point spline 24 times for each knot span it runs through, empty spans of repeated knots giving none", () => {
    const bezier = (a: number[], b: number[], c: number[], d: number[], t: number) =>
      [0, 1].map((j) => (1 - t) ** 3 * a[j]! + 3 * (1 - t) ** 2 * t * b[j]! + 3 * (1 - t) * t * t * c[j]! + t ** 3 * d[j]!);
    const pieces = [[0, 0], [1, 2], [2, 2], [3, 0], [4, -1], [5, 1], [6, 0], [7, 3], [8, 1], [9, 0]];
    const cases = [
      { name: "uniform", points: pieces.slice(0, 6), knots: [0, 0, 0, 0, 1, 2, 3, 3, 3, 3], samples: 73 },
      { name: "piece by piece", points: pieces, knots: [0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3], samples: 73 },
      { name: "one span repeated", points: pieces.slice(0, 7), knots: [0, 0, 0, 0, 1, 1, 2, 3, 3, 3, 3], samples: 73 },
      { name: "every knot one value", points: pieces.slice(0, 4), knots: [2, 2, 2, 2, 2, 2, 2, 2], samples: 9 },
    ];
    for (const c of cases) {
      const s = sampleEntity({ id: "s", type: "spline", kind: "control", degree: 3, points: c.points, knots: c.knots })[0]!;
      expect(s.length, c.name).toBe(c.samples);
    }
    // Written piece by piece, every sample lies on its Bézier piece.
    const s = sampleEntity({ id: "s", type: "spline", kind: "control", degree: 3, points: pieces, knots: cases[1]!.knots })[0]!;
    for (let i = 0; i < s.length; i++) {
      const piece = Math.min(2, Math.floor(i / 24));
      const q = pieces.slice(3 * piece, 3 * piece + 4);
      near(s[i]!, bezier(q[0]!, q[1]!, q[2]!, q[3]!, i / 24 - piece) as [number, number]);
    }
  });

  it("draws a slot with coinciding centres as a circle and an elliptical arc ending at its start as the ellipse", () => {
    const circle = sampleEntity({ id: "k", type: "slot", start: [1, 1], end: [1, 1], width: 4 })[0]!;
    expect(circle.length).toBe(73);
    circle.forEach((p) => expect(Math.hypot(p[0] - 1, p[1] - 1)).toBeCloseTo(2, 9));
    const ring = sampleEntity({ id: "e", type: "elliptical_arc", center: [0, 0], major: [4, 0], minorRadius: 2, start: [4, 0], end: [4, 0] })[0]!;
    expect(ring.length).toBe(145);
    near(ring[36]!, [0, 2]);
  });

  it("boxes a text without outlines, centred when asked", () => {
    const [box] = sampleEntity({ id: "t", type: "text", at: [10, 0], text: "AB", height: 5, align: "center" });
    const want: P2[] = [[6.9, 0], [13.1, 0], [13.1, 5], [6.9, 5], [6.9, 0]];
    box!.forEach((p, i) => near(p, want[i]!, 12));
    expect(sampleEntity({ id: "t", type: "text", at: [0, 0], text: "A" }, { t: [[[0, 0], [1, 0], [1, 1]], []] })).toEqual([[[0, 0], [1, 0], [1, 1], [0, 0]]]);
  });

  it("samples a conic through its ends and leaves lines to the callers", () => {
    const [c] = sampleEntity({ id: "c", type: "conic", start: [0, 0], end: [2, 0], control: [1, 1], rho: 0.5 });
    expect(c!.length).toBe(49);
    near(c![24]!, [1, 0.5]);
    expect(sampleEntity({ id: "l", type: "line", start: [0, 0], end: [1, 0] })).toEqual([]);
  });

  it("runs an arc counter-clockwise from exactly its start, a full turn when start is end", () => {
    const quarter = arcPolyline({ center: [0, 0], start: [1, 0], end: [0, 1] });
    expect(quarter.length).toBe(19);
    expect(quarter[0]).toEqual([1, 0]);
    near(quarter[18]!, [0, 1]);
    expect(arcPolyline({ center: [0, 0], start: [1, 0], end: [1, 0] }).length).toBe(73);
  });
});

describe("distances", () => {
  it("measures to the arc only within its sweep, else to the nearer end", () => {
    const arc = { id: "a", type: "arc", center: [0, 0], start: [1, 0], end: [0, 1] };
    expect(entityDistance(arc, [2, 2])).toBeCloseTo(Math.SQRT2 * 2 - 1, 12);
    expect(entityDistance(arc, [0, -3])).toBeCloseTo(Math.hypot(1, 3), 12);
    expect(entityDistance({ id: "c", type: "circle", center: [0, 0], radius: 2 }, [0, 0.5])).toBe(1.5);
    expect(entityDistance({ id: "l", type: "line", start: [0, 0], end: [2, 0] }, [3, 4])).toBe(Math.hypot(1, 4));
  });

  it("handles empty and one-point polylines", () => {
    expect(nearestOnPolyline([1, 1], [])).toEqual({ distance: Infinity, point: [1, 1] });
    expect(nearestOnPolyline([3, 4], [[0, 0]])).toEqual({ distance: 5, point: [0, 0] });
  });
});

describe("profile loops", () => {
  it.each([
    [{ kind: "rect", width: 40, height: 30, cornerRadius: 15 }, "Profile 1: corner radius must be less than half the smaller side (15)"],
    [{ kind: "rect", width: 40, height: 30, cornerRadius: -1 }, "Profile 1: corner radius must not be negative"],
    [{ kind: "polygon", sides: 2.4, radius: 5 }, "Profile 1: a polygon needs at least 3 sides"],
    [{ kind: "rect", height: 30 }, "Profile 1 width is required"],
    [{ kind: "rect", width: "w*2", height: 30 }, 'Profile 1 width: Unknown parameter "w"'],
    [{ kind: "circle", radius: -2 }, "Profile 1: radius must be greater than 0 (got -2)"],
    [{ kind: "path", start: [0, 0], segments: [{ line: [1, 0] }, { line: [2, 0] }] }, "Profile 1: the path encloses no area"],
    [{ kind: "path", start: [0, 0], segments: [] }, "Profile 1: a path needs at least one segment"],
    [{ kind: "path", start: [0, 0], segments: [{ curve: 1 }] }, "Profile 1: segment 1 must be a line or an arc"],
    [{ kind: "path", start: [0, 0], segments: [{ arc: { through: [1, 0], to: [2, 0] } }, { line: [0, 3] }] }, "Profile 1 segment 1: arc points are collinear"],
    [{ kind: "path", segments: [{ line: [1, 0] }] }, "Profile 1: start is required"],
    [{ kind: "star" }, 'Profile 1: unknown profile kind "star"'],
  ])("%j fails with %s", (profile, message) => {
    expect(profileLoops([profile])).toEqual({ loops: [], errors: [{ index: 0, message }] });
  });

  it("builds the good profiles beside a bad one and marks the inner loop a hole", () => {
    const r = profileLoops(
      [
        { kind: "rect", width: "w", height: 20 },
        { kind: "star" },
        { kind: "circle", diameter: 4, center: [1, 1] },
      ],
      (n) => (n === "w" ? 30 : undefined),
    );
    expect(r.errors.map((e) => e.index)).toEqual([1]);
    expect(r.loops.map((l) => [l.index, l.hole])).toEqual([[0, false], [2, true]]);
    expect(signedArea(r.loops[0]!.points)).toBe(600);
    expect(r.loops[1]!.points.length).toBe(48);
  });

  it("closes a path only when it does not end on its start, and bends arcs through their middle point", () => {
    const ends = profileLoops([{ kind: "path", start: [0, 0], segments: [{ line: [4, 0] }, { line: [4, 3] }, { line: [0, 0] }] }]);
    expect(ends.loops[0]!.points).toEqual([[0, 0], [4, 0], [4, 3]]);
    const arc = profileLoops([{ kind: "path", start: [-1, 0], segments: [{ arc: { through: [0, -1], to: [1, 0] } }] }]);
    const pts = arc.loops[0]!.points;
    expect(pts[0]).toEqual([-1, 0]);
    expect(pts[pts.length - 1]).toEqual([1, 0]);
    expect(signedArea(pts)).toBeGreaterThan(1.5);
    expect(signedArea(pts)).toBeLessThan(Math.PI / 2);
  });

  it("rounds corners into quarter arcs that keep the area below the sharp rectangle's", () => {
    const r = profileLoops([{ kind: "rect", width: 10, height: 10, cornerRadius: 2 }]);
    const area = signedArea(r.loops[0]!.points);
    expect(area).toBeLessThan(100);
    expect(area).toBeCloseTo(100 - (4 - Math.PI) * 4, 1);
  });

  it("flags holes by containment in strictly larger loops", () => {
    const square = (s: number): P2[] => [[-s, -s], [s, -s], [s, s], [-s, s]];
    expect(loopHoleFlags([square(10), square(5), square(2)])).toEqual([false, true, false]);
  });
});

describe("plane frames", () => {
  it("maps between sketch and model coordinates in each base plane", () => {
    const xz = baseFrame("XZ", 5);
    expect(xz.origin).toEqual([0, -5, 0]);
    expect(planeToModel(xz, 1, 2)).toEqual([1, -5, 2]);
    expect(modelToPlane(xz, [1, -5, 2])).toEqual([1, 2]);
    expect(offsetFrame(baseFrame("YZ"), 2).origin).toEqual([2, 0, 0]);
  });

  it("builds explicit frames and refuses degenerate ones", () => {
    const f = explicitFrame([0, 0, 0], [2, 0, 0]);
    expect(f.u).toEqual([0, 1, 0]);
    expect(f.v).toEqual([0, 0, 1]);
    expect(() => explicitFrame([0, 0, 0], [0, 0, 0])).toThrow("plane normal must be non-zero");
    expect(() => explicitFrame([0, 0, 0], [0, 0, 1], [0, 0, 3])).toThrow("plane xDir must not be parallel to the normal");
    expect(faceFrame([3, 4, 7], [0, 0, 1]).origin).toEqual([0, 0, 7]);
  });
});
