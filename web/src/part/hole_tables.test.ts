import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import {
  calloutLine,
  changeHoleEnd,
  changeHoleKind,
  changeHoleStandard,
  clearanceDiameter,
  kMetricRows,
  parseSize,
  sizeList,
  tapDrill,
  threadLines,
} from "./hole_tables";

const shared = JSON.parse(readFileSync(fileURLToPath(new URL("../../testdata/hole_size_cases.json", import.meta.url)), "utf8")) as {
  cases: Array<{ text: string; designation: string; major: number; pitch: number; fine: boolean; tapDrill: number; clearance: number }>;
  notSizes: string[];
};

describe("size texts", () => {
  it.each(shared.cases)("$text reads as $designation", (c) => {
    const s = parseSize(c.text)!;
    expect(s).not.toBeNull();
    expect(s.designation).toBe(c.designation);
    expect(s.fine).toBe(c.fine);
    expect(s.major).toBeCloseTo(c.major, 9);
    expect(s.pitch).toBeCloseTo(c.pitch, 9);
    expect(tapDrill(s)).toBeCloseTo(c.tapDrill, 9);
    expect(clearanceDiameter(s)).toBeCloseTo(c.clearance, 9);
  });

  it.each(shared.notSizes)("%j is not a size", (text) => {
    expect(parseSize(text)).toBeNull();
  });

  it("has the 28 metric rows with tap drills d − pitch but for M8 and M12", () => {
    expect(kMetricRows.length).toBe(28);
    expect(kMetricRows.find((r) => r.name === "M5")!.tapDrill).toBe(4.2);
    expect(kMetricRows.find((r) => r.name === "M1.6")!.tapDrill).toBe(1.25);
  });
});

describe("size lists", () => {
  it("lists fine pitches after each tapped metric size and UNC before UNF", () => {
    expect(sizeList("iso", "tapped").slice(0, 3)).toEqual(["M1", "M1x0.2", "M1.2"]);
    expect(sizeList("iso", "tapped")).toContain("M8x0.75");
    expect(sizeList("iso", "clearance").length).toBe(28);
    expect(sizeList("ansi", "tapped").slice(0, 3)).toEqual(["#0-80 UNF", "#1-64 UNC", "#1-72 UNF"]);
    expect(sizeList("ansi", "simple")[10]).toBe("1/4");
  });
});

describe("callout lines", () => {
  it.each([
    [{ kind: "tapped", size: "M6" }, "Tap drill Ø5 · M6x1.0 - 6H"],
    [{ kind: "tapped", size: "M8x1.0" }, "Tap drill Ø7 · M8x1.0 - 6H"],
    [{ kind: "tapped", size: "1/4-20 UNC", threadClass: "3B" }, "Tap drill Ø5.11 · 1/4-20 UNC - 3B"],
    [{ kind: "counterbore", size: "M3.5" }, "Ø3.9 · counterbore (no table value: set it below)"],
    [{ kind: "counterbore", size: "M6" }, "Ø6.6 · counterbore Ø11 × 6.5 deep"],
    [{ kind: "countersink", size: "M6", fit: "close" }, "Ø6.4 · countersink Ø13.44 × 90°"],
    [{ kind: "countersink", size: "7/8" }, "Ø23.83 · countersink (no table value: set it below)"],
    [{ kind: "clearance", size: "1/2" }, "Clearance Ø14.3 (normal fit)"],
    [{ kind: "clearance", size: "1/4" }, "Clearance Ø7.14 (normal fit)"],
    [{ kind: "counterdrill", size: "M10" }, "Ø11 · counterdrill Ø15 × 5 deep, 118°"],
    [{ kind: "simple", size: "M4" }, "Drill Ø4"],
    [{ kind: "tapped", size: "M6x0.5" }, 'Unknown ISO metric size "M6x0.5"'],
    [{ kind: "tapped", size: "3/16" }, 'Unknown inch size "3/16"'],
  ] as const)("%j → %s", (draft, line) => {
    expect(calloutLine(draft)).toBe(line);
  });
});

describe("hole form rules", () => {
  it.each([
    [{ kind: "tapped", size: "M8x1.0", threadClass: "6H", leftHand: true }, "clearance", { kind: "clearance", size: "M8" }],
    [{ kind: "tapped", size: "1/4-28 UNF" }, "clearance", { kind: "clearance", size: "1/4" }],
    [{ kind: "clearance", size: "M6", fit: "close" }, "tapped", { kind: "tapped", size: "M6" }],
    [{ kind: "clearance", size: "M8x1", fit: "close" }, "tapped", { kind: "tapped", size: "M8x1.0" }],
    [{ kind: "clearance", size: "1/4" }, "tapped", { kind: "tapped", size: "1/4-20 UNC" }],
    [{ kind: "tapped", size: "M6", countersink: {} }, "simple", { kind: "simple", size: "M6", diameter: 5 }],
    [{}, "counterbore", { kind: "counterbore", size: "M6" }],
    [{ standard: "ansi" }, "countersink", { standard: "ansi", kind: "countersink", size: "1/4-20 UNC" }],
  ] as const)("%j switched to %s", (draft, kind, result) => {
    expect(changeHoleKind({ ...draft }, kind)).toEqual(result);
  });

  it("picks the customary size when the standard changes and sets end-condition members", () => {
    expect(changeHoleStandard({ size: "M6" }, "ansi", "tapped").size).toBe("1/4-20 UNC");
    expect(changeHoleStandard({ size: "1/4" }, "iso", "clearance").size).toBe("M6");
    expect(changeHoleEnd({ through: true, depth: 4 }, "up_to_face", "clearance")).toEqual({ endCondition: "up_to_face", upTo: { plane: "min_z" } });
    expect(changeHoleEnd({ endCondition: "through_all" }, "blind", "clearance")).toEqual({ depth: 10 });
    expect(changeHoleEnd({ endCondition: "through_all" }, "blind", "tapped")).toEqual({});
  });
});

describe("cosmetic thread lines", () => {
  const m6 = { origin: [0, 0, 0] as [number, number, number], axis: [0, 0, 2] as [number, number, number], major: 6, minor: 4.9, pitch: 1, internal: true };

  it("draws at most 160 turns and a helix at the thread's radius", () => {
    const [long] = threadLines([{ ...m6, length: 400 }]);
    expect(long!.length).toBe(160 * 24 + 1);
    const [short] = threadLines([{ ...m6, length: 2 }]);
    expect(short!.length).toBe(49);
    short!.forEach((p) => expect(Math.hypot(p[0], p[1])).toBeCloseTo(2.45 * 0.99, 9));
    expect(short![48]![2]).toBeCloseTo(2, 12);
    expect(threadLines([{ ...m6, length: 2, modeled: true }, { ...m6, length: 0 }])).toEqual([]);
  });
});
