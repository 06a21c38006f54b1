import { describe, expect, it } from "vitest";
import type { P2, SketchEntity } from "../geometry";
import type { Content, SketchItem } from "./content";
import { buildOverlay, dimensionLabelText, dimensionShape, relationGlyphs, type OverlayInput, type OverlayView } from "./overlay";
import { toolPreview } from "./preview";
import type { Report } from "./services";
import { freshTool, type ToolState } from "./tools";

const line = (id: string, start: P2, end: P2, extra: Record<string, unknown> = {}): SketchEntity => ({ id, type: "line", start, end, ...extra });
const view = (overrides: Partial<OverlayView> = {}): OverlayView => ({
  project: (p) => [p[0] * 10, -p[1] * 10],
  pixelSize: 0.1,
  visible: null,
  gridStep: 5,
  theme: "light",
  accent: "#0a84ff",
  subtle: "#8a8f98",
  ...overrides,
});
const close = (a: P2, b: P2) => {
  expect(a[0]).toBeCloseTo(b[0], 9);
  expect(a[1]).toBeCloseTo(b[1], 9);
};

describe("dimension geometry", () => {
  const entities: SketchEntity[] = [
    line("l1", [0, 0], [10, 0]),
    line("l2", [0, 0], [5, 5]),
    { id: "c1", type: "circle", center: [0, 0], radius: 4 },
    { id: "a1", type: "arc", center: [0, 0], start: [4, 0], end: [0, 4] },
  ];
  const dim = (type: string, refs: string[], label?: P2): SketchItem => ({ id: "d1", type, refs, value: 1, ...(label ? { label } : {}) });

  it("offsets a length to the left of its line by default, or through the label", () => {
    const byDefault = dimensionShape(dim("length", ["l1"]), entities, 2.8)!;
    expect(byDefault.label).toEqual([5, 2.8]);
    expect(byDefault.lines).toEqual([[[0, 0], [0, 2.8]], [[10, 0], [10, 2.8]], [[0, 2.8], [10, 2.8]]]);
    expect(byDefault.arrows).toEqual([{ tip: [0, 2.8], direction: [-1, -0] }, { tip: [10, 2.8], direction: [1, 0] }]);
    const below = dimensionShape(dim("length", ["l1"], [3, -4]), entities, 2.8)!;
    expect(below.lines[2]).toEqual([[0, -4], [10, -4]]);
  });

  it("draws radii from the centre and diameters across, with a leader to an outside label", () => {
    const r = dimensionShape(dim("radius", ["a1"]), entities, 2)!;
    close(r.label, [6 * Math.SQRT1_2, 6 * Math.SQRT1_2]);
    expect(r.lines).toHaveLength(2);
    expect(r.arrows).toHaveLength(1);
    const d = dimensionShape(dim("diameter", ["c1"], [0, 2]), entities, 2)!;
    expect(d.lines).toEqual([[[0, -4], [0, 4]]]);
    expect(d.arrows.map((a) => a.tip)).toEqual([[0, 4], [0, -4]]);
  });

  it("spans an angle's arc between the line directions around its label", () => {
    const a = dimensionShape(dim("angle", ["l1", "l2"]), entities, 1)!;
    const arc = a.lines[0]!;
    expect(arc).toHaveLength(25);
    close(arc[0]!, [2, 0]);
    close(arc[24]!, [Math.SQRT2, Math.SQRT2]);
    expect(a.arrows).toEqual([]);
  });

  it("labels values, expressions, driven and angle dimensions", () => {
    const cases: Array<[Partial<SketchItem>, number | null, string]> = [
      [{ type: "length", value: 12.5 }, 12.5, "12.5"],
      [{ type: "length", value: "w/2" }, 5.00041, "w/2 = 5"],
      [{ type: "length", value: "20" }, 20, "20"],
      [{ type: "distance", value: 3, reference: true }, 7.12345, "(7.123)"],
      [{ type: "angle", value: 90 }, 90, "90°"],
      [{ type: "angle", value: 30, reference: true }, null, "(?)"],
    ];
    for (const [d, measured, text] of cases) expect(dimensionLabelText({ id: "d", refs: [], type: "length", ...d } as SketchItem, measured).text).toBe(text);
    expect(dimensionLabelText({ id: "d", refs: [], type: "diameter", value: 8 }, 8)).toEqual({ prefix: "Ø", text: "8" });
    expect(dimensionLabelText({ id: "d", refs: [], type: "radius", value: 4 }, 4).prefix).toBe("R");
  });
});

describe("relation glyphs", () => {
  it("skips point-to-point coincidences, shows one glyph per referenced line, and moves crowded glyphs apart", () => {
    const entities = [line("l1", [0, 0], [10, 0]), line("l2", [0, 0.5], [10, 0.5])];
    const constraints: SketchItem[] = [
      { id: "k1", type: "coincident", refs: ["l1.end", "l2.end"] },
      { id: "k2", type: "horizontal", refs: ["l1", "l2"] },
      { id: "k3", type: "midpoint", refs: ["l1.start", "l2"] },
    ];
    const glyphs = relationGlyphs(constraints, entities, ["k:k2"], view());
    expect(glyphs.map((g) => [g.constraintId, g.text, g.at, g.selected])).toEqual([
      ["k2", "H", [59, 9], true],
      ["k2", "H", [75, 4], true],
      ["k3", "M", [9, 9], false],
    ]);
    expect(glyphs[2]!.tooltip).toBe("midpoint (k3) — click to select, Delete to remove");
  });
});

