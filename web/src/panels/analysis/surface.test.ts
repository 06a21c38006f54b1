import { describe, expect, it } from "vitest";
import { boxWithEdges } from "../../viewport/test_meshes";
import type { KdmMesh } from "../../mesh/kdm";
import {
  combAutoScale,
  combGeometry,
  curvatureColour,
  curvatureRange,
  downloadReport,
  faceBoundaryEdges,
  FieldCache,
  focusBox,
  legendLabels,
  legendNumber,
  multiplierAt,
  normalizeCombs,
  normalizeField,
  normalizeReport,
  positionOf,
  readoutText,
  reportFileName,
  reportMarkers,
  reportOutOfDate,
} from "./surface";

const field = (p5: number, p95: number, extra: Record<string, unknown> = {}) => normalizeField({ values: [p5, p95], min: p5, max: p95, p5, p95, ...extra });

describe("curvature map", () => {
  it("makes the mean range symmetric with a 0 label and keeps the max range as it is", () => {
    const f = field(-0.02, 0.05);
    expect(curvatureRange([f], "mean", { auto: true, min: null, max: null })).toEqual({ lo: -0.05, hi: 0.05 });
    expect(legendLabels("mean", { lo: -0.05, hi: 0.05 }).map((l) => l.text)).toEqual(["-0.05", "0", "0.05"]);
    expect(curvatureRange([f], "max", { auto: true, min: null, max: null })).toEqual({ lo: -0.02, hi: 0.05 });
    expect(legendLabels("max", { lo: -0.02, hi: 0.05 }).map((l) => l.text)).toEqual(["-0.02", "0.05"]);
  });

  it("widens a flat range, swaps reversed user bounds and ignores bodies without statistics", () => {
    const r = curvatureRange([field(0.2, 0.2)], "max", { auto: true, min: null, max: null })!;
    expect(r.lo).toBeCloseTo(0.2 - 0.0002);
    expect(r.hi).toBeCloseTo(0.2 + 0.0002);
    expect(curvatureRange([field(0, 1)], "min", { auto: false, min: 3, max: 1 })).toEqual({ lo: 1, hi: 3 });
    expect(curvatureRange([normalizeField({ values: [], min: "x" })].map((f) => ({ ...f, p5: Number.NaN })), "mean", { auto: true, min: null, max: null })).toBeNull();
  });

  it("colours by the diverging or sequential scale, unknown values grey", () => {
    const r = { lo: -1, hi: 1 };
    const rounded = (c: number[]) => c.map((x) => Math.round(x * 1000) / 1000);
    expect(rounded(curvatureColour(-1, "mean", r))).toEqual([0.13, 0.33, 0.78]);
    expect(curvatureColour(0, "gaussian", r)).toEqual([0.93, 0.93, 0.93]);
    expect(curvatureColour(5, "mean", r)).toEqual([0.82, 0.14, 0.12]);
    expect(curvatureColour(0, "max", r)).toEqual([0.24, 0.72, 0.36]);
    expect(curvatureColour(Number.NaN, "max", r)).toEqual([0.62, 0.64, 0.68]);
  });

  it.each([
    [Number.NaN, "–"],
    [0, "0"],
    [12345, "1.23e+4"],
    [0.0005, "5.00e-4"],
    [0.012345, "0.0123"],
  ])("legend number %s → %s", (v, t) => {
    expect(legendNumber(v)).toBe(t);
  });

  it("reads out the local radius", () => {
    expect(readoutText(0.25, "gaussian")).toBe("0.25 1/mm² · R 2 mm");
    expect(readoutText(-0.1, "mean")).toBe("-0.1 1/mm · R 10 mm");
    expect(readoutText(0, "mean")).toBe("0 1/mm · flat");
    expect(readoutText(null, "mean")).toBe("Hover the model for the local radius");
  });

  it("normalises fields and caches at most 24, oldest inserted first out", () => {
    expect(normalizeField({ values: [1, "x", null], kind: "odd", min: Infinity })).toMatchObject({ bodyId: "", kind: "mean", min: 0, max: 0, p5: 0, exact: true, unknown: 0 });
    expect(normalizeField({ values: [1, "x"] }).values[1]).toBeNaN();
    expect(() => normalizeField({ value: [] })).toThrow("unexpected curvature field response from the surface analysis");
    const cache = new FieldCache();
    for (let i = 0; i < 26; i++) cache.set(FieldCache.key("m", i, "b", "mean"), field(0, 1));
    expect(cache.size).toBe(24);
    expect(cache.get(FieldCache.key("m", 1, "b", "mean"))).toBeUndefined();
    expect(cache.get(FieldCache.key("m", 2, "b", "mean"))).toBeDefined();
  });
});

