import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../../testing/fuzz";
import type { P2, SketchEntity } from "../geometry";
import { contentFromFeature } from "./content";
import { inferDimension, measureDimension, relationsForSelection } from "./relations";
import { readEditAnswer, readSolveAnswer } from "./services";
import { hitTest, snapPoint } from "./snapping";
import { harness, sample } from "./test_support";
import { clickTool, freshTool, kDrawingTools, type ToolName } from "./tools";

const types = ["line", "arc", "circle", "point", "spline", "ellipse", "elliptical_arc", "slot", "arc_slot", "conic", "text", "blob", 7, null];
const members = ["start", "end", "center", "radius", "at", "points", "major", "minorRadius", "width", "control", "rho", "closed", "kind", "text", "height"];

function randomValue(random: () => number, depth = 0): unknown {
  const r = random();
  if (r < 0.35) return [Math.round((random() - 0.5) * 60), Math.round((random() - 0.5) * 60)];
  if (r < 0.5) return (random() - 0.5) * 30;
  if (r < 0.55) return pick(random, [Number.NaN, Infinity, -0, 0, 1e308]);
  if (r < 0.6) return pick(random, ["x", "", "fit", "control"]);
  if (r < 0.65) return pick(random, [null, true, {}, []]);
  if (r < 0.75 && depth < 2) return Array.from({ length: Math.floor(random() * 5) }, () => randomValue(random, depth + 1));
  return undefined;
}

function randomFeature(random: () => number): Record<string, unknown> {
  const ids = ["l1", "a1", "c1", "p1", "s1", "e1", "x", "l1"];
  const entities = Array.from({ length: Math.floor(random() * 6) }, () => {
    const e: Record<string, unknown> = { id: pick(random, [...ids, 3, undefined]), type: pick(random, types) };
    for (const m of members) if (random() < 0.4) e[m] = randomValue(random);
    return random() < 0.05 ? pick(random, [null, 5, "e"]) : e;
  });
  const refs = () => Array.from({ length: Math.floor(random() * 4) }, () => pick(random, ["l1", "l1.start", "a1.end", "origin", "x_axis", "p1", "zz.q", "c1.center", 4]));
  const items = (kinds: string[]) =>
    Array.from({ length: Math.floor(random() * 4) }, () => ({
      ...(random() < 0.7 ? { id: pick(random, ["k1", "d1", "k9", "", 2]) } : {}),
      type: pick(random, kinds),
      refs: random() < 0.9 ? refs() : "l1",
      ...(random() < 0.5 ? { value: pick(random, [10, "w*2", "", -3, Number.NaN, "1/0"]) } : {}),
    }));
  return {
    id: "s9",
    plane: { base: "XY" },
    entities,
    constraints: random() < 0.9 ? items(["coincident", "horizontal", "tangent", "fix", "equal", "weird"]) : 5,
    dimensions: items(["length", "distance", "angle", "radius", "width", "nope"]),
  };
}

describe("the sketch editor under random stored sketches and answers", () => {
  it("reads any stored sketch and never throws from snapping, hits, relations, measures or click rules", () => {
    const random = seededRandom(41115);
    const tools = kDrawingTools.map((t) => t.id).filter((t) => t !== "select" && t !== "dimension") as ToolName[];
    for (let iteration = 0; iteration < 400; iteration++) {
      const content = contentFromFeature(randomFeature(random));
      const entities = content.entities as SketchEntity[];
      const at: P2 = [(random() - 0.5) * 60, (random() - 0.5) * 60];
      try {
        const snapped = snapPoint(at, 2, entities, random() < 0.5 ? 1 : null, random() < 0.5 ? [0, 0] : null);
        expect(snapped.at.every(Number.isFinite) || snapped.kind === "curve" || snapped.kind === "point").toBe(true);
        hitTest(at, 2, entities);
        const selection = [...entities.map((e) => e.id), "origin", "l1.start"].filter((id) => typeof id === "string" && random() < 0.4);
        relationsForSelection(selection, entities);
        inferDimension(selection.slice(0, 2), at, entities);
        for (const d of content.dimensions) measureDimension(d, entities);
        let state = freshTool(pick(random, tools));
        for (let k = 0; k < 5; k++) state = clickTool(state, { at: [(random() - 0.5) * 40, (random() - 0.5) * 40], kind: "free" }, content, { construction: false, closeTol: 1, text: { text: "T", height: 2, font: "sans", bold: false, italic: false }, rho: 0.5 }).state;
      } catch (error) {
        throw new Error(`iteration ${iteration}: ${String(error)}`);
      }
    }
  });

  it("solves, draws and commits on random stored sketches with every failure as a hint", async () => {
    const random = seededRandom(41125);
    for (let iteration = 0; iteration < 60; iteration++) {
      const { controller: c, applied } = harness(randomFeature(random));
      await c.resolve();
      c.setTool(pick(random, ["line", "rect", "circle", "dimension", "select"] as const));
      for (let k = 0; k < 3; k++) {
        const p: P2 = [(random() - 0.5) * 40, (random() - 0.5) * 40];
        c.pointerDown(sample(p));
        c.pointerMove(sample([p[0] + 3, p[1] + 2]));
        await c.pointerUp(sample([p[0] + 3, p[1] + 2]));
      }
      await c.idle();
      await c.undo();
      await c.commit();
      const s = c.getState();
      expect(s.hint === null || typeof s.hint.text === "string").toBe(true);
      expect(applied.length).toBeLessThanOrEqual(1);
      expect(() => JSON.stringify(applied)).not.toThrow();
    }
  });

  it("reads any shell answer into well-formed values", () => {
    const random = seededRandom(41180);
    for (let iteration = 0; iteration < 2000; iteration++) {
      const answer: Record<string, unknown> = {};
      for (const k of ["entities", "solved", "status", "dof", "message", "redundant", "conflicting", "underConstrained", "regions", "openSegments", "profileError", "frame", "outlines", "constraints", "dimensions", "created", "notes"]) {
        if (random() < 0.5) answer[k] = random() < 0.3 ? [randomValue(random), { id: "t1", loops: [[randomValue(random)]] }, "'k1'"] : randomValue(random);
      }
      const a = readEditAnswer(random() < 0.05 ? pick(random, [null, 3, "x", []]) : answer);
      expect(Number.isFinite(a.report.dof) && Number.isFinite(a.regions)).toBe(true);
      for (const list of [a.report.redundant, a.report.conflicting, a.report.underConstrained, a.openSegments, a.created, a.notes]) {
        expect(list.every((x) => typeof x === "string")).toBe(true);
      }
      for (const loops of Object.values(a.outlines)) expect(loops.every((l) => l.every((p) => p.every(Number.isFinite)))).toBe(true);
      expect(readSolveAnswer(answer).report.solved === true || readSolveAnswer(answer).report.solved === false).toBe(true);
    }
  });
});
