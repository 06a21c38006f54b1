// What sketch items are (points, lines, circles), the measured values of
// dimensions, the dimension a pick of items implies, and the relations a
// selection can take.
import type { P2, SketchEntity } from "../geometry";
import { round3 } from "../geometry";
import { entityOfRef, type SketchItem } from "./content";
import { dist, num, pt } from "./snapping";

export const kRelationInfo: Record<string, { label: string; glyph: string }> = {
  coincident: { label: "Coincident", glyph: "•" },
  horizontal: { label: "Horizontal", glyph: "H" },
  vertical: { label: "Vertical", glyph: "V" },
  parallel: { label: "Parallel", glyph: "∥" },
  perpendicular: { label: "Perpendicular", glyph: "⊥" },
  tangent: { label: "Tangent", glyph: "T" },
  equal: { label: "Equal", glyph: "=" },
  midpoint: { label: "Midpoint", glyph: "M" },
  concentric: { label: "Concentric", glyph: "◎" },
  fix: { label: "Fix", glyph: "⚓" },
  symmetric: { label: "Symmetric", glyph: "S" },
  point_on_line: { label: "On line", glyph: "•" },
  point_on_circle: { label: "On circle", glyph: "•" },
  curvature: { label: "Curvature (G2)", glyph: "C" },
};

export const relationLabel = (type: string) => kRelationInfo[type]?.label ?? type.replace(/_/g, " ");

export type Resolved =
  | { kind: "point"; at: P2 }
  | { kind: "line"; a: P2; b: P2; id: string }
  | { kind: "circle"; c: P2; r: number; type: "circle" | "arc"; id: string }
  | { kind: "other"; type: string; entity: SketchEntity };

/** Resolves an item of a selection or a pick; null when it names nothing. */
export function resolveRef(ref: string, entities: readonly SketchEntity[]): Resolved | null {
  if (ref === "origin") return { kind: "point", at: [0, 0] };
  if (ref === "x_axis") return { kind: "line", a: [0, 0], b: [1, 0], id: ref };
  if (ref === "y_axis") return { kind: "line", a: [0, 0], b: [0, 1], id: ref };
  const id = entityOfRef(ref);
  const e = entities.find((x) => x.id === id);
  if (!e) return null;
  if (ref !== id) {
    const name = ref.slice(id.length + 1);
    if (e.type === "spline") {
      const points = Array.isArray(e.points) ? e.points : [];
      const i = name === "start" ? 0 : name === "end" ? points.length - 1 : /^p\d+$/.test(name) ? Number(name.slice(1)) : -1;
      return i >= 0 && i < points.length ? { kind: "point", at: pt(points[i]) } : null;
    }
    return Array.isArray(e[name]) ? { kind: "point", at: pt(e[name]) } : null;
  }
  switch (e.type) {
    case "point":
      return { kind: "point", at: pt(e.at) };
    case "line":
      return { kind: "line", a: pt(e.start), b: pt(e.end), id };
    case "circle":
      return { kind: "circle", c: pt(e.center), r: num(e.radius), type: "circle", id };
    case "arc":
      return { kind: "circle", c: pt(e.center), r: dist(pt(e.start), pt(e.center)), type: "arc", id };
    default:
      return { kind: "other", type: e.type, entity: e };
  }
}

const lineDistance = (p: P2, a: P2, b: P2) => {
  const d: P2 = [b[0] - a[0], b[1] - a[1]];
  const l = Math.hypot(d[0], d[1]);
  return l > 0 ? Math.abs(d[0] * (p[1] - a[1]) - d[1] * (p[0] - a[0])) / l : dist(p, a);
};

