import { describe, expect, it } from "vitest";
import { buildDirection, checkDesignLocally, standardHoleName, type Issue } from "./design_check";
import { boxMesh, holeWallMesh } from "./mesh_builders";

const plate = (thickness: number) => [{ bodyId: "b", meshPath: "b@1", mesh: boxMesh([0, 0, 0], [20, 20, thickness]) }];
const issuesOf = (r: Record<string, unknown>) => r.issues as Issue[];

describe("walls", () => {
  it("reports one thin-wall error per face pair under CNC and nothing under general at the limit", () => {
    const cnc = checkDesignLocally("m", 3, plate(0.5), { process: "cnc" });
    const walls = issuesOf(cnc).filter((i) => i.rule === "min_wall");
    expect(walls.length).toBe(1);
    expect(walls[0]).toMatchObject({ severity: "error", message: "Wall is 0.5 mm thick here; CNC machining needs at least 0.8 mm", value: 0.5, limit: 0.8 });
    expect([walls[0]!.location.faceId, ...walls[0]!.location.faceIds!].sort()).toEqual([5, 6]);
    expect(cnc).toMatchObject({ revision: 3, processLabel: "CNC machining", exact: false, stats: { bodies: 1, minWall: 0.5 } });
    expect(issuesOf(checkDesignLocally("m", 3, plate(0.5), {})).filter((i) => i.rule === "min_wall")).toEqual([]);
    expect(issuesOf(checkDesignLocally("m", 3, plate(0.3), {})).find((i) => i.rule === "min_wall")?.severity).toBe("warning");
    expect(issuesOf(checkDesignLocally("m", 3, plate(0.5), { process: "cnc", params: { minWall: null } })).filter((i) => i.rule === "min_wall")).toEqual([]);
  });

  it("maps thicknesses per vertex and has an empty map without walls", () => {
    const r = checkDesignLocally("m", null, plate(2), { process: "cnc", heatmap: "thickness" }) as { heatmap: { min: number; max: number; limit: number; unit: string } };
    expect(r.heatmap).toMatchObject({ unit: "mm", limit: 0.8 });
    expect(r.heatmap.min).toBeCloseTo(2, 2);
    const open = checkDesignLocally("m", null, [{ bodyId: "h", meshPath: "h", mesh: holeWallMesh([0, 0], 6.6, 5) }], { heatmap: "thickness", process: "injection" }) as { heatmap: Record<string, unknown> };
    expect(open.heatmap).toMatchObject({ min: 0, max: 0 });
  });
});

describe("overhangs and draft", () => {
  it("leaves the bottom on the plate alone and flags a ledge in mid-air", () => {
    const resting = issuesOf(checkDesignLocally("m", 1, plate(5), { process: "print_fdm" }));
    expect(resting.filter((i) => i.rule === "overhang")).toEqual([]);
    const bodies = [...plate(5), { bodyId: "c", meshPath: "c", mesh: boxMesh([0, 0, 20], [10, 10, 25], 20) }];
    const ledge = issuesOf(checkDesignLocally("m", 1, bodies, { process: "print_fdm" })).filter((i) => i.rule === "overhang");
    expect(ledge.map((i) => [i.severity, i.location.bodyId, i.value])).toEqual([["warning", "c", 90]]);
    expect(ledge[0]!.message).toBe("Overhang of 90° from vertical over 100 mm² (limit 45°): needs support");
    const sla = issuesOf(checkDesignLocally("m", 1, bodies, { process: "print_sla" })).filter((i) => i.rule === "overhang");
    expect(sla[0]!.severity).toBe("info");
    const heat = checkDesignLocally("m", 1, plate(5), { process: "cnc", heatmap: "overhang" }) as { heatmap: { limit: number; max: number } };
    expect(heat.heatmap.limit).toBe(45);
    expect(heat.heatmap.max).toBe(0);
  });

  it("asks for draft on the four vertical walls when moulding", () => {
    const draft = issuesOf(checkDesignLocally("m", 1, plate(5), { process: "injection" })).filter((i) => i.rule === "draft");
    expect(draft.map((i) => i.location.faceId)).toEqual([1, 2, 3, 4]);
    expect(draft[0]!.message).toBe("Wall (face 1) has 0° draft along the pull direction; molded walls need ≥ 1°");
  });
});

