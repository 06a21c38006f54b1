import { describe, expect, it } from "vitest";
import {
  CheckRunner,
  defaultHeatmap,
  heatColours,
  heatLegend,
  heatScale,
  heatT,
  holesText,
  initialProcess,
  inspectBadge,
  isStale,
  issueCube,
  issueTargets,
  issueValueText,
  omittedText,
  rampColour,
  rememberedProcess,
  ruleLabel,
  type CheckIssue,
  type CheckReport,
} from "./design_check";

const mm = { unit: "mm" as const, decimals: 2 };
const report = (extra: Partial<CheckReport> = {}): CheckReport => ({ process: "cnc", processLabel: "CNC machining", exact: true, revision: 4, summary: { errors: 2, warnings: 3, infos: 7 }, issues: [], ...extra });

describe("labels and choices", () => {
  it("labels known rules and spells out unknown ones", () => {
    expect([ruleLabel("internal_corner_radius"), ruleLabel("weird_thing_here")]).toEqual(["Inside radius < tool", "Weird thing here"]);
    expect(omittedText({ min_wall: 3, tiny_face: 1 })).toBe("Not listed: 3 × Thin wall, 1 × Tiny face");
    expect([holesText([{ standard: "M3" }, {}]), holesText([{}])]).toEqual(["2 holes · 1 standard", "1 hole"]);
  });

  it("starts with the report's process, else the remembered one, else CNC", () => {
    const storage = (v: string | null) => ({ getItem: () => v, setItem() {} });
    expect(rememberedProcess(storage("print_sla"))).toBe("print_sla");
    expect(rememberedProcess(storage("laser"))).toBeNull();
    expect(rememberedProcess({ getItem: () => { throw new Error("denied"); }, setItem() {} })).toBeNull();
    expect([initialProcess(report({ process: "injection" }), "print_sla"), initialProcess(null, "print_sla"), initialProcess(null, null)]).toEqual(["injection", "print_sla", "cnc"]);
    expect([defaultHeatmap("print_fdm"), defaultHeatmap("sheet_metal")]).toEqual(["overhang", "thickness"]);
  });

  it("counts errors and warnings for the Inspect tab until the part changes", () => {
    expect(inspectBadge(report(), 4)).toBe(5);
    expect([isStale(report(), 5), inspectBadge(report(), 5), inspectBadge(null, 4), isStale(report({ revision: null }), 5)]).toEqual([true, 0, 0, false]);
  });
});

describe("issue values", () => {
  it.each([
    [{ rule: "overhang", value: 60, limit: 45 }, "60° (max 45°)"],
    [{ rule: "deep_pocket", value: 4.5, limit: 4 }, "4.5× (max 4×)"],
    [{ rule: "undercut", value: 12.4, limit: 0 }, "12 % hidden"],
    [{ rule: "min_wall", value: 0.5, limit: 0.8 }, "0.5 mm (min 0.8 mm)"],
    [{ rule: "sheet_thickness", value: 2.1, limit: 2 }, "2.1 mm (sheet 2 mm)"],
    [{ rule: "draft", value: 0.25 }, "0.3°"],
    [{ rule: "min_wall" }, null],
  ])("%j → %s", (issue, text) => {
    expect(issueValueText(issue, mm)).toBe(text);
  });
});

describe("heat map", () => {
  it("tops a thickness map without limit at its 95th-percentile value", () => {
    const values = Array.from({ length: 20 }, (_, i) => 0.5 + i * 0.5); // 0.5 … 10
    const h = { kind: "thickness" as const, max: 10, bodies: [{ bodyId: "b", values: [...values, null] }] };
    expect(heatScale(h)).toBe(10);
    expect(heatScale({ ...h, limit: 0.8 })).toBeCloseTo(3.2);
    expect(heatScale({ ...h, bodies: [] })).toBe(10);
    expect(heatLegend(h, mm).marks.map((m) => m.text)).toEqual(["0", "2.5 mm min", "≥ 10 mm"]);
    const colours = heatColours(h, "m").get("m/b")!;
    expect(Array.from(colours.slice(60, 63)).map((x) => Math.round(x * 100) / 100)).toEqual([0.62, 0.64, 0.68]);
  });

  it("maps overhang angles around the limit and colours along the ramp", () => {
    const h = { kind: "overhang" as const, limit: 45, max: 90, bodies: [] };
    expect([heatT(0, h, 90), heatT(45, h, 90), heatT(90, h, 90), heatT(120, h, 90)]).toEqual([1, 0.5, 0, 0]);
    expect(heatLegend(h, mm)).toEqual({ caption: "Overhang (° from vertical)", marks: [{ at: 0, text: "90°" }, { at: 0.5, text: "45°" }, { at: 1, text: "0°" }] });
    expect(rampColour(0)).toEqual([0.86, 0.12, 0.12]);
    expect(rampColour(Number.NaN)).toEqual([0.86, 0.12, 0.12]);
    expect(rampColour(1)).toEqual([0.2, 0.45, 0.9]);
  });
});

describe("going to an issue", () => {
  const issue: CheckIssue = { id: "i", rule: "min_wall", severity: "error", message: "", location: { bodyId: "b", point: [10, 0, 0], faceId: 3, faceIds: [3, 4] } };
  it("selects the edge or face and the further faces, and frames 0.4 × the diagonal", () => {
    expect(issueTargets(issue, "m")).toEqual([{ bodyId: "m/b", kind: "face", id: 3 }, { bodyId: "m/b", kind: "face", id: 4 }]);
    expect(issueTargets({ ...issue, location: { ...issue.location, edgeId: 9 } }, "m")[0]).toEqual({ bodyId: "m/b", kind: "edge", id: 9 });
    const box = issueCube(issue, { min: [0, 0, 0], max: [200, 0, 0] });
    expect(box).toEqual({ min: [-30, -40, -40], max: [50, 40, 40] });
    expect(issueCube({ ...issue, location: { ...issue.location, size: 0.1 } }, { min: [0, 0, 0], max: [0.5, 0, 0] }).max[0]).toBe(10.5);
  });
});

describe("check runs", () => {
  it("keeps the newest answer, shows failures and re-runs 300 ms after an edit", async () => {
    const answers: Array<{ resolve: (r: CheckReport) => void; reject: (e: unknown) => void }> = [];
    const stored: string[] = [];
    const timers: Array<() => void> = [];
    const runner = new CheckRunner(
      () => new Promise<CheckReport>((resolve, reject) => answers.push({ resolve, reject })),
      (_m, r) => stored.push(r.process),
      () => undefined,
      { set: (fn) => timers.push(fn), clear: () => timers.splice(0) },
    );
    const first = runner.run("m", "cnc", null);
    const second = runner.run("m", "print_fdm", "overhang");
    answers[1]!.resolve(report({ process: "print_fdm" }));
    await second;
    answers[0]!.resolve(report());
    await first;
    expect(stored).toEqual(["print_fdm"]);
    expect(runner.running).toBe(false);
    const third = runner.run("m", "cnc", null);
    answers[2]!.reject({ code: "internal", message: "kernel crashed" });
    await third;
    expect(runner.error).toBe("kernel crashed");
    let started = 0;
    runner.watch({ rerun: true, stale: true }, () => started++);
    runner.watch({ rerun: true, stale: true }, () => started++);
    expect(timers).toHaveLength(1);
    timers.splice(0)[0]!();
    expect(started).toBe(1);
    runner.watch({ rerun: false, stale: true }, () => started++);
    expect(timers).toHaveLength(0);
  });
});