describe("curvature combs", () => {
  it("keeps only finite samples up to the shortest list and refuses a non-list", () => {
    const [c] = normalizeCombs([{ edgeId: 3, points: [[0, 0, 0], [1, 0, 0], [2, 0, 0]], dirs: [[0, 0, 1], [0, "a", 1], [0, 0, 1]], curvature: [0.5, 0.5] }], "b1");
    expect(c).toEqual({ bodyId: "b1", edgeId: 3, points: [[0, 0, 0]], dirs: [[0, 0, 1]], curvature: [0.5] });
    expect(() => normalizeCombs({}, "b")).toThrow("unexpected curvature combs response from the surface analysis");
  });

  it("draws every third tooth and the last at density 0.3, and maps the slider logarithmically", () => {
    const comb = { bodyId: "b", edgeId: 1, points: Array.from({ length: 8 }, (_, i) => [i, 0, 0] as [number, number, number]), dirs: Array.from({ length: 8 }, () => [0, 0, 1] as [number, number, number]), curvature: new Array(8).fill(2) };
    const g = combGeometry([comb], 0.5, 0.3);
    expect(g.teeth.length / 6).toBe(4); // samples 0, 3, 6 and 7
    expect(g.envelope.length / 6).toBe(7);
    expect(g.teeth.slice(3, 6)).toEqual([0, 0, 1]);
    expect(combAutoScale([comb], 50)).toBeCloseTo(2);
    expect([multiplierAt(0.5), multiplierAt(1), multiplierAt(0)]).toEqual([1, 10, 0.1]);
    expect([positionOf(1), positionOf(100), positionOf(0)]).toEqual([0.5, 1, 0]);
  });

  it("finds the edges that bound a face", () => {
    const mesh: KdmMesh = boxWithEdges([-10, -10, -10], [10, 10, 10]);
    expect(faceBoundaryEdges(mesh, 6, 1e-4 * 35).sort()).toEqual([109, 110, 111, 112]);
    expect(faceBoundaryEdges(mesh, 99, 1)).toEqual([]);
  });
});

describe("surface report", () => {
  const raw = {
    modelId: "m",
    revision: 4,
    spec: { g0GapMm: 0.01, required: "G9" },
    edges: [
      { edgeId: 1, achieved: "G1", passes: true },
      { edgeId: 2, achieved: "bad", worstPoint: [1, 2, 3], maxGapMm: "x" },
    ],
    faces: [{ faceId: 5, ripples: [[0, 0, 0], [0, 0, 0.00001]], knotJumps: [[1, 1, 1]], internalContinuity: "G0" }],
    issues: [{ kind: "near_singular", point: [2, 2, 2], message: "pole" }, { severity: "loud", message: "m" }],
  };

  it("normalises with defaults and counts", () => {
    const r = normalizeReport(raw);
    expect(r.spec).toMatchObject({ g0GapMm: 0.01, g1AngleDeg: 0.1, required: "G1" });
    expect(r.edges[1]).toMatchObject({ achieved: "none", maxGapMm: 0, faceA: -1, passes: false, worstPoint: [1, 2, 3] });
    expect(r.faces[0]).toMatchObject({ surfaceType: "unknown", internalContinuity: "G0", minRadiusMm: null });
    expect(r.issues[1]).toEqual({ kind: "issue", severity: "warning", message: "m" });
    expect(r.summary).toMatchObject({ edgesChecked: 2, byContinuity: { g0: 0, g1: 1, g2: 0, none: 1 }, failing: 1, faces: 1, issues: 2 });
    expect(() => normalizeReport({ faces: [] })).toThrow("unexpected surface report response from the surface analysis");
  });

  it("marks ripples, knot jumps and issue points once each, and goes out of date with the revision", () => {
    const r = normalizeReport(raw);
    const m = reportMarkers(r);
    expect(m.positions).toEqual([0, 0, 0, 1, 1, 1, 2, 2, 2]);
    expect(m.colours).toEqual([1, 0.55, 0.05, 0.9, 0.1, 0.1, 0.9, 0.1, 0.8]);
    expect([reportOutOfDate(r, 4), reportOutOfDate(r, 5)]).toEqual([false, true]);
  });

  it("names the export after the model and downloads the answer as received", () => {
    expect(reportFileName("my bracket.v2.step", {})).toBe("my-bracket.v2-surface-report.json");
    expect(reportFileName(null, { modelId: "" })).toBe("model-surface-report.json");
    const clicks: string[] = [];
    let revoked = "";
    let blob: Blob | null = null;
    const name = downloadReport(normalizeReport(raw), "Part 1.kvp", {
      createObjectURL: (b) => {
        blob = b;
        return "blob:1";
      },
      revokeObjectURL: (u) => (revoked = u),
      click: (href, file) => clicks.push(`${href} ${file}`),
    });
    expect(name).toBe("Part-1-surface-report.json");
    expect(clicks).toEqual(["blob:1 Part-1-surface-report.json"]);
    expect(revoked).toBe("blob:1");
    expect(blob!.type).toBe("application/json");
  });

  it("frames an entry at least a quarter of the model wide around its point", () => {
    expect(focusBox(null, [1, 2, 3], 40)).toEqual({ min: [-4, -3, -2], max: [6, 7, 8] });
    expect(focusBox({ min: [0, 0, 0], max: [30, 1, 1] }, [0, 0, 5], 40)).toEqual({ min: [0, -4.5, -2.5], max: [30, 5.5, 7.5] });
    expect(focusBox(null, null, 40)).toBeNull();
  });
});

describe("issue groups", () => {
  it("lists at most 50 issues per group and counts the rest for the export", async () => {
    const { issueGroupsView } = await import("./surface");
    const issues = Array.from({ length: 60 }, (_, i) => ({ message: `i${i}` }));
    const r = normalizeReport({ edges: [], issues, summary: { groups: [{ message: "Ripples", severity: "warning", count: 60, issues: issues.map((_, i) => i) }] } });
    const [g] = issueGroupsView(r);
    expect([g!.issues.length, g!.more]).toEqual([50, "10 more in the exported report"]);
    expect(issueGroupsView(normalizeReport({ edges: [], issues })).map((x) => x.issues.length)).toEqual([60]);
  });
});