describe("holes", () => {
  const hole = (d: number, depth: number) => [{ bodyId: "h", meshPath: "h", mesh: holeWallMesh([5, 5], d, depth) }];

  it("names standard sizes, first row and column first", () => {
    expect([6.6, 5.5, 6.62, 7.7].map(standardHoleName)).toEqual(["M6 clearance (medium)", "M2.5 counterbore", "M6 clearance (medium)", null]);
  });

  it.each([
    [6.6, 5, "cnc", []],
    [7.7, 5, "cnc", ["hole_standard_size"]],
    [25, 5, "cnc", []],
    [7.7, 5, "injection", []],
    [2, 12, "cnc", ["hole_depth_ratio", "hole_standard_size"]],
    [1.6, 3, "print_fdm", ["small_hole"]],
  ])("a %s mm hole %s deep under %s raises %j", (d, depth, process, rules) => {
    const r = checkDesignLocally("m", 1, hole(d, depth), { process });
    expect((r.holes as Array<{ diameter: number }>)[0]!.diameter).toBeCloseTo(d, 6);
    expect(issuesOf(r).filter((i) => i.rule.includes("hole")).map((i) => i.rule)).toEqual(rules);
  });

  it("words the depth ratio", () => {
    const ratio = issuesOf(checkDesignLocally("m", 1, hole(2, 12), { process: "cnc" })).find((i) => i.rule === "hole_depth_ratio")!;
    expect(ratio.message).toBe("Ø2 mm hole is 12 mm deep (6× d)");
    expect(ratio.value).toBeCloseTo(6, 6);
  });
});

describe("build volume, order and requests", () => {
  const box = (x: number, y: number, z: number) => [{ bodyId: "b", meshPath: "b", mesh: boxMesh([0, 0, 0], [x, y, z]) }];
  it.each([
    [[600, 100, 100], "error"],
    [[350, 450, 200], null],
    [[450, 200, 350], "warning"],
  ] as const)("a %j part under CNC: %s", (size, severity) => {
    const issue = issuesOf(checkDesignLocally("m", 1, box(size[0], size[1], size[2]), { process: "cnc" })).find((i) => i.rule === "build_volume");
    expect(issue?.severity ?? null).toBe(severity);
  });

  it("words the volume issue", () => {
    const issue = issuesOf(checkDesignLocally("m", 1, box(600, 100, 100), { process: "cnc" })).find((i) => i.rule === "build_volume")!;
    expect(issue.message).toBe("The part (600 × 100 × 100 mm) is larger than the typical CNC machining build volume (500 × 400 × 300 mm)");
  });

  it("keeps the first 200 issues, errors first, and counts only those", () => {
    const many = Array.from({ length: 210 }, (_, i) => ({ bodyId: `b${String(i).padStart(3, "0")}`, meshPath: "p", mesh: boxMesh([30 * i, 0, 0], [30 * i + 20, 20, 0.3]) }));
    const r = checkDesignLocally("m", 1, many, { process: "print_fdm" }) as { issues: Issue[]; summary: { errors: number; warnings: number; infos: number } };
    expect(r.issues.length).toBe(200);
    expect(r.issues[199]!.id).toBe("i200");
    expect(r.issues[0]!.severity).toBe("error");
    expect(r.summary.errors + r.summary.warnings + r.summary.infos).toBe(200);
  });

  it("refuses unknown processes and fields and ignores setups", () => {
    expect(() => checkDesignLocally("m", 1, [], { process: "laser" })).toThrow();
    try {
      checkDesignLocally("m", 1, [], { params: { foo: 1 } });
    } catch (e) {
      expect(e).toEqual({ code: "bad_request", message: "invalid check_design request: unknown field `foo`" });
    }
    expect(() => checkDesignLocally("m", 1, [], { params: { setups: 3 } })).not.toThrow();
  });

  it.each([
    [undefined, [0, 0, 1]],
    ["-Y", [0, -1, 0]],
    ["z", [0, 0, 1]],
    ["+X", [1, 0, 0]],
    ["up", [0, 0, 0]],
    [[0, 0, 0], [0, 0, 0]],
    [[0, 3, 4], [0, 0.6, 0.8]],
  ])("build direction %j is %j", (value, dir) => {
    expect(buildDirection(value)).toEqual(dir);
  });
});
