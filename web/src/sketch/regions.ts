// Closed regions of a sketch. Curves are pooled at shared end points (within
// ε of the sketch's size), edges that cannot close a region are pruned, and
// the bounded faces of the remaining planar graph are walked: at every vertex
// the outgoing half-edges are sorted by angle, and the half-edge after e is
// the one after e's twin at e's end (the sharpest right turn). Faces come out clockwise and are
// stored counter-clockwise; the unbounded outer cycle is dropped.
import { arcPolyline, sampleEntity, signedArea, type P2, type SketchEntity, type TextOutlines } from "./geometry";

export interface RegionLoop {
  segments: Array<{ points: P2[]; arc: boolean }>;
  ids: string[];
}

export interface Regions {
  loops: RegionLoop[];
  open: string[];
}

interface Edge {
  id: string;
  a: number;
  b: number;
  kind: "line" | "arc" | "poly";
  points: P2[]; // forward, a to b (arc: sampled)
  center?: P2;
}

const dist = (a: P2, b: P2) => Math.hypot(a[0] - b[0], a[1] - b[1]);
const pt = (v: unknown): P2 => (Array.isArray(v) ? [Number(v[0]), Number(v[1])] : [0, 0]);

export function sketchRegions(entities: SketchEntity[], outlines?: TextOutlines): Regions {
  // 1. scale and pooling
  const all: P2[] = [];
  const sampled = new Map<string, P2[][]>();
  for (const e of entities) {
    switch (e.type) {
      case "point":
        all.push(pt(e.at));
        break;
      case "line":
        all.push(pt(e.start), pt(e.end));
        break;
      case "arc":
        all.push(pt(e.start), pt(e.end), pt(e.center));
        break;
      case "circle":
        all.push(pt(e.center));
        break;
      default: {
        const lines = sampleEntity(e, outlines);
        sampled.set(e.id, lines);
        for (const l of lines) all.push(...l);
      }
    }
  }
  let lo: P2 = [Infinity, Infinity];
  let hi: P2 = [-Infinity, -Infinity];
  for (const p of all) {
    lo = [Math.min(lo[0], p[0]), Math.min(lo[1], p[1])];
    hi = [Math.max(hi[0], p[0]), Math.max(hi[1], p[1])];
  }
  const s = all.length ? Math.hypot(hi[0] - lo[0], hi[1] - lo[1]) : 0;
  const eps = 1e-6 * Math.max(Number.isFinite(s) ? s : 0, 1);
  const vertices: P2[] = [];
  const pool = (p: P2) => {
    const found = vertices.findIndex((v) => dist(v, p) <= eps);
    return found >= 0 ? found : vertices.push(p) - 1;
  };

  // 2. closed loops and edges
  const closed: RegionLoop[] = [];
  const edges: Edge[] = [];
  for (const e of entities) {
    if (e.construction) continue;
    if (e.type === "circle") {
      const c = pt(e.center);
      const r = Number(e.radius);
      if (r > eps) {
        const start: P2 = [c[0] + r, c[1]];
        closed.push({ segments: [{ points: arcPolyline({ center: c, start, end: start }, 72), arc: true }], ids: [e.id] });
      }
    } else if (e.type === "line") {
      const a = pt(e.start);
      const b = pt(e.end);
      if (dist(a, b) > eps) edges.push({ id: e.id, a: pool(a), b: pool(b), kind: "line", points: [a, b] });
    } else if (e.type === "arc") {
      const c = pt(e.center);
      const a = pt(e.start);
      const b = pt(e.end);
      if (dist(a, c) > eps && dist(a, b) > eps) {
        edges.push({ id: e.id, a: pool(a), b: pool(b), kind: "arc", points: arcPolyline({ center: c, start: a, end: b }, 72), center: c });
      }
    } else if (e.type !== "point") {
      const lines = sampled.get(e.id) ?? [];
      const alwaysClosed = ["ellipse", "slot", "arc_slot", "text"].includes(e.type) || (e.type === "spline" && !!e.closed);
      for (const l of lines) {
        if (l.length < 2) continue;
        if (alwaysClosed || dist(l[0]!, l[l.length - 1]!) <= eps) closed.push({ segments: [{ points: l, arc: true }], ids: [e.id] });
        else edges.push({ id: e.id, a: pool(l[0]!), b: pool(l[l.length - 1]!), kind: "poly", points: l });
      }
    }
  }

  // 3. pruning
  const alive = edges.map(() => true);
  for (let changed = true; changed; ) {
    changed = false;
    const degree = new Map<number, number>();
    edges.forEach((e, i) => {
      if (!alive[i]) return;
      degree.set(e.a, (degree.get(e.a) ?? 0) + 1);
      degree.set(e.b, (degree.get(e.b) ?? 0) + 1);
    });
    edges.forEach((e, i) => {
      if (alive[i] && ((degree.get(e.a) ?? 0) < 2 || (degree.get(e.b) ?? 0) < 2)) {
        alive[i] = false;
        changed = true;
      }
    });
  }
  const open = edges.filter((_, i) => !alive[i]).map((e) => e.id);

  // 4. half-edges sorted by outgoing angle at each vertex
  interface Half {
    edge: number;
    forward: boolean;
    from: number;
    to: number;
    angle: number;
  }
  const halves: Half[] = [];
  const outgoing = new Map<number, number[]>();
  const direction = (e: Edge, forward: boolean): P2 => {
    const pts = forward ? e.points : [...e.points].reverse();
    const start = vertices[forward ? e.a : e.b]!;
    if (e.kind === "arc") {
      const c = e.center!;
      const r: P2 = [start[0] - c[0], start[1] - c[1]];
      return forward ? [-r[1], r[0]] : [r[1], -r[0]];
    }
    if (e.kind === "line") return [pts[1]![0] - start[0], pts[1]![1] - start[1]];
    const k = Math.min(pts.length - 1, Math.max(1, Math.floor(pts.length / 50)));
    return [pts[k]![0] - start[0], pts[k]![1] - start[1]];
  };
  edges.forEach((e, i) => {
    if (!alive[i]) return;
    for (const forward of [true, false]) {
      const d = direction(e, forward);
      const h: Half = { edge: i, forward, from: forward ? e.a : e.b, to: forward ? e.b : e.a, angle: Math.atan2(d[1], d[0]) };
      const index = halves.push(h) - 1;
      const list = outgoing.get(h.from) ?? [];
      list.push(index);
      outgoing.set(h.from, list);
    }
  });
  for (const list of outgoing.values()) list.sort((p, q) => halves[p]!.angle - halves[q]!.angle);
  const twin = (h: number) => (h % 2 === 0 ? h + 1 : h - 1);
  const next = (h: number) => {
    const at = outgoing.get(halves[h]!.to)!;
    const i = at.indexOf(twin(h));
    // The first one counter-clockwise after the twin: the sharpest right turn,
    // so bounded faces are walked clockwise.
    return at[(i + 1) % at.length]!;
  };

  // 5. walking faces, cutting walks that revisit a vertex into simple cycles
  const used = new Set<number>();
  const cycles: number[][] = [];
  for (let h0 = 0; h0 < halves.length; h0++) {
    if (used.has(h0)) continue;
    const walk: number[] = [];
    for (let h = h0; !used.has(h); h = next(h)) {
      used.add(h);
      walk.push(h);
    }
    const seenAt = new Map<number, number>();
    const stack: number[] = [];
    for (const h of walk) {
      const v = halves[h]!.from;
      if (seenAt.has(v)) {
        const from = seenAt.get(v)!;
        cycles.push(stack.splice(from));
        for (const [key, idx] of [...seenAt]) if (idx >= from) seenAt.delete(key);
      }
      seenAt.set(v, stack.length);
      stack.push(h);
    }
    if (stack.length > 0) cycles.push(stack);
  }

  // 6. bounded faces, stored counter-clockwise
  const faces: RegionLoop[] = [];
  for (const cycle of cycles) {
    const pieces = cycle.map((h) => {
      const half = halves[h]!;
      const e = edges[half.edge]!;
      const pts = (half.forward ? e.points : [...e.points].reverse()).map((p) => [p[0], p[1]] as P2);
      pts[0] = vertices[half.from]!;
      pts[pts.length - 1] = vertices[half.to]!;
      return { points: pts, arc: e.kind !== "line", id: e.id };
    });
    const polygon = pieces.flatMap((p) => p.points.slice(0, -1));
    if (signedArea(polygon) < -(eps * eps)) {
      const reversed = [...pieces].reverse();
      faces.push({ segments: reversed.map((p) => ({ points: [...p.points].reverse(), arc: p.arc })), ids: reversed.map((p) => p.id) });
    }
  }
  return { loops: [...closed, ...faces], open };
}

/** The polygon of a region loop, each piece without its last point. */
export function loopPolygon(loop: RegionLoop): P2[] {
  if (loop.segments.length === 1) {
    const pts = loop.segments[0]!.points;
    return dist(pts[0]!, pts[pts.length - 1]!) === 0 ? pts.slice(0, -1) : pts;
  }
  return loop.segments.flatMap((s) => s.points.slice(0, -1));
}
