import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { solveSketchLocally, type SketchContent, type SolveReport } from "./solver";

// The same table the core's solver reads: the page must report what the core does.
const shared = JSON.parse(
  readFileSync(fileURLToPath(new URL("../../testdata/sketch_solve_cases.json", import.meta.url)), "utf8"),
) as { cases: Array<{ name: string; sketch: SketchContent; expect: Partial<SolveReport> }> };

const numbers = (v: unknown) => {
  if (typeof v !== "number") throw new Error("the shared cases hold plain numbers only");
  return v;
};

describe("the sketch cases shared with the core", () => {
  it.each(shared.cases)("$name", ({ sketch, expect: want }) => {
    const { report } = solveSketchLocally(sketch, numbers);
    expect(report.status).toBe(want.status);
    expect(report.solved).toBe(want.solved);
    if (want.dof !== undefined) expect(report.dof).toBe(want.dof);
    expect(report.redundant ?? []).toEqual(want.redundant ?? []);
    expect(report.conflicting ?? []).toEqual(want.conflicting ?? []);
    expect(report.underConstrained ?? []).toEqual(want.underConstrained ?? []);
    if (want.message !== undefined) expect(report.message).toBe(want.message);
  });
});
