import { describe, expect, it } from "vitest";
import { kRoundStride, type LineStrips, type SketchLineRuns, type StripBlock } from "../viewport/overlay_layers";
import { CoordinateBlocks, StripBlocks, consumedSketches, entityPolylines, sketchLineArrays } from "./sketch_lines";

const frame = { origin: [0, 0, 5], uAxis: [1, 0, 0], vAxis: [0, 1, 0], normal: [0, 0, 1] };
const line = (id: string, construction = false) => ({ id, type: "line", start: [0, 0], end: [10, 0], construction });

// A layer's polylines as the segments they draw, end points in turn, in the order they are drawn.
const stripSegments = (strips: readonly StripBlock[]) => {
  const out: number[] = [];
  for (const { points, order } of strips as readonly LineStrips[]) {
    let previous = -1;
    for (const i of order) {
      if (i === StripBlocks.kRestart) previous = -1;
      else {
        if (previous >= 0) for (const k of [previous, i]) out.push(points[3 * k]!, points[3 * k + 1]!, points[3 * k + 2]!);
        previous = i;
      }
    }
  }
  return new Float32Array(out);
};
const joined = (layer: SketchLineRuns) => stripSegments(layer.strips);
// A layer's circles and arcs as the segments they draw, each round's end points in turn, by its stored values.
const roundSegments = (layer: SketchLineRuns) => {
  const out: number[] = [];
  for (const { steps, instances } of layer.rounds) {
    for (let at = 0; at < instances.length; at += kRoundStride) {
      const r = instances.subarray(at, at + kRoundStride);
      for (let i = 0; i < steps; i++)
        for (const s of [i, i + 1]) {
          const a = r[9]! + (r[10]! * s) / steps;
          for (let j = 0; j < 3; j++) out.push(r[j]! + Math.cos(a) * r[3 + j]! + Math.sin(a) * r[6 + j]!);
        }
    }
  }
  return out;
};
const total = (layer: SketchLineRuns) => joined(layer).length + roundSegments(layer).length;

describe("sketch lines in 3-D", () => {
  const features = [
    { id: "s1", type: "sketch", entities: [line("a"), line("c", true), { id: "p", type: "point", at: [1, 1] }] },
    { id: "s2", type: "sketch", entities: [{ id: "k", type: "circle", center: [0, 0], radius: 2 }] },
    { id: "e1", type: "extrude", sketch: "s2" },
    { id: "s3", type: "sketch", suppressed: true, entities: [line("x")] },
  ];
  const report = { sketches: [{ id: "s1", frame }, { id: "s2", frame }], features: [{ id: "s1", status: "ok" }, { id: "s2", status: "ok" }] };

  it("draws unconsumed sketches through their frame, construction apart, the selected one on its own layer", () => {
    const out = sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: null, openSketchId: null });
    expect(Array.from(joined(out.normal))).toEqual([0, 0, 5, 10, 0, 5]);
    expect(Array.from(joined(out.construction))).toEqual([0, 0, 5, 10, 0, 5]);
    const sel = sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: "s1", openSketchId: null });
    expect([total(sel.normal), total(sel.selected)]).toEqual([0, 6]);
  });

  it("follows the stored visibility, skips the open sketch, failed sketches and ones without a frame", () => {
    const shown = sketchLineArrays({ modelId: "m", features, report, visibility: { "m:s2": true, "m:s1": false }, selectedFeatureId: null, openSketchId: null });
    expect(total(shown.normal) / 6).toBe(96);
    expect(total(sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: null, openSketchId: "s1" }).normal)).toBe(0);
    const failed = { ...report, features: [{ id: "s1", status: "error" }] };
    expect(total(sketchLineArrays({ modelId: "m", features, report: failed, visibility: {}, selectedFeatureId: null, openSketchId: null }).normal)).toBe(0);
    expect(total(sketchLineArrays({ modelId: "m", features, report: { sketches: {} }, visibility: {}, selectedFeatureId: null, openSketchId: null }).normal)).toBe(0);
    expect([...consumedSketches([{ type: "loft", sections: ["a", "b"], guides: ["g"] }, { type: "extrude", sketch: "z", suppressed: true }])]).toEqual(["a", "b", "g"]);
  });
});