/** The value a dimension measures on the current geometry; null when it cannot be measured. */
export function measureDimension(d: Pick<SketchItem, "type" | "refs">, entities: readonly SketchEntity[]): number | null {
  const items = d.refs.map((r) => resolveRef(r, entities));
  const [a, b] = items;
  if (!a || items.some((x) => x === null)) return null;
  switch (d.type) {
    case "length":
      if (a.kind === "line") return dist(a.a, a.b);
      if (a.kind === "other" && a.type === "slot") return dist(pt(a.entity.start), pt(a.entity.end));
      if (a.kind === "other" && (a.type === "ellipse" || a.type === "elliptical_arc")) return 2 * dist(pt(a.entity.major), pt(a.entity.center));
      return null;
    case "radius":
    case "diameter":
      return a.kind === "circle" ? (d.type === "diameter" ? 2 * a.r : a.r) : null;
    case "horizontal_distance":
    case "vertical_distance":
      if (a.kind !== "point" || b?.kind !== "point") return null;
      return Math.abs(d.type === "horizontal_distance" ? b.at[0] - a.at[0] : b.at[1] - a.at[1]);
    case "distance": {
      if (!b) return null;
      if (a.kind === "point" && b.kind === "point") return dist(a.at, b.at);
      if (a.kind === "point" && b.kind === "line") return lineDistance(a.at, b.a, b.b);
      if (a.kind === "line" && b.kind === "point") return lineDistance(b.at, a.a, a.b);
      if (a.kind === "line" && b.kind === "line") return lineDistance(b.a, a.a, a.b);
      if (a.kind === "point" && b.kind === "circle") return Math.abs(dist(a.at, b.c) - b.r);
      if (a.kind === "circle" && b.kind === "point") return Math.abs(dist(b.at, a.c) - a.r);
      return null;
    }
    case "major_radius":
      return a.kind === "other" ? dist(pt(a.entity.major), pt(a.entity.center)) : null;
    case "minor_radius":
      return a.kind === "other" && typeof a.entity.minorRadius === "number" ? a.entity.minorRadius : null;
    case "width":
      return a.kind === "other" && (a.type === "slot" || a.type === "arc_slot") && typeof a.entity.width === "number" ? a.entity.width : null;
    case "angle": {
      if (a.kind !== "line" || b?.kind !== "line") return null;
      const u: P2 = [a.b[0] - a.a[0], a.b[1] - a.a[1]];
      const v: P2 = [b.b[0] - b.a[0], b.b[1] - b.a[1]];
      const lu = Math.hypot(...u);
      const lv = Math.hypot(...v);
      if (!(lu > 0 && lv > 0)) return null;
      const c = Math.max(-1, Math.min(1, (u[0] * v[0] + u[1] * v[1]) / (lu * lv)));
      return (Math.acos(c) * 180) / Math.PI;
    }
    default:
      return null;
  }
}

type PickKind = "point" | "line" | "circle" | "arc" | "other";
const pickKind = (r: Resolved | null): PickKind => (r === null ? "other" : r.kind === "circle" ? r.type : r.kind === "other" ? "other" : r.kind);

/**
 * The dimension a pick of one or two items implies with its label at
 * `label`; null when the items cannot be dimensioned together.
 */
