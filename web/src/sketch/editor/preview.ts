// The ghost entities a drawing tool shows between its clicks and the cursor.
// They are computed from the cursor alone, never solved and never stored.
import type { P2, SketchEntity } from "../geometry";
import type { Content } from "./content";
import { dist, pt } from "./snapping";
import { arcThrough, ellipsePoints, kEps, minorFromStart, tangentArc, type TextOptions, type ToolState } from "./tools";

const ghost = (type: string, members: Record<string, unknown>, construction = false): SketchEntity => ({
  id: "preview",
  type,
  ...members,
  ...(construction ? { construction: true } : {}),
});
const line = (a: P2, b: P2, construction = false) => ghost("line", { start: a, end: b }, construction);
const sub = (a: P2, b: P2): P2 => [a[0] - b[0], a[1] - b[1]];
const cross = (a: P2, b: P2) => a[0] * b[1] - a[1] * b[0];
const unit = (a: P2): P2 => {
  const l = Math.hypot(a[0], a[1]);
  return l > 0 ? [a[0] / l, a[1] / l] : [1, 0];
};

function rectangle(lo: P2, hi: P2): SketchEntity[] {
  const c: P2[] = [lo, [hi[0], lo[1]], hi, [lo[0], hi[1]]];
  return c.map((p, i) => line(p, c[(i + 1) % 4]!));
}

function tangentDirection(ref: string | undefined, content: Content): P2 | null {
  const m = ref ? /^(.*)\.(start|end)$/.exec(ref) : null;
  const e = m ? content.entities.find((x) => x.id === m[1]) : undefined;
  if (!m || !e) return null;
  const s = pt(e.start);
  const t = pt(e.end);
  const atEnd = m[2] === "end";
  if (e.type === "line") return atEnd ? sub(t, s) : sub(s, t);
  if (e.type === "arc") {
    const r = sub(atEnd ? t : s, pt(e.center));
    return atEnd ? [-r[1], r[0]] : [r[1], -r[0]];
  }
  return null;
}

export function toolPreview(state: ToolState, cursor: P2 | null, content: Content, opts: { text: TextOptions }): SketchEntity[] {
  if (!cursor) return [];
  const clicks = state.clicks.map((c) => c.at);
  const [a, b, c] = clicks;
  if (state.tool === "text") {
    const t = opts.text;
    return t.text.trim() === "" ? [] : [ghost("text", { at: cursor, text: t.text, height: t.height })];
  }
  if (!a) return [];
  switch (state.tool) {
    case "line":
      return [line(a, cursor)];
    case "centerline":
      return [line(a, cursor, true)];
    case "rect":
      return rectangle([Math.min(a[0], cursor[0]), Math.min(a[1], cursor[1])], [Math.max(a[0], cursor[0]), Math.max(a[1], cursor[1])]);
    case "rectCenter": {
      const h: P2 = [Math.abs(cursor[0] - a[0]), Math.abs(cursor[1] - a[1])];
      const lo: P2 = [a[0] - h[0], a[1] - h[1]];
      const hi: P2 = [a[0] + h[0], a[1] + h[1]];
      return [...rectangle(lo, hi), line(lo, hi, true)];
    }
    case "circle":
      return [ghost("circle", { center: a, radius: dist(a, cursor) })];
    case "arc3": {
      if (!b) return [line(a, cursor, true)];
      const arc = arcThrough(a, cursor, b);
      return [arc ? ghost("arc", arc) : line(a, b)];
    }
    case "arcTangent": {
      const dir = tangentDirection(state.clicks[0]?.ref, content);
      const arc = dir ? tangentArc(a, dir, cursor) : null;
      return [arc ? ghost("arc", { center: arc.center, start: arc.start, end: arc.end }) : line(a, cursor)];
    }
    case "spline":
    case "splineControl": {
      const points = [...clicks, cursor];
      const control = state.tool === "splineControl";
      const spline = ghost("spline", { points, ...(control ? { kind: "control" } : {}) });
      return control ? [spline, ...points.slice(1).map((p, i) => line(points[i]!, p, true))] : [spline];
    }
    case "ellipse": {
      if (!b) return [line(a, cursor, true)];
      const d = unit(sub(b, a));
      const minor = Math.abs(cross(d, sub(cursor, a)));
      return minor > kEps ? [ghost("ellipse", { center: a, major: b, minorRadius: minor })] : [line(a, b, true)];
    }
    case "ellipticalArc": {
      if (!b) return [line(a, cursor, true)];
      if (!c) {
        const minor = minorFromStart(a, b, cursor);
        return minor > kEps ? [ghost("ellipse", { center: a, major: b, minorRadius: minor }, true)] : [line(a, b, true)];
      }
      const minor = minorFromStart(a, b, c);
      if (!(minor > kEps)) return [line(a, b, true)];
      const e = ellipsePoints(a, b, minor);
      return [
        ghost("ellipse", { center: a, major: b, minorRadius: minor }, true),
        ghost("elliptical_arc", { center: a, major: b, minorRadius: minor, start: e.at(e.param(c)), end: e.at(e.param(cursor)) }),
      ];
    }
    case "slot":
    case "slotOverall": {
      if (!b) return [line(a, cursor, true)];
      const d = unit(sub(b, a));
      const width = 2 * Math.abs(cross(d, sub(cursor, a)));
      const length = dist(a, b);
      let s = a;
      let t = b;
      if (state.tool === "slotOverall") {
        if (!(length > width)) return [line(a, b, true)];
        s = [a[0] + (d[0] * width) / 2, a[1] + (d[1] * width) / 2];
        t = [b[0] - (d[0] * width) / 2, b[1] - (d[1] * width) / 2];
      }
      return width > kEps && length > kEps ? [ghost("slot", { start: s, end: t, width })] : [line(a, b, true)];
    }
    case "arcSlot": {
      if (!b) return [line(a, cursor, true)];
      const R = dist(a, b);
      const rim = ghost("circle", { center: a, radius: R }, true);
      if (!c) return [line(a, cursor, true), rim];
      const width = 2 * Math.abs(dist(cursor, a) - R);
      const d = unit(sub(c, a));
      const e: P2 = [a[0] + d[0] * R, a[1] + d[1] * R];
      const ccw = cross(sub(b, a), sub(c, a)) >= 0;
      if (!(width > 0) || width >= 2 * R) return [line(a, c, true), rim];
      return [line(a, c, true), rim, ghost("arc_slot", { center: a, start: ccw ? b : e, end: ccw ? e : b, width })];
    }
    case "conic":
      if (!b) return [line(a, cursor, true)];
      return [line(a, b, true), ghost("conic", { start: a, end: b, control: cursor, rho: 0.5 })];
    default:
      return [];
  }
}
