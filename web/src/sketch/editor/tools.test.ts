import { describe, expect, it } from "vitest";
import type { P2, SketchEntity } from "../geometry";
import { emptyContent, type Content } from "./content";
import { inferDimension } from "./relations";
import type { Snapped } from "./snapping";
import { clickTool, freshTool, kDrawingTools, kModifyTools, kPaletteLabels, type ClickOptions, type ClickResult, type ToolName, type ToolState } from "./tools";
import { commandIcon } from "../../icons";
import { clicks, harness } from "./test_support";

const opts: ClickOptions = {
  construction: false,
  closeTol: 1,
  text: { text: "Text", height: 5, font: "sans", bold: false, italic: false },
  rho: 0.5,
};
const free = (at: P2): Snapped => ({ at, kind: "free" });
const line = (id: string, start: P2, end: P2): SketchEntity => ({ id, type: "line", start, end });

/** Feeds the clicks to a fresh tool; returns every result, and the content grown by what they added. */
function run(tool: ToolName, snaps: Snapped[], content: Content = emptyContent(), options: Partial<ClickOptions> = {}) {
  let state: ToolState = freshTool(tool);
  const results: ClickResult[] = [];
  const grown: Content = structuredClone(content);
  for (const s of snaps) {
    const r = clickTool(state, s, grown, { ...opts, ...options });
    results.push(r);
    grown.entities.push(...(r.entities ?? []));
    grown.constraints.push(...(r.constraints ?? []));
    state = r.state;
  }
  return { results, last: results[results.length - 1]!, content: grown, state };
}