// Element by element: quicker than a deep comparison of long arrays.
const same = (a: Float32Array, b: Float32Array) => a.length === b.length && a.every((v, i) => Object.is(v, b[i]));
const flat = (blocks: readonly Float32Array[]) => {
  const out = new Float32Array(blocks.reduce((n, b) => n + b.length, 0));
  let at = 0;
  for (const b of blocks) {
    out.set(b, at);
    at += b.length;
  }
  return out;
};

describe("coordinate blocks", () => {
  it("give back every coordinate in order, in single precision, across any number of blocks", () => {
    for (const points of [0, 1, 255, 256, 257, 70_000, 200_000]) {
      const blocks = new CoordinateBlocks();
      const expected = new Float32Array(3 * points);
      for (let i = 0; i < points; i++) {
        const p = [i * 0.1, -i / 3, 5 + i * 1e-7];
        blocks.push(p[0]!, p[1]!, p[2]!);
        expected.set(p, 3 * i);
      }
      const out = blocks.take();
      expect(same(flat(out), expected)).toBe(true);
      expect(out.every((c) => c.length > 0)).toBe(true);
      expect(blocks.take().length).toBe(0);  // let go: a second take starts empty
    }
  });

  it("hold a large tilted sketch's lines as its plain coordinates rounded once, as the lines were drawn", () => {
    const spline = (i: number) => ({ id: `s${i}`, type: "spline", kind: "control", degree: 3, knots: [0, 0, 0, 0, 1, 2, 2, 2, 2],
      points: [[i, 0], [i + 0.3, 1.1], [i + 0.7, -0.4], [i + 1, 0.2], [i + 1.4, 0.9]] });
    // Every kind drawn point by point beside one sampled through its polylines, with fields a stored file may
    // hold wrong (a missing centre, a radius that is no number, a full-turn arc, a line of one point).
    const walked = [
      (i: number) => ({ id: `c${i}`, type: "circle", center: [i, -i / 7], radius: 0.5 + i / 1000 }),
      (i: number) => ({ id: `a${i}`, type: "arc", center: [i, 2], start: [i + 1.5, 2.25], end: [i - 0.3, 0.5] }),
      (i: number) => ({ id: `l${i}`, type: "line", start: [i, 3], end: [i + 0.25, -3.5] }),
      () => ({ id: "cx", type: "circle", radius: "r" }),
      () => ({ id: "ax", type: "arc", center: [1, 1], start: [2, 1], end: [2, 1] }),
      () => ({ id: "lx", type: "line", start: [1, 1] }),
      (i: number) => ({ id: `f${i}`, type: "spline", points: [[i, 0], [i + 0.5, 1], [i + 1, -0.5]] }),
      (i: number) => ({ id: `k${i}`, type: "spline", kind: "control", degree: 3, knots: [0, 1], points: [[i, 0], [i, 1], [i + 1, 1], [i + 1, 0]] }),
      (i: number) => ({ id: `w${i}`, type: "spline", kind: "control", degree: 2, weights: [1, 0.5, 1], closed: true, points: [[i, 0], [i + 1, 1], [i + 2, "y"]] }),
    ];
    const mixed = Array.from({ length: 1200 }, (_, i) => walked[i % walked.length]!(i));
    const entities = [...Array.from({ length: 800 }, (_, i) => spline(i)), ...mixed, { id: "c", type: "circle", center: [3, 4], radius: 2.5, construction: true }];
    const tilted = { origin: [1, 2, 3], uAxis: [0.6, 0.8, 0], vAxis: [0, 0, 1], normal: [0.8, -0.6, 0] };
    const out = sketchLineArrays({ modelId: "m", features: [{ id: "s", type: "sketch", entities }], report: { sketches: [{ id: "s", frame: tilted }], features: [] },
      visibility: {}, selectedFeatureId: null, openSketchId: null });
    const plain = (list: typeof entities) => {
      const coordinates: number[] = [];
      for (const e of list)
        for (const line of entityPolylines(e as never))
          for (let k = 0; k + 1 < line.length; k++)
            for (const p of [line[k]!, line[k + 1]!]) for (let j = 0; j < 3; j++) coordinates.push(tilted.origin[j]! + p[0] * tilted.uAxis[j]! + p[1] * tilted.vAxis[j]!);
      return new Float32Array(coordinates);
    };
    // Circles and arcs are drawn from their stored values, in single precision: close to the plain points, not equal.
    const round = (e: (typeof entities)[number]) => e.type === "circle" || e.type === "arc";
    const near = (a: number[], b: Float32Array) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]!) < 5e-4);
    const bySteps = (list: typeof entities) => [...list].filter(round).map((e, i) => ({ e, i, n: plain([e]).length })).sort((a, b) => a.n - b.n || a.i - b.i).map((x) => x.e);
    expect(out.normal.strips.length).toBeGreaterThan(1);  // more than one block
    expect(out.normal.rounds.length).toBeGreaterThan(1);  // more than one step count
    expect(same(joined(out.normal), plain(entities.slice(0, 2000).filter((e) => !round(e))))).toBe(true);
    expect(near(roundSegments(out.normal), plain(bySteps(entities.slice(0, 2000))))).toBe(true);
    expect(near(roundSegments(out.construction), plain(entities.slice(2000)))).toBe(true);
    expect(out.construction.strips.length).toBe(0);
  });

  it("draw each kind on its layer by whether it is construction geometry, through a tilted frame", () => {
    const tilted = { origin: [1, -2, 3], uAxis: [0, 0.6, 0.8], vAxis: [1, 0, 0], normal: [0, 0.8, -0.6] };
    const kinds = [
      (c: boolean) => ({ id: `l${c}`, type: "line", start: [1, 2], end: [-3, 0.5], construction: c }),
      (c: boolean) => ({ id: `a${c}`, type: "arc", center: [1, 1], start: [3, 1], end: [1, -1], construction: c }),
      (c: boolean) => ({ id: `c${c}`, type: "circle", center: [-2, 4], radius: 1.5, construction: c }),
      (c: boolean) => ({ id: `f${c}`, type: "spline", points: [[0, 0], [1, 2], [3, -1]], construction: c }),
    ];
    const inFrame = (e: object) => {
      const coordinates: number[] = [];
      for (const line of entityPolylines(e as never))
        for (let k = 0; k + 1 < line.length; k++)
          for (const p of [line[k]!, line[k + 1]!]) for (let j = 0; j < 3; j++) coordinates.push(tilted.origin[j]! + p[0] * tilted.uAxis[j]! + p[1] * tilted.vAxis[j]!);
      return coordinates;
    };
    const drawn = (layer: SketchLineRuns) => [...joined(layer), ...roundSegments(layer)];
    const near = (a: number[], b: number[]) => a.length === b.length && a.every((v, i) => Math.abs(v - b[i]!) < 5e-4);
    for (const kind of kinds)
      for (const order of [[false, true], [true, false], [true]]) {
        const entities = order.map((c) => kind(c));
        const out = sketchLineArrays({ modelId: "m", features: [{ id: "s", type: "sketch", entities }], report: { sketches: [{ id: "s", frame: tilted }], features: [] },
          visibility: {}, selectedFeatureId: null, openSketchId: null });
        const of = (c: boolean) => entities.filter((e) => e.construction === c).flatMap(inFrame);
        expect(near(drawn(out.normal), of(false))).toBe(true);
        expect(near(drawn(out.construction), of(true))).toBe(true);
        expect(of(true).length).toBeGreaterThan(0);
      }
  });

  it("make the blocks of circles and arcs at the size of what they hold, whatever the mix of sketches and layers", () => {
    // Every single-precision array made while the lines are gathered is counted: growing blocks or cutting
    // the used part out of a larger one leaves memory the page still holds when it draws the drawing.
    const circle = (i: number, construction = false) => ({ id: `c${i}`, type: "circle", center: [i, 0], radius: 3, construction });
    const arc = (i: number, sweep: number) => ({ id: `a${i}`, type: "arc", center: [i, 5], start: [i + 2, 5], end: [i + 2 * Math.cos(sweep), 5 + 2 * Math.sin(sweep)] });
    const sketch = (id: string, entities: unknown[]) => ({ id, type: "sketch", entities });
    const cases = [
      [sketch("s1", Array.from({ length: 5 }, (_, i) => circle(i)))],
      [sketch("s1", Array.from({ length: 20_000 }, (_, i) => circle(i)))],
      [sketch("s1", Array.from({ length: 70_000 }, (_, i) => circle(i)))],
      [
        sketch("s1", Array.from({ length: 3000 }, (_, i) => (i % 3 === 0 ? circle(i, i % 2 === 0) : arc(i, 0.4 + (i % 7))))),
        sketch("s2", [...Array.from({ length: 700 }, (_, i) => arc(i, 2.5)), circle(1), circle(2, true)]),
      ],
    ];
    const Plain = globalThis.Float32Array;
    let made = 0;
    class Counted extends Plain {
      constructor(...args: unknown[]) {
        super(...(args as [number]));
        made += this.byteLength;
      }
    }
    for (const features of cases) {
      const report = { sketches: features.map((f) => ({ id: f.id, frame })), features: [] };
      made = 0;
      globalThis.Float32Array = Counted as unknown as Float32ArrayConstructor;
      let out;
      try {
        out = sketchLineArrays({ modelId: "m", features, report, visibility: {}, selectedFeatureId: "s2", openSketchId: null });
      } finally {
        globalThis.Float32Array = Plain;
      }
      const layers = [out.normal, out.selected, out.construction];
      const held = layers.reduce((n, l) => n + l.rounds.reduce((m, r) => m + r.instances.byteLength, 0), 0);
      expect(made).toBe(held);
      const rounds = features.reduce((n, f) => n + f.entities.length, 0);
      expect(layers.reduce((n, l) => n + l.rounds.reduce((m, r) => m + r.instances.length, 0), 0)).toBe(rounds * kRoundStride);
      // The blocks are still those that growing gave (256 rounds, then twice as many each time up to 65,536, the
      // rest in the last), so that they are drawn as before: layers of one draw order are sorted by their blocks.
      for (const l of layers) {
        const sizes = new Map<number, number[]>();
        for (const r of l.rounds) sizes.set(r.steps, [...(sizes.get(r.steps) ?? []), r.instances.length / kRoundStride]);
        for (const list of sizes.values()) {
          const grown: number[] = [];
          for (let left = list.reduce((a, b) => a + b, 0), size = 256; left > 0; size = Math.min(2 * size, 65_536)) {
            grown.push(Math.min(size, left));
            left -= Math.min(size, left);
          }
          expect(list).toEqual(grown);
        }
      }
    }
  });

  it("give back polylines of any length as the segments they draw, across blocks of 16-bit order", () => {
    for (const lengths of [[1, 2, 1], [3, 2, 2, 5], [70_000], [1, 65_535, 2], [40_000, 40_000, 3]]) {
      const strips = new StripBlocks();
      const expected: number[] = [];
      let n = 0;
      for (const length of lengths) {
        const p = (k: number) => [n + k * 0.25, -k / 3, 5 + k * 1e-7];
        strips.moveTo(p(0)[0]!, p(0)[1]!, p(0)[2]!);
        for (let k = 1; k < length; k++) {
          strips.lineTo(p(k)[0]!, p(k)[1]!, p(k)[2]!);
          expected.push(...p(k - 1), ...p(k));
        }
        n += length;
      }
      const out = strips.take();
      expect(same(stripSegments(out), new Float32Array(expected))).toBe(true);
      expect((out as LineStrips[]).every((s) => s.points.length / 3 < StripBlocks.kRestart && s.order.every((i) => i === StripBlocks.kRestart || 3 * i < s.points.length))).toBe(true);
      expect(strips.take().length).toBe(0);
    }
  });
});