describe("the overlay display list", () => {
  const report = (r: Partial<Report>): Report => ({ solved: true, status: "under_constrained", dof: 1, message: null, redundant: [], conflicting: [], underConstrained: [], ...r });
  const input = (content: Partial<Content>, patch: Partial<OverlayInput["state"]> = {}): OverlayInput => ({
    state: {
      content: { entities: [], constraints: [], dimensions: [], ...content },
      report: null,
      outlines: {},
      selection: [],
      hover: null,
      tool: freshTool("select"),
      construction: false,
      trimPath: null,
      snapped: null,
      editingDim: null,
      ...patch,
    },
    preview: [],
  });
  const strokes = (items: ReturnType<typeof buildOverlay>["items"], width?: number) =>
    items.filter((i) => i.kind === "polyline" && (width === undefined || i.width === width)) as Array<{ color: string; width: number; dash?: string; points: number[][] }>;

  it("colours geometry by selection, conflicts, under-definition and definition", () => {
    const entities = [line("l1", [0, 0], [1, 0]), line("l2", [0, 1], [1, 1]), line("l3", [0, 2], [1, 2]), line("l4", [0, 3], [1, 3], { construction: true })];
    const content = { entities, constraints: [{ id: "k9", type: "parallel", refs: ["l2", "l1"] }] };
    const out = buildOverlay(input(content, { selection: ["l1"], report: report({ conflicting: ["k9"], underConstrained: ["l3"] }), hover: { kind: "entity", id: "l3" } }), view());
    const [l1, l2, l3] = [strokes(out.items, 1.8)[0]!, strokes(out.items, 1.8)[1]!, strokes(out.items, 3)[0]!];
    expect([l1.color, l2.color, l3.color]).toEqual(["#ea580c", "#dc2626", "#1d5fe0"]);
    const construction = strokes(out.items, 1.2).find((s) => s.dash === "6 4")!;
    expect(construction.color).toBe("#141821");
  });

  it("breaks a polyline where a point cannot be projected and draws the grid with stronger fifth lines", () => {
    const entities = [{ id: "c1", type: "circle", center: [0, 0], radius: 10 }];
    const project = (p: P2): [number, number] | null => (p[0] > 5 ? null : [p[0], p[1]]);
    const circle = strokes(buildOverlay(input({ entities }), view({ project })).items, 1.8);
    expect(circle.length).toBe(1);
    expect(circle[0]!.points.every((p) => p[0]! <= 5)).toBe(true);
    const grid = buildOverlay(input({}), view({ visible: { min: [-10, -10], max: [10, 10] }, gridStep: 1 })).items.filter((i) => i.kind === "polyline" && i.width === 1) as Array<{ opacity: number; color: string }>;
    expect(grid.filter((l) => l.opacity === 0.22)).toHaveLength(10);
    expect(grid.filter((l) => l.opacity === 0.1)).toHaveLength(32);
    expect(grid.filter((l) => l.opacity === 0.55).map((l) => l.color)).toEqual(["#e5484d", "#30a46c"]);
  });

  it("hides the label of the dimension being edited and marks a snap with its alignment badge", () => {
    const content = { entities: [line("l1", [0, 0], [10, 0])], dimensions: [{ id: "d1", type: "length", refs: ["l1"], value: 10 }, { id: "d2", type: "length", refs: ["l1"], value: 10, reference: true }] };
    const out = buildOverlay(input(content, { editingDim: "d1", tool: freshTool("line"), snapped: { at: [3, 0], kind: "grid", hv: "h" } }), view());
    expect(out.labels.map((l) => [l.dimensionId, l.text, l.driven])).toEqual([["d2", "(10)", true]]);
    expect(out.items.filter((i) => i.kind === "text")).toEqual([{ kind: "text", at: [42, 12], text: "H", color: "#ea580c" }]);
  });
});

describe("tool previews", () => {
  const state = (tool: ToolState["tool"], clicks: P2[]): ToolState => ({ ...freshTool(tool), clicks: clicks.map((at) => ({ at, kind: "free" })) });
  const empty: Content = { entities: [], constraints: [], dimensions: [] };
  const text = { text: "Hi", height: 5, font: "sans" as const, bold: false, italic: false };

  it("shows ghosts from the clicks to the cursor", () => {
    expect(toolPreview(state("line", []), [1, 1], empty, { text })).toEqual([]);
    expect(toolPreview(state("text", []), [1, 1], empty, { text })).toMatchObject([{ type: "text", at: [1, 1], text: "Hi" }]);
    expect(toolPreview(state("text", []), [1, 1], empty, { text: { ...text, text: " " } })).toEqual([]);
    expect(toolPreview(state("rectCenter", [[0, 0]]), [2, 1], empty, { text }).map((e) => [e.start, e.end, e.construction])).toEqual([
      [[-2, -1], [2, -1], undefined], [[2, -1], [2, 1], undefined], [[2, 1], [-2, 1], undefined], [[-2, 1], [-2, -1], undefined], [[-2, -1], [2, 1], true],
    ]);
    expect(toolPreview(state("arc3", [[0, 0], [10, 0]]), [5, 0], empty, { text })).toMatchObject([{ type: "line", start: [0, 0], end: [10, 0] }]);
    const arc = toolPreview(state("arc3", [[-5, 0], [5, 0]]), [0, 5], empty, { text });
    expect(arc).toMatchObject([{ type: "arc", start: [5, 0], end: [-5, 0] }]);
    close(arc[0]!.center as P2, [0, 0]);
    expect(toolPreview(state("slot", [[0, 0], [10, 0]]), [5, 2], empty, { text })).toMatchObject([{ type: "slot", width: 4 }]);
  });
});