describe("click rules of the drawing tools", () => {
  it("draws a corner rectangle as four related lines with the relations of its corners", () => {
    const { last } = run("rect", [{ at: [0, 0], kind: "origin", ref: "origin" }, free([40, 30])]);
    expect(last.entities!.map((e) => [e.id, e.start, e.end])).toEqual([
      ["l1", [0, 0], [40, 0]],
      ["l2", [40, 0], [40, 30]],
      ["l3", [40, 30], [0, 30]],
      ["l4", [0, 30], [0, 0]],
    ]);
    expect(last.constraints!.map((c) => [c.type, ...c.refs].join(" "))).toEqual([
      "coincident l1.end l2.start",
      "coincident l2.end l3.start",
      "coincident l3.end l4.start",
      "coincident l4.end l1.start",
      "horizontal l1 l3",
      "vertical l2 l4",
      "coincident origin l1.start",
    ]);
    expect(last.state).toEqual(freshTool("rect"));
  });

  it("draws a centre rectangle with its construction diagonal and centre point", () => {
    const { last } = run("rectCenter", [{ at: [5, 5], kind: "point", ref: "q1" }, free([8, 7])]);
    const [diagonal, centre] = last.entities!.slice(4);
    expect(diagonal).toEqual({ id: "l5", type: "line", start: [2, 3], end: [8, 7], construction: true });
    expect(centre).toEqual({ id: "p1", type: "point", at: [5, 5], construction: true });
    expect(last.constraints!.slice(6).map((c) => [c.type, ...c.refs].join(" "))).toEqual([
      "coincident l1.start l5.start",
      "coincident l2.end l5.end",
      "midpoint p1 l5",
      "coincident q1 p1",
    ]);
  });

  it("keeps the clicks that still make sense and shows why a shape is refused", () => {
    const cases: Array<[ToolName, P2[], string, number]> = [
      ["rect", [[0, 0], [10, 0]], "A rectangle needs a width and a height", 1],
      ["rectCenter", [[0, 0], [0, 10]], "A rectangle needs a width and a height", 1],
      ["arc3", [[0, 0], [10, 0], [5, 0]], "The three points are on a line", 2],
      ["ellipse", [[0, 0], [10, 0], [4, 0]], "Click off the major axis to set the minor radius", 2],
      ["ellipticalArc", [[0, 0], [10, 0], [12, 0]], "Click a start point off the major axis", 2],
      ["slot", [[0, 0], [10, 0], [5, 0]], "Click away from the centre line to set the width", 2],
      ["slotOverall", [[0, 0], [10, 0], [5, 6]], "Click away from the centre line to set the width", 2],
      ["arcSlot", [[0, 0], [10, 0], [0, 10], [20, 0]], "The slot width must be smaller than twice the radius", 3],
      ["conic", [[0, 0], [10, 0], [5, 0]], "The apex must be off the line between the ends", 2],
    ];
    for (const [tool, points, hint, kept] of cases) {
      const { last } = run(tool, points.map(free));
      expect([tool, last.hint, last.state.clicks.length, last.entities ?? []]).toEqual([tool, hint, kept, []]);
    }
    expect(run("text", [free([0, 0])], emptyContent(), { text: { ...opts.text, text: "  " } }).last.hint).toBe("Type the text in the panel first");
    expect(run("circle", [free([1, 1]), free([1, 1])]).last).toEqual({ state: { tool: "circle", clicks: [free([1, 1])], picks: [] } });
  });

  it("restarts the line tool on a second click at the same spot", () => {
    const { last } = run("line", [free([3, 3]), free([3, 3])]);
    expect(last).toEqual({ state: freshTool("line") });
  });

  it("chains lines and adds horizontal or vertical only for aligned free or grid clicks", () => {
    const { content, state } = run("line", [free([0, 0]), { at: [10, 0], kind: "grid", hv: "h" }, { at: [10, 8], kind: "point", ref: "x.end", hv: "v" }]);
    expect(content.constraints.map((c) => [c.type, ...c.refs].join(" "))).toEqual([
      "horizontal l1",
      "coincident l1.end l2.start",
      "coincident x.end l2.end",
    ]);
    expect(state).toMatchObject({ chainFrom: "l2.end", chainStart: "l1.start", clicks: [{ at: [10, 8], kind: "point", ref: "l2.end" }] });
    expect(run("centerline", [free([0, 0]), free([0, 9])]).last.entities![0]!.construction).toBe(true);
  });

  it("turns three points into a counter-clockwise arc whose ends take the relations of their clicks", () => {
    const clockwise = run("arc3", [{ at: [10, 0], kind: "point", ref: "q.a" }, { at: [-10, 0], kind: "point", ref: "q.b" }, free([0, 10])]).last;
    expect(clockwise.entities).toEqual([{ id: "a1", type: "arc", center: [0, 0], start: [10, 0], end: [-10, 0] }]);
    expect(clockwise.constraints!.map((c) => c.refs)).toEqual([["q.a", "a1.start"], ["q.b", "a1.end"]]);
    const other = run("arc3", [{ at: [10, 0], kind: "point", ref: "q.a" }, { at: [-10, 0], kind: "point", ref: "q.b" }, free([0, -10])]).last;
    expect(other.entities![0]).toMatchObject({ start: [-10, 0], end: [10, 0] });
    expect(other.constraints!.map((c) => c.refs)).toEqual([["q.a", "a1.end"], ["q.b", "a1.start"]]);
  });

  it("starts a tangent arc only at a line or arc end, and refuses an end on the tangent line", () => {
    const content: Content = { ...emptyContent(), entities: [line("l1", [0, 0], [10, 0])] };
    expect(run("arcTangent", [free([10, 0])], content).last).toEqual({ state: freshTool("arcTangent"), hint: "Start a tangent arc at the end of a line or an arc" });
    const end: Snapped = { at: [10, 0], kind: "point", ref: "l1.end" };
    const onTangent = run("arcTangent", [end, free([20, 0])], content).last;
    expect(onTangent.hint).toBe("Move away from the tangent line");
    expect(onTangent.state.clicks).toEqual([end]);
    const turned = run("arcTangent", [end, free([10, 10])], content);
    expect(turned.results[1]!.entities).toEqual([{ id: "a1", type: "arc", center: [10, 5], start: [10, 0], end: [10, 10] }]);
    expect(turned.results[1]!.constraints!.map((c) => [c.type, ...c.refs].join(" "))).toEqual(["coincident l1.end a1.start", "tangent l1 a1"]);
    // The next arc continues tangent to this one, from its end.
    const next = clickTool(turned.state, free([10, 20]), turned.content, opts);
    expect(next.entities![0]).toMatchObject({ id: "a2", center: [10, 15], start: [10, 20], end: [10, 10] });
    expect(next.constraints!.map((c) => [c.type, ...c.refs].join(" "))).toEqual(["coincident a1.end a2.end", "tangent a1 a2"]);
    const right = run("arcTangent", [end, free([10, -10])], content).results[1]!;
    expect(right.entities![0]).toMatchObject({ center: [10, -5], start: [10, -10], end: [10, 0] });
    expect(right.constraints![0]!.refs).toEqual(["l1.end", "a1.end"]);
  });

  it("finishes a through-points spline on a double-click and closes it near the first point", () => {
    const open = run("spline", [free([0, 0]), free([10, 5]), free([20, 0]), free([20.1, 0])]);
    expect(open.last.entities).toEqual([{ id: "s1", type: "spline", points: [[0, 0], [10, 5], [20, 0]] }]);
    const closed = run("splineControl", [{ at: [0, 0], kind: "origin", ref: "origin" }, free([10, 5]), free([20, 0]), free([0.8, 0.2])]);
    expect(closed.last.entities).toEqual([{ id: "s1", type: "spline", points: [[0, 0], [10, 5], [20, 0]], kind: "control", closed: true }]);
    expect(closed.last.constraints!.map((c) => c.refs)).toEqual([["origin", "s1.p0"]]);
    expect(run("spline", [free([0, 0]), free([0, 0])]).last.state.clicks).toHaveLength(1);
  });

  it("joins the second click of a clockwise arc slot to the centre-arc end at that click", () => {
    const { last } = run("arcSlot", [free([0, 0]), { at: [10, 0], kind: "point", ref: "q.a" }, free([0, -10]), free([12, 0])]);
    expect(last.entities).toEqual([{ id: "as1", type: "arc_slot", center: [0, 0], start: [0, -10], end: [10, 0], width: 4 }]);
    expect(last.constraints!.map((c) => c.refs)).toEqual([["q.a", "as1.end"]]);
  });

  it("builds the other shapes from their clicks", () => {
    expect(run("ellipse", [free([0, 0]), free([10, 0]), free([3, 4])]).last.entities).toEqual([
      { id: "e1", type: "ellipse", center: [0, 0], major: [10, 0], minorRadius: 4 },
    ]);
    const ea = run("ellipticalArc", [free([0, 0]), free([10, 0]), free([6, 4]), free([-10, 0])]).last.entities![0]!;
    expect(ea.minorRadius).toBeCloseTo(5, 12);
    expect((ea.start as number[])[0]).toBeCloseTo(6, 12);
    expect((ea.end as number[])[0]).toBeCloseTo(-10, 12);
    const slot = run("slot", [free([0, 0]), free([20, 0]), free([5, 3])]).last;
    expect(slot.entities).toEqual([{ id: "sl1", type: "slot", start: [0, 0], end: [20, 0], width: 6 }]);
    expect(slot.constraints).toEqual([{ id: "k1", type: "horizontal", refs: ["sl1"] }]);
    expect(run("slotOverall", [free([0, 0]), free([0, 20]), free([3, 5])]).last.entities![0]).toMatchObject({ start: [0, 3], end: [0, 17], width: 6 });
    expect(run("conic", [free([0, 0]), free([10, 0]), free([5, 5])], emptyContent(), { rho: 0.7 }).last.entities).toEqual([
      { id: "cn1", type: "conic", start: [0, 0], end: [10, 0], control: [5, 5], rho: 0.7 },
    ]);
    const text = { text: "Hi", height: 3, font: "mono" as const, bold: true, italic: false };
    expect(run("text", [free([1, 2])], emptyContent(), { text, construction: true }).last.entities).toEqual([
      { id: "t1", type: "text", at: [1, 2], text: "Hi", height: 3, font: "mono", bold: true, construction: true },
    ]);
  });

  it("numbers new items after the largest number used with their prefix", () => {
    const content: Content = {
      entities: [line("l7", [0, 0], [1, 0]), { id: "sl9", type: "slot", start: [0, 0], end: [1, 0], width: 1 }],
      constraints: [{ id: "k3", type: "fix", refs: ["l7"] }, { id: "l12x", type: "fix", refs: [] }],
      dimensions: [{ id: "k8", type: "length", refs: ["l7"], value: 1 }],
    };
    const { last } = run("line", [free([0, 5]), { at: [0, 9], kind: "free", hv: "v" }], content);
    expect(last.entities![0]!.id).toBe("l8");
    expect(last.constraints![0]!.id).toBe("k9");
  });
});