export function inferDimension(picks: readonly string[], label: P2, entities: readonly SketchEntity[]): { type: string; refs: string[] } | null {
  const items = picks.map((r) => resolveRef(r, entities));
  const kinds = items.map(pickKind);
  if (picks.length === 1) {
    if (kinds[0] === "line") return { type: "length", refs: [picks[0]!] };
    if (kinds[0] === "circle") return { type: "diameter", refs: [picks[0]!] };
    if (kinds[0] === "arc") return { type: "radius", refs: [picks[0]!] };
    return null;
  }
  if (picks.length !== 2) return null;
  const [p, q] = picks as [string, string];
  const [kp, kq] = kinds as [PickKind, PickKind];
  if (kp === "point" && kq === "point") {
    const a = (items[0] as { at: P2 }).at;
    const b = (items[1] as { at: P2 }).at;
    const between = (x: number, s: number, t: number) => x >= Math.min(s, t) && x <= Math.max(s, t);
    const inU = between(label[0], a[0], b[0]);
    const inV = between(label[1], a[1], b[1]);
    if (inU && !inV) return { type: "horizontal_distance", refs: [p, q] };
    if (inV && !inU) return { type: "vertical_distance", refs: [p, q] };
    return { type: "distance", refs: [p, q] };
  }
  if (kp === "point" && kq === "line") return { type: "distance", refs: [p, q] };
  if (kp === "line" && kq === "point") return { type: "distance", refs: [q, p] };
  if (kp === "line" && kq === "line") {
    const a = items[0] as { a: P2; b: P2 };
    const b = items[1] as { a: P2; b: P2 };
    const u: P2 = [a.b[0] - a.a[0], a.b[1] - a.a[1]];
    const v: P2 = [b.b[0] - b.a[0], b.b[1] - b.a[1]];
    const parallel = Math.abs(u[0] * v[1] - u[1] * v[0]) / (Math.hypot(...u) * Math.hypot(...v)) < 1e-6;
    return { type: parallel ? "distance" : "angle", refs: [p, q] };
  }
  const round = (k: PickKind) => k === "circle" || k === "arc";
  if (kp === "point" && round(kq)) return { type: "distance", refs: [p, q] };
  if (round(kp) && kq === "point") return { type: "distance", refs: [q, p] };
  return null;
}

/** The measured value rounded to 0.001, as a new dimension's value. */
export const roundedMeasure = (d: Pick<SketchItem, "type" | "refs">, entities: readonly SketchEntity[]) => {
  const v = measureDimension(d, entities);
  return v === null || !Number.isFinite(v) ? null : round3(v);
};

/**
 * The relations a selection can take, each with its references in selection
 * order. Constraint and dimension items of the selection are ignored.
 */
export function relationsForSelection(selection: readonly string[], entities: readonly SketchEntity[]): Array<{ type: string; refs: string[] }> {
  const items = selection.filter((s) => !s.startsWith("k:") && !s.startsWith("d:"));
  if (items.length === 0) return [];
  const kinds: Array<PickKind> = [];
  for (const item of items) {
    const r = resolveRef(item, entities);
    if (!r) return [];
    kinds.push(pickKind(r));
  }
  const of = (...ks: PickKind[]) => items.filter((_, i) => ks.includes(kinds[i]!));
  const count = (...ks: PickKind[]) => of(...ks).length;
  const n = items.length;
  const out: Array<{ type: string; refs: string[] }> = [];
  const points = count("point");
  const lines = count("line");
  const round = count("circle", "arc");
  if (lines === n) {
    out.push({ type: "horizontal", refs: items }, { type: "vertical", refs: items });
    if (n >= 2) out.push({ type: "parallel", refs: items });
    if (n === 2) out.push({ type: "perpendicular", refs: items });
    if (n >= 2) out.push({ type: "equal", refs: items });
  } else if (points === n && n >= 2) {
    out.push({ type: "coincident", refs: items });
    if (n === 2) out.push({ type: "horizontal", refs: items }, { type: "vertical", refs: items });
  } else if (n === 2 && points === 1 && lines === 1) {
    out.push({ type: "coincident", refs: items }, { type: "midpoint", refs: items });
  } else if (n === 2 && points === 1 && round === 1) {
    out.push({ type: "coincident", refs: items });
  } else if (n === 2 && lines === 1 && round === 1) {
    out.push({ type: "tangent", refs: items });
  } else if (round === n && n >= 2) {
    out.push({ type: "equal", refs: items }, { type: "concentric", refs: items });
    if (n === 2) out.push({ type: "tangent", refs: items });
  } else if (n === 3 && points === 2 && lines === 1) {
    out.push({ type: "symmetric", refs: [...of("point"), ...of("line")] });
  }
  out.push({ type: "fix", refs: items });
  return out;
}