describe("dimensioning picks", () => {
  const entities: SketchEntity[] = [
    { id: "p1", type: "point", at: [0, 0] },
    { id: "p2", type: "point", at: [10, 10] },
    line("l1", [0, 0], [10, 0]),
    line("l2", [0, 5], [10, 5]),
    line("l3", [0, 0], [0, 10]),
    { id: "c1", type: "circle", center: [30, 0], radius: 5 },
    { id: "a1", type: "arc", center: [0, 0], start: [5, 0], end: [0, 5] },
  ];
  it.each([
    [["p1", "p2"], [5, 20], "horizontal_distance", ["p1", "p2"]],
    [["p1", "p2"], [20, 5], "vertical_distance", ["p1", "p2"]],
    [["p1", "p2"], [20, 20], "distance", ["p1", "p2"]],
    [["l1", "p2"], [0, 0], "distance", ["p2", "l1"]],
    [["l1", "l2"], [0, 0], "distance", ["l1", "l2"]],
    [["l1", "l3"], [0, 0], "angle", ["l1", "l3"]],
    [["c1", "origin"], [0, 0], "distance", ["origin", "c1"]],
    [["l1"], [0, 0], "length", ["l1"]],
    [["c1"], [0, 0], "diameter", ["c1"]],
    [["a1"], [0, 0], "radius", ["a1"]],
  ])("%j with the label at %j is a %s", (picks, label, type, refs) => {
    expect(inferDimension(picks, label as P2, entities)).toEqual({ type, refs });
  });

  it("refuses a line with a circle and keeps the circle picked", async () => {
    expect(inferDimension(["l1", "c1"], [0, 0], entities)).toBeNull();
    const { controller: c } = harness({ entities: [line("l1", [0, 0], [10, 0]), { id: "c1", type: "circle", center: [30, 0], radius: 5 }] });
    await c.resolve();
    c.setTool("dimension");
    await clicks(c, [[5, 0], [35, 0]]);
    expect(c.getState().hint?.text).toBe("These two items cannot be dimensioned together");
    expect(c.getState().tool.picks).toEqual(["c1"]);
    expect(c.getState().selection).toEqual(["c1"]);
    await clicks(c, [[50, 50]]);
    expect(c.getState().content.dimensions).toEqual([{ id: "d1", type: "diameter", refs: ["c1"], value: 10, label: [50, 50] }]);
  });
});

describe("tool input through the controller", () => {
  it("aligns a near-horizontal second corner and refuses the flat rectangle, keeping the first corner", async () => {
    const { controller: c } = harness();
    c.setTool("rect");
    await clicks(c, [[5, 5], [35, 6.5]]);
    expect(c.getState().hint).toEqual({ text: "A rectangle needs a width and a height", tone: "info" });
    expect(c.getState().tool.clicks).toEqual([{ at: [5, 5], kind: "grid" }]);
    expect(c.getState().content.entities).toEqual([]);
  });

  it("drops a shape's inferred relation that would over-define the sketch, keeping the shape", async () => {
    const { controller: c } = harness({
      entities: [{ id: "p1", type: "point", at: [0, 5] }, { id: "p2", type: "point", at: [20, 5] }],
      constraints: [{ id: "k1", type: "fix", refs: ["p1"] }, { id: "k2", type: "fix", refs: ["p2"] }],
    });
    await c.resolve();
    c.setTool("slot");
    await clicks(c, [[0, 5], [20, 5], [10, 8]]);
    const s = c.getState();
    expect(s.content.entities.map((e) => e.id)).toEqual(["p1", "p2", "sl1"]);
    expect(s.content.constraints.slice(2).map((k) => [k.type, ...k.refs].join(" "))).toEqual(["coincident p1 sl1.start", "coincident p2 sl1.end"]);
    expect(s.report).toMatchObject({ solved: true, status: "under_constrained", dof: 1 });
    expect(s.hint).toBeNull();
  });
});

describe("the tool palette", () => {
  const all = [...kDrawingTools, ...kModifyTools].map((t) => t.id);
  it("names every tool apart, with words a narrow cell holds", () => {
    const labels = all.map((id) => kPaletteLabels[id].replace(/\u00ad/g, ""));
    expect(new Set(labels).size).toBe(all.length);
    for (const id of all) {
      for (const piece of kPaletteLabels[id].split(/[\s\u00ad]+/)) expect(piece.length, `${id}: ${piece}`).toBeLessThanOrEqual(7);
    }
  });

  it("gives every tool its own picture", () => {
    const pictures = [...all, "construction"].map((id) => commandIcon({ id: `sketch.tool.${id}`, icon: `sketch-${id}` }));
    expect(pictures.filter((p) => p === null)).toEqual([]);
    expect(new Set(pictures).size).toBe(all.length + 1);
  });
});
