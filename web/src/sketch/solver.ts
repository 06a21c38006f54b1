// The page's own sketch constraint solver, used when the shell offers none.
//
// Notation: x is the vector of unknowns (point coordinates and shape
// scalars, entity by entity); every equation is a residual f_i(x) in
// millimetres owned by one group (a constraint, a dimension, or an internal
// group for arc consistency and dragging). J is the Jacobian of the active
// residuals by central differences; W = diag(weights). A damped
// Gauss–Newton (Levenberg–Marquardt) step solves (WJᵀJW + λI) δ = −WJᵀf and
// moves x by W δ. L is the sketch's length scale and 1e-9 L the tolerance.

export class SketchSolveError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "SketchSolveError";
  }
}

type X = Float64Array;
interface Sc {
  f: (x: X) => number;
  deps: number[];
}
interface Pt {
  u: Sc;
  v: Sc;
}

type Resolved =
  | { kind: "point"; p: Pt }
  | { kind: "line"; a: Pt; b: Pt }
  | { kind: "circle"; c: Pt; r: Sc }
  | { kind: "ellipse"; c: Pt; m: Pt; b: Sc }
  | { kind: "curve" };

interface Equation {
  f: (x: X) => number;
  deps: number[];
  group: number;
}

interface Group {
  label: string;
  internal: boolean;
  drag?: boolean;
}

export interface SketchContent {
  entities: Array<Record<string, unknown>>;
  constraints?: Array<Record<string, unknown>>;
  dimensions?: Array<Record<string, unknown>>;
}

export interface DragRequest {
  entityId: string;
  point: [number, number];
  grab?: [number, number];
}

export interface SolveReport {
  status: "fully_constrained" | "under_constrained" | "over_constrained" | "failed";
  solved: boolean;
  dof: number;
  iterations: number;
  maxResidual: number;
  redundant?: string[];
  conflicting?: string[];
  underConstrained?: string[];
  message?: string;
}

const cst = (v: number): Sc => ({ f: () => v, deps: [] });
const unk = (i: number): Sc => ({ f: (x) => x[i]!, deps: [i] });
const depsOf = (...parts: Array<Sc | Pt>): number[] => {
  const s = new Set<number>();
  for (const p of parts) for (const d of "f" in p ? p.deps : [...p.u.deps, ...p.v.deps]) s.add(d);
  return [...s];
};
const fixedPoint = (u: number, v: number): Pt => ({ u: cst(u), v: cst(v) });

// Named points and scalars of the general entity kinds, in unknown order.
const kGeneral: Record<string, { points: string[]; scalars: string[] }> = {
  ellipse: { points: ["center", "major"], scalars: ["minorRadius"] },
  elliptical_arc: { points: ["center", "major", "start", "end"], scalars: ["minorRadius"] },
  slot: { points: ["start", "end"], scalars: ["width"] },
  arc_slot: { points: ["center", "start", "end"], scalars: ["width"] },
  text: { points: ["at"], scalars: [] },
  conic: { points: ["start", "end", "control"], scalars: [] },
};

interface EntitySlots {
  entity: Record<string, unknown>;
  id: string;
  type: string;
  points: Map<string, [number, number]>; // name → unknown indices
  scalars: Map<string, number>;
  tangents: Set<string>;
  unknowns: number[];
}

const kIdPattern = /^[A-Za-z0-9_-]{1,64}$/;
const kPositiveDimensions = new Set(["length", "radius", "diameter", "major_radius", "minor_radius", "width"]);

function wrapPi(a: number): number {
  let r = a % (2 * Math.PI);
  if (r > Math.PI) r -= 2 * Math.PI;
  if (r < -Math.PI) r += 2 * Math.PI;
  return r;
}

export function solveSketchLocally(
  content: SketchContent,
  evaluate: (value: unknown) => number,
  drag: DragRequest | null = null,
): { entities: Array<Record<string, unknown>>; report: SolveReport } {
  const x0: number[] = [];
  const slots: EntitySlots[] = [];
  const byId = new Map<string, EntitySlots>();
  const num = (v: unknown) => {
    if (typeof v !== "number" || !Number.isFinite(v)) throw new SketchSolveError("coordinates must be finite numbers");
    return v;
  };
  const addPoint = (s: EntitySlots, name: string, v: unknown) => {
    if (!Array.isArray(v) || v.length < 2) throw new SketchSolveError("coordinates must be finite numbers");
    const iu = x0.push(num(v[0])) - 1;
    const iv = x0.push(num(v[1])) - 1;
    s.points.set(name, [iu, iv]);
    s.unknowns.push(iu, iv);
  };
  const addScalar = (s: EntitySlots, name: string, v: unknown) => {
    const i = x0.push(num(v)) - 1;
    s.scalars.set(name, i);
    s.unknowns.push(i);
  };

  // 1. entities and their unknowns
  for (const e of content.entities) {
    const id = String(e.id);
    if (typeof e.id !== "string" || !kIdPattern.test(id) || id === "origin" || id === "x_axis" || id === "y_axis") {
      throw new SketchSolveError(`invalid sketch entity id '${id}'`);
    }
    if (byId.has(id)) throw new SketchSolveError(`duplicate sketch entity id '${id}'`);
    const type = String(e.type);
    const s: EntitySlots = { entity: e, id, type, points: new Map(), scalars: new Map(), tangents: new Set(), unknowns: [] };
    switch (type) {
      case "point":
        addPoint(s, "at", e.at);
        break;
      case "line":
        addPoint(s, "start", e.start);
        addPoint(s, "end", e.end);
        break;
      case "arc":
        addPoint(s, "center", e.center);
        addPoint(s, "start", e.start);
        addPoint(s, "end", e.end);
        break;
      case "circle":
        addPoint(s, "center", e.center);
        if (!(num(e.radius) > 0)) throw new SketchSolveError(`entity '${id}': radius must be > 0`);
        addScalar(s, "radius", e.radius);
        break;
      case "spline": {
        const pts = Array.isArray(e.points) ? e.points : [];
        pts.forEach((p, i) => addPoint(s, `p${i}`, p));
        for (const t of ["startTangent", "endTangent"]) {
          if (e[t] !== undefined && e[t] !== null) {
            addPoint(s, t, e[t]);
            s.tangents.add(t);
          }
        }
        break;
      }
      default: {
        const g = kGeneral[type];
        if (!g) throw new SketchSolveError(`unknown entity type '${type}'`);
        for (const p of g.points) addPoint(s, p, e[p]);
        if (type === "text" && !(typeof e.height === "number" && e.height > 0)) throw new SketchSolveError(`entity '${id}': height must be > 0`);
        for (const sc of g.scalars) {
          if (!(num(e[sc]) > 0)) throw new SketchSolveError(`entity '${id}': ${sc} must be > 0`);
          addScalar(s, sc, e[sc]);
        }
      }
    }
    slots.push(s);
    byId.set(id, s);
  }

  const constraints = content.constraints ?? [];
  const dimensions = content.dimensions ?? [];
  const label = (item: Record<string, unknown>, list: string, index: number) =>
    typeof item.id === "string" && item.id !== "" ? `'${item.id}'` : `${list}[${index}]`;

  // 2. dimension values, then the length scale
  const dimValues = dimensions.map((d, i) => {
    const l = label(d, "dimensions", i);
    let v: number;
    try {
      v = evaluate(d.value);
    } catch (error) {
      throw new SketchSolveError(`dimension ${l}: ${(error as Error).message}`);
    }
    if (!Number.isFinite(v)) throw new SketchSolveError(`dimension ${l}: value is not a number`);
    const type = String(d.type);
    if (kPositiveDimensions.has(type) && !(v > 0)) throw new SketchSolveError(`dimension ${l}: value must be > 0 (got ${v})`);
    if (type.includes("distance") && !(v >= 0)) throw new SketchSolveError(`dimension ${l}: value must be >= 0 (got ${v})`);
    return v;
  });
  const box = { lo: [Infinity, Infinity], hi: [-Infinity, -Infinity] };
  const grow = (u: number, v: number, r = 0) => {
    box.lo[0] = Math.min(box.lo[0]!, u - r);
    box.lo[1] = Math.min(box.lo[1]!, v - r);
    box.hi[0] = Math.max(box.hi[0]!, u + r);
    box.hi[1] = Math.max(box.hi[1]!, v + r);
  };
  for (const s of slots) {
    for (const [name, [iu, iv]] of s.points) {
      let r = 0;
      if (s.type === "arc" && name === "center") {
        const [su, sv] = s.points.get("start")!;
        r = Math.hypot(x0[su]! - x0[iu]!, x0[sv]! - x0[iv]!);
      }
      if (s.type === "circle") r = x0[s.scalars.get("radius")!]!;
      grow(x0[iu]!, x0[iv]!, r);
    }
  }
  let L = Number.isFinite(box.lo[0]!) ? Math.hypot(box.hi[0]! - box.lo[0]!, box.hi[1]! - box.lo[1]!) : 0;
  dimensions.forEach((d, i) => {
    if (d.type !== "angle") L = Math.max(L, Math.abs(dimValues[i]!));
  });
  L = Math.max(L, 1);
  const tolerance = 1e-9 * L;

  const x0Array = Float64Array.from(x0);
  const groups: Group[] = [];
  const equations: Equation[] = [];
  const group = (g: Group) => groups.push(g) - 1;
  const add = (g: number, f: (x: X) => number, deps: number[]) => equations.push({ f, deps, group: g });
  const startSign = (f: (x: X) => number) => (f(x0Array) < 0 ? -1 : 1);

  const slotPoint = (s: EntitySlots, name: string): Pt => {
    const [iu, iv] = s.points.get(name)!;
    return { u: unk(iu), v: unk(iv) };
  };
  const dist = (p: Pt, q: Pt): Sc => ({ f: (x) => Math.hypot(q.u.f(x) - p.u.f(x), q.v.f(x) - p.v.f(x)), deps: depsOf(p, q) });

  const resolve = (ref: unknown): Resolved => {
    const r = String(ref);
    if (r === "origin") return { kind: "point", p: fixedPoint(0, 0) };
    if (r === "x_axis") return { kind: "line", a: fixedPoint(0, 0), b: fixedPoint(1, 0) };
    if (r === "y_axis") return { kind: "line", a: fixedPoint(0, 0), b: fixedPoint(0, 1) };
    const dot = r.indexOf(".");
    const id = dot < 0 ? r : r.slice(0, dot);
    const s = byId.get(id);
    if (!s) throw new SketchSolveError(`unknown sketch entity '${id}'`);
    if (dot >= 0) {
      let name = r.slice(dot + 1);
      if (s.type === "spline") {
        if (name === "start") name = "p0";
        else if (name === "end") name = `p${[...s.points.keys()].filter((k) => k.startsWith("p")).length - 1}`;
        if (s.tangents.has(name) || !s.points.has(name)) throw new SketchSolveError(`'${r}': no such point`);
        return { kind: "point", p: slotPoint(s, name) };
      }
      const allowed =
        s.type === "line" ? ["start", "end"] : s.type === "arc" ? ["start", "end", "center"] : s.type === "circle" ? ["center"] : s.type === "point" ? [] : [...s.points.keys()];
      if (!allowed.includes(name)) throw new SketchSolveError(`'${r}': no such point`);
      return { kind: "point", p: slotPoint(s, name) };
    }
    switch (s.type) {
      case "point":
        return { kind: "point", p: slotPoint(s, "at") };
      case "text":
        return { kind: "point", p: slotPoint(s, "at") };
      case "line":
        return { kind: "line", a: slotPoint(s, "start"), b: slotPoint(s, "end") };
      case "slot":
        return { kind: "line", a: slotPoint(s, "start"), b: slotPoint(s, "end") };
      case "arc":
      case "arc_slot": {
        const c = slotPoint(s, "center");
        return { kind: "circle", c, r: dist(c, slotPoint(s, "start")) };
      }
      case "circle":
        return { kind: "circle", c: slotPoint(s, "center"), r: unk(s.scalars.get("radius")!) };
      case "ellipse":
      case "elliptical_arc":
        return { kind: "ellipse", c: slotPoint(s, "center"), m: slotPoint(s, "major"), b: unk(s.scalars.get("minorRadius")!) };
      default:
        return { kind: "curve" };
    }
  };
  const asPoint = (ref: unknown, r: Resolved): Pt => {
    if (r.kind === "point") return r.p;
    if (r.kind === "line") throw new SketchSolveError(`'${String(ref)}' is a line; use '${String(ref)}.start' or '${String(ref)}.end'`);
    throw new SketchSolveError(`'${String(ref)}' is a circle/arc; use '${String(ref)}.center'`);
  };
  const asLine = (ref: unknown, r: Resolved): { a: Pt; b: Pt } => {
    if (r.kind === "line") return r;
    if (r.kind === "ellipse") return { a: r.c, b: r.m };
    throw new SketchSolveError(`'${String(ref)}' is not a line`);
  };
  const asCircle = (ref: unknown, r: Resolved): { c: Pt; r: Sc } => {
    if (r.kind === "circle") return r;
    throw new SketchSolveError(`'${String(ref)}' is not a circle or arc`);
  };
  const refsOf = (item: Record<string, unknown>, n: number, atLeast: boolean): unknown[] => {
    const refs = Array.isArray(item.refs) ? item.refs : [];
    if (atLeast ? refs.length < n : refs.length !== n) {
      throw new SketchSolveError(atLeast ? `needs at least ${n} refs, got ${refs.length}` : `needs ${n} refs, got ${refs.length}`);
    }
    return refs;
  };

  // residual builders
  const signedLineDistance = (p: Pt, l: { a: Pt; b: Pt }) => (x: X) => {
    const au = l.a.u.f(x), av = l.a.v.f(x), bu = l.b.u.f(x), bv = l.b.v.f(x);
    const len = Math.hypot(bu - au, bv - av);
    if (len === 0) return 0;
    return ((bu - au) * (p.v.f(x) - av) - (bv - av) * (p.u.f(x) - au)) / len;
  };
  const onPoint = (g: number, p: Pt, q: Pt) => {
    add(g, (x) => q.u.f(x) - p.u.f(x), depsOf(p.u, q.u));
    add(g, (x) => q.v.f(x) - p.v.f(x), depsOf(p.v, q.v));
  };
  const onLine = (g: number, p: Pt, l: { a: Pt; b: Pt }) => add(g, signedLineDistance(p, l), depsOf(p, l.a, l.b));
  const onCircle = (g: number, p: Pt, c: { c: Pt; r: Sc }) =>
    add(g, (x) => Math.hypot(p.u.f(x) - c.c.u.f(x), p.v.f(x) - c.c.v.f(x)) - c.r.f(x), depsOf(p, c.c, c.r));
  const onEllipse = (g: number, p: Pt, e: { c: Pt; m: Pt; b: Sc }) =>
    add(
      g,
      (x) => {
        const cu = e.c.u.f(x), cv = e.c.v.f(x);
        let a = Math.hypot(e.m.u.f(x) - cu, e.m.v.f(x) - cv);
        const uu = a === 0 ? 1 : (e.m.u.f(x) - cu) / a;
        const uv = a === 0 ? 0 : (e.m.v.f(x) - cv) / a;
        if (a === 0) a = 1e-12;
        const du = p.u.f(x) - cu, dv = p.v.f(x) - cv;
        const along = du * uu + dv * uv;
        const across = uu * dv - uv * du;
        return Math.hypot(along, (across * a) / e.b.f(x)) - a;
      },
      depsOf(p, e.c, e.m, e.b),
    );
  const dir = (l: { a: Pt; b: Pt }, x: X): [number, number] => [l.b.u.f(x) - l.a.u.f(x), l.b.v.f(x) - l.a.v.f(x)];

  // 3. internal equations
  for (const s of slots) {
    if (s.type === "arc" || s.type === "arc_slot") {
      const g = group({ label: `arc '${s.id}'`, internal: true });
      const c = slotPoint(s, "center");
      const st = slotPoint(s, "start");
      const en = slotPoint(s, "end");
      add(g, (x) => dist(c, st).f(x) - dist(c, en).f(x), depsOf(c, st, en));
    } else if (s.type === "elliptical_arc") {
      const g = group({ label: `elliptical arc '${s.id}'`, internal: true });
      const e = { c: slotPoint(s, "center"), m: slotPoint(s, "major"), b: unk(s.scalars.get("minorRadius")!) };
      onEllipse(g, slotPoint(s, "start"), e);
      onEllipse(g, slotPoint(s, "end"), e);
    }
  }

  // 4. constraints
  constraints.forEach((c, index) => {
    const l = label(c, "constraints", index);
    const type = String(c.type);
    const g = group({ label: l, internal: false });
    try {
      buildConstraint(c, type, g);
    } catch (error) {
      throw new SketchSolveError(`constraint ${l} (${type}): ${(error as Error).message}`);
    }
  });

  function buildConstraint(c: Record<string, unknown>, type: string, g: number): void {
    switch (type) {
      case "coincident": {
        const refs = refsOf(c, 2, true);
        const first = resolve(refs[0]);
        for (const ref of refs.slice(1)) {
          const other = resolve(ref);
          const [p, q, qref] = first.kind === "point" ? [first, other, ref] : other.kind === "point" ? [other, first, refs[0]] : [null, null, null];
          if (!p || !q) throw new SketchSolveError("coincident needs points (or a point and a line/circle)");
          void qref;
          const pp = (p as { p: Pt }).p;
          if (q.kind === "point") onPoint(g, pp, q.p);
          else if (q.kind === "line") onLine(g, pp, q);
          else if (q.kind === "circle") onCircle(g, pp, q);
          else if (q.kind === "ellipse") onEllipse(g, pp, q);
          else throw new SketchSolveError("a point on a spline or conic is not supported");
        }
        return;
      }
      case "horizontal":
      case "vertical": {
        const refs = refsOf(c, 1, true);
        const k = type === "horizontal" ? "v" : "u";
        const first = resolve(refs[0]);
        if (first.kind === "point") {
          if (refs.length !== 2) throw new SketchSolveError(`needs 2 refs, got ${refs.length}`);
          const q = asPoint(refs[1], resolve(refs[1]));
          add(g, (x) => q[k].f(x) - first.p[k].f(x), depsOf(first.p[k], q[k]));
          return;
        }
        for (const ref of refs) {
          const line = resolve(ref);
          if (line.kind !== "line") throw new SketchSolveError(`'${String(ref)}' is not a line`);
          add(g, (x) => line.b[k].f(x) - line.a[k].f(x), depsOf(line.a[k], line.b[k]));
        }
        return;
      }
      case "parallel":
      case "perpendicular": {
        const refs = refsOf(c, 2, true);
        const a = asLine(refs[0], resolve(refs[0]));
        for (const ref of refs.slice(1)) {
          const b = asLine(ref, resolve(ref));
          add(
            g,
            (x) => {
              const [au, av] = dir(a, x);
              const [bu, bv] = dir(b, x);
              const scale = Math.hypot(au, av) * Math.hypot(bu, bv) || 1;
              return ((type === "parallel" ? au * bv - av * bu : au * bu + av * bv) / scale) * L;
            },
            depsOf(a.a, a.b, b.a, b.b),
          );
        }
        return;
      }
      case "tangent": {
        const refs = refsOf(c, 2, false);
        const r0 = resolve(refs[0]);
        const r1 = resolve(refs[1]);
        if ((r0.kind === "line" && r1.kind === "circle") || (r0.kind === "circle" && r1.kind === "line")) {
          const line = (r0.kind === "line" ? r0 : r1) as { a: Pt; b: Pt };
          const circle = (r0.kind === "circle" ? r0 : r1) as { c: Pt; r: Sc };
          const sd = signedLineDistance(circle.c, line);
          const sign = startSign(sd);
          add(g, (x) => sd(x) * sign - circle.r.f(x), depsOf(line.a, line.b, circle.c, circle.r));
          return;
        }
        if (r0.kind === "circle" && r1.kind === "circle") {
          const d = dist(r0.c, r1.c);
          const d0 = d.f(x0Array);
          const ra = r0.r.f(x0Array);
          const rb = r1.r.f(x0Array);
          const external = Math.abs(d0 - (ra + rb)) <= Math.abs(d0 - Math.abs(ra - rb));
          const sign = ra >= rb ? 1 : -1;
          add(g, (x) => (external ? d.f(x) - (r0.r.f(x) + r1.r.f(x)) : d.f(x) - (r0.r.f(x) - r1.r.f(x)) * sign), depsOf(r0.c, r1.c, r0.r, r1.r));
          return;
        }
        throw new SketchSolveError("tangent needs a line and a circle/arc, or two circles/arcs");
      }
      case "equal": {
        const refs = refsOf(c, 2, true);
        const first = resolve(refs[0]);
        for (const ref of refs.slice(1)) {
          const other = resolve(ref);
          if (first.kind === "line" && other.kind === "line") {
            add(g, (x) => dist(first.a, first.b).f(x) - dist(other.a, other.b).f(x), depsOf(first.a, first.b, other.a, other.b));
          } else if (first.kind === "circle" && other.kind === "circle") {
            add(g, (x) => first.r.f(x) - other.r.f(x), depsOf(first.r, other.r));
          } else {
            throw new SketchSolveError("equal needs lines (equal length) or circles/arcs (equal radius)");
          }
        }
        return;
      }
      case "midpoint": {
        const refs = refsOf(c, 2, false);
        const r0 = resolve(refs[0]);
        const r1 = resolve(refs[1]);
        const [p, line] = r0.kind === "point" && r1.kind === "line" ? [r0.p, r1] : r1.kind === "point" && r0.kind === "line" ? [r1.p, r0] : [null, null];
        if (!p || !line) throw new SketchSolveError("midpoint needs a point and a line");
        add(g, (x) => 2 * p.u.f(x) - line.a.u.f(x) - line.b.u.f(x), depsOf(p.u, line.a.u, line.b.u));
        add(g, (x) => 2 * p.v.f(x) - line.a.v.f(x) - line.b.v.f(x), depsOf(p.v, line.a.v, line.b.v));
        return;
      }
      case "concentric": {
        const refs = refsOf(c, 2, true);
        const centre = (ref: unknown): Pt => {
          const r = resolve(ref);
          if (r.kind === "circle") return r.c;
          if (r.kind === "point") return r.p;
          throw new SketchSolveError(`'${String(ref)}' is a line; concentric needs circles/arcs`);
        };
        const first = centre(refs[0]);
        for (const ref of refs.slice(1)) onPoint(g, first, centre(ref));
        return;
      }
      case "fix": {
        const refs = refsOf(c, 1, true);
        const hold = (sc: Sc) => {
          const at = sc.f(x0Array);
          add(g, (x) => sc.f(x) - at, sc.deps);
        };
        const holdPoint = (p: Pt) => {
          hold(p.u);
          hold(p.v);
        };
        for (const ref of refs) {
          const r = String(ref);
          const s = byId.get(r);
          if (s && (kGeneral[s.type] || s.type === "spline")) {
            for (const i of s.unknowns) hold(unk(i));
            continue;
          }
          if (s && s.type === "arc") {
            for (const n of ["center", "start", "end"]) holdPoint(slotPoint(s, n));
            continue;
          }
          const res = resolve(ref);
          if (res.kind === "point") holdPoint(res.p);
          else if (res.kind === "line") {
            holdPoint(res.a);
            holdPoint(res.b);
          } else if (res.kind === "circle") {
            hold(res.r);
            holdPoint(res.c);
          } else if (res.kind === "ellipse") {
            holdPoint(res.c);
            holdPoint(res.m);
            hold(res.b);
          }
        }
        return;
      }
      case "symmetric": {
        const refs = refsOf(c, 3, false);
        const p = asPoint(refs[0], resolve(refs[0]));
        const q = asPoint(refs[1], resolve(refs[1]));
        const line = asLine(refs[2], resolve(refs[2]));
        const mid: Pt = { u: { f: (x) => (p.u.f(x) + q.u.f(x)) / 2, deps: depsOf(p.u, q.u) }, v: { f: (x) => (p.v.f(x) + q.v.f(x)) / 2, deps: depsOf(p.v, q.v) } };
        onLine(g, mid, line);
        add(
          g,
          (x) => {
            const [du, dv] = dir(line, x);
            const n = Math.hypot(du, dv) || 1;
            return ((q.u.f(x) - p.u.f(x)) * du + (q.v.f(x) - p.v.f(x)) * dv) / n;
          },
          depsOf(p, q, line.a, line.b),
        );
        return;
      }
      case "point_on_line": {
        const refs = refsOf(c, 2, false);
        onLine(g, asPoint(refs[0], resolve(refs[0])), asLine(refs[1], resolve(refs[1])));
        return;
      }
      case "point_on_circle": {
        const refs = refsOf(c, 2, false);
        onCircle(g, asPoint(refs[0], resolve(refs[0])), asCircle(refs[1], resolve(refs[1])));
        return;
      }
      default:
        throw new SketchSolveError(`unknown constraint type '${type}'`);
    }
  }

  // 5. dimensions
  dimensions.forEach((d, index) => {
    const l = label(d, "dimensions", index);
    const g = group({ label: l, internal: false });
    if (d.reference === true) return;
    try {
      buildDimension(d, String(d.type), dimValues[index]!, g);
    } catch (error) {
      throw new SketchSolveError(`dimension ${l}: ${(error as Error).message}`);
    }
  });

  function buildDimension(d: Record<string, unknown>, type: string, D: number, g: number): void {
    switch (type) {
      case "distance": {
        const refs = refsOf(d, 2, false);
        const r0 = resolve(refs[0]);
        const r1 = resolve(refs[1]);
        if (r0.kind === "point" && r1.kind === "point") {
          add(g, (x) => dist(r0.p, r1.p).f(x) - D, depsOf(r0.p, r1.p));
        } else if ((r0.kind === "point" && r1.kind === "line") || (r0.kind === "line" && r1.kind === "point")) {
          const p = r0.kind === "point" ? r0.p : (r1 as { p: Pt }).p;
          const line = (r0.kind === "line" ? r0 : r1) as { a: Pt; b: Pt };
          const sd = signedLineDistance(p, line);
          const sign = startSign(sd);
          add(g, (x) => sd(x) * sign - D, depsOf(p, line.a, line.b));
        } else if (r0.kind === "line" && r1.kind === "line") {
          const sd = signedLineDistance(r1.a, r0);
          const sign = startSign(sd);
          add(g, (x) => sd(x) * sign - D, depsOf(r0.a, r0.b, r1.a));
        } else if ((r0.kind === "point" && r1.kind === "circle") || (r0.kind === "circle" && r1.kind === "point")) {
          const p = r0.kind === "point" ? r0.p : (r1 as { p: Pt }).p;
          const circle = (r0.kind === "circle" ? r0 : r1) as { c: Pt; r: Sc };
          const f = (x: X) => dist(p, circle.c).f(x) - circle.r.f(x);
          const sign = startSign(f);
          add(g, (x) => f(x) * sign - D, depsOf(p, circle.c, circle.r));
        } else {
          throw new SketchSolveError("distance needs two points, a point and a line, two parallel lines, or a point and a circle");
        }
        return;
      }
      case "horizontal_distance":
      case "vertical_distance": {
        const refs = refsOf(d, 2, false);
        const p = asPoint(refs[0], resolve(refs[0]));
        const q = asPoint(refs[1], resolve(refs[1]));
        const k = type === "horizontal_distance" ? "u" : "v";
        const f = (x: X) => q[k].f(x) - p[k].f(x);
        const sign = startSign(f);
        add(g, (x) => f(x) * sign - D, depsOf(p[k], q[k]));
        return;
      }
      case "length": {
        const refs = refsOf(d, 1, false);
        const line = asLine(refs[0], resolve(refs[0]));
        add(g, (x) => dist(line.a, line.b).f(x) - D, depsOf(line.a, line.b));
        return;
      }
      case "radius":
      case "diameter": {
        const refs = refsOf(d, 1, false);
        const circle = asCircle(refs[0], resolve(refs[0]));
        const k = type === "diameter" ? 2 : 1;
        add(g, (x) => circle.r.f(x) * k - D, depsOf(circle.c, circle.r));
        return;
      }
      case "angle": {
        const refs = refsOf(d, 2, false);
        const a = asLine(refs[0], resolve(refs[0]));
        const b = asLine(refs[1], resolve(refs[1]));
        const theta = (x: X) => {
          const [au, av] = dir(a, x);
          const [bu, bv] = dir(b, x);
          return Math.atan2(au * bv - av * bu, au * bu + av * bv);
        };
        const rad = (D * Math.PI) / 180;
        const t0 = theta(x0Array);
        let target = rad;
        let best = Infinity;
        for (const candidate of [rad, -rad, Math.PI - rad, -(Math.PI - rad)]) {
          const diff = Math.abs(wrapPi(t0 - candidate));
          if (diff < best) {
            best = diff;
            target = candidate;
          }
        }
        add(g, (x) => wrapPi(theta(x) - target) * L, depsOf(a.a, a.b, b.a, b.b));
        return;
      }
      case "major_radius":
      case "minor_radius":
      case "width": {
        const refs = refsOf(d, 1, false);
        const s = byId.get(String(refs[0]));
        const r = String(refs[0]);
        if (!s) throw new SketchSolveError(`unknown sketch entity '${r}'`);
        if (type === "major_radius") {
          if (!s.points.has("major")) throw new SketchSolveError(`'${r}' has no major radius`);
          const c = slotPoint(s, "center");
          const m = slotPoint(s, "major");
          add(g, (x) => dist(c, m).f(x) - D, depsOf(c, m));
        } else {
          const name = type === "minor_radius" ? "minorRadius" : "width";
          const i = s.scalars.get(name);
          if (i === undefined) throw new SketchSolveError(`'${r}' has no ${type === "minor_radius" ? "minor radius" : "width"}`);
          add(g, (x) => x[i]! - D, [i]);
        }
        return;
      }
      default:
        throw new SketchSolveError(`unknown dimension type '${type}'`);
    }
  }

  // drag
  const weights = new Float64Array(x0.length).fill(1);
  const start = Float64Array.from(x0);
  let dragGroup = -1;
  if (drag) {
    const s = byId.get(drag.entityId.split(".")[0]!);
    if (!s) throw new SketchSolveError(`unknown sketch entity '${drag.entityId.split(".")[0]}'`);
    dragGroup = group({ label: "drag", internal: true, drag: true });
    const moveTo = (i: number, target: number) => {
      start[i] = target;
      weights[i] = 0.01;
      add(dragGroup, (x) => x[i]! - target, [i]);
    };
    const [du, dv] = drag.point;
    const dot = drag.entityId.indexOf(".");
    if (dot >= 0) {
      const res = resolve(drag.entityId);
      const p = asPoint(drag.entityId, res);
      if (p.u.deps.length === 1 && p.v.deps.length === 1) {
        moveTo(p.u.deps[0]!, du);
        moveTo(p.v.deps[0]!, dv);
      }
    } else if (kGeneral[s.type] || s.type === "spline") {
      const names = [...s.points.keys()].filter((n) => !s.tangents.has(n));
      const first = s.points.get(names[0]!)!;
      const grab = drag.grab ?? [x0[first[0]]!, x0[first[1]]!];
      for (const n of names) {
        const [iu, iv] = s.points.get(n)!;
        moveTo(iu, x0[iu]! + du - grab[0]);
        moveTo(iv, x0[iv]! + dv - grab[1]);
      }
    } else if (s.type === "point") {
      const [iu, iv] = s.points.get("at")!;
      moveTo(iu, du);
      moveTo(iv, dv);
    } else if (s.type === "line") {
      const [a, b] = [s.points.get("start")!, s.points.get("end")!];
      const grab = drag.grab ?? [(x0[a[0]]! + x0[b[0]]!) / 2, (x0[a[1]]! + x0[b[1]]!) / 2];
      for (const [iu, iv] of [a, b]) {
        moveTo(iu, x0[iu]! + du - grab[0]);
        moveTo(iv, x0[iv]! + dv - grab[1]);
      }
    } else if (s.type === "circle") {
      const [cu, cv] = s.points.get("center")!;
      moveTo(s.scalars.get("radius")!, Math.max(1e-6, Math.hypot(du - x0[cu]!, dv - x0[cv]!)));
    } else if (s.type === "arc") {
      const [cu, cv] = s.points.get("center")!;
      const [su, sv] = s.points.get("start")!;
      const k = Math.max(1e-6, Math.hypot(du - x0[cu]!, dv - x0[cv]!)) / Math.max(1e-12, Math.hypot(x0[su]! - x0[cu]!, x0[sv]! - x0[cv]!));
      for (const n of ["start", "end"]) {
        const [iu, iv] = s.points.get(n)!;
        moveTo(iu, x0[cu]! + (x0[iu]! - x0[cu]!) * k);
        moveTo(iv, x0[cv]! + (x0[iv]! - x0[cv]!) * k);
      }
    }
  }

  const active = (excluded: Set<number>) => equations.filter((e) => !excluded.has(e.group));
  const noDrag = new Set(dragGroup >= 0 ? [dragGroup] : []);
  let result: LmResult;
  if (dragGroup >= 0) {
    result = levenbergMarquardt(start, new Float64Array(x0.length).fill(1), equations, tolerance);
    if (!result.converged) result = levenbergMarquardt(start, weights, active(noDrag), tolerance);
  } else {
    result = levenbergMarquardt(start, weights, equations, tolerance);
  }

  const report = analyse(result, active(noDrag), groups, slots, tolerance, (excludedGroup) => {
    const ex = new Set(noDrag);
    ex.add(excludedGroup);
    return levenbergMarquardt(start, weights, active(ex), tolerance).converged;
  });
  return { entities: writeBack(slots, result.x), report };
}

interface LmResult {
  x: Float64Array;
  converged: boolean;
  iterations: number;
}

function residuals(eqs: Equation[], x: X): Float64Array {
  return Float64Array.from(eqs, (e) => e.f(x));
}

function jacobian(eqs: Equation[], x: X): Array<Map<number, number>> {
  return eqs.map((e) => {
    const row = new Map<number, number>();
    const probe = Float64Array.from(x);
    for (const k of e.deps) {
      const h = 1e-6 * Math.max(1, Math.abs(x[k]!));
      probe[k] = x[k]! + h;
      const fp = e.f(probe);
      probe[k] = x[k]! - h;
      const fm = e.f(probe);
      probe[k] = x[k]!;
      row.set(k, (row.get(k) ?? 0) + (fp - fm) / (2 * h));
    }
    return row;
  });
}

const maxAbs = (f: Float64Array) => f.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
const sumSq = (f: Float64Array) => f.reduce((s, v) => s + v * v, 0);

function cholesky(a: Float64Array[], b: Float64Array): Float64Array | null {
  const n = b.length;
  const l = a.map((r) => Float64Array.from(r));
  for (let j = 0; j < n; j++) {
    let d = l[j]![j]!;
    for (let k = 0; k < j; k++) d -= l[j]![k]! ** 2;
    if (!(d > 0) || !Number.isFinite(d)) return null;
    const s = Math.sqrt(d);
    l[j]![j] = s;
    for (let i = j + 1; i < n; i++) {
      let v = l[i]![j]!;
      for (let k = 0; k < j; k++) v -= l[i]![k]! * l[j]![k]!;
      l[i]![j] = v / s;
    }
  }
  const y = new Float64Array(n);
  for (let i = 0; i < n; i++) {
    let v = b[i]!;
    for (let k = 0; k < i; k++) v -= l[i]![k]! * y[k]!;
    y[i] = v / l[i]![i]!;
  }
  const x = new Float64Array(n);
  for (let i = n - 1; i >= 0; i--) {
    let v = y[i]!;
    for (let k = i + 1; k < n; k++) v -= l[k]![i]! * x[k]!;
    x[i] = v / l[i]![i]!;
  }
  return x.every(Number.isFinite) ? x : null;
}

export function levenbergMarquardt(start: Float64Array, w: Float64Array, eqs: Equation[], tolerance: number): LmResult {
  let x = Float64Array.from(start);
  const n = x.length;
  let f = residuals(eqs, x);
  let S = sumSq(f);
  if (eqs.length === 0 || n === 0) return { x, converged: maxAbs(f) <= tolerance, iterations: 0 };
  let iterations = 0;
  let lambda = -1;
  while (iterations < 200 && maxAbs(f) > tolerance && Number.isFinite(S)) {
    iterations++;
    const J = jacobian(eqs, x);
    const A = Array.from({ length: n }, () => new Float64Array(n));
    const g = new Float64Array(n);
    J.forEach((row, i) => {
      const entries = [...row.entries()];
      for (const [k, jk] of entries) {
        g[k] = g[k]! + w[k]! * jk * f[i]!;
        for (const [m, jm] of entries) A[k]![m] = A[k]![m]! + w[k]! * jk * jm * w[m]!;
      }
    });
    let m = 1e-300;
    for (let k = 0; k < n; k++) m = Math.max(m, A[k]![k]!);
    const floor = 1e-10 * m;
    lambda = Math.max(lambda < 0 ? 1e-8 * m : lambda, floor);
    let accepted = false;
    for (let tries = 0; tries < 40; tries++) {
      const damped = A.map((r, k) => {
        const c = Float64Array.from(r);
        c[k] = c[k]! + lambda;
        return c;
      });
      const delta = cholesky(damped, g.map((v) => -v));
      if (delta) {
        const candidate = Float64Array.from(x, (v, k) => v + w[k]! * delta[k]!);
        const fc = residuals(eqs, candidate);
        const Sc = sumSq(fc);
        if (Number.isFinite(Sc) && Sc < S) {
          x = candidate;
          f = fc;
          S = Sc;
          lambda = Math.max(0.2 * lambda, floor);
          accepted = true;
          break;
        }
      }
      lambda *= 10;
      if (lambda > 1e20 * m) break;
    }
    if (!accepted) break;
  }
  return { x, converged: maxAbs(f) <= tolerance, iterations };
}

function analyse(
  result: LmResult,
  eqs: Equation[],
  groups: Group[],
  slots: EntitySlots[],
  tolerance: number,
  convergesWithout: (group: number) => boolean,
): SolveReport {
  const n = result.x.length;
  const f = residuals(eqs, result.x);
  const J = jacobian(eqs, result.x);
  const solved = f.every((v) => Math.abs(v) <= tolerance);
  const maxResidual = maxAbs(f);

  const basis: Float64Array[] = [];
  const dependent: boolean[] = [];
  for (const row of J) {
    const r = new Float64Array(n);
    for (const [k, v] of row) r[k] = v;
    const norm = Math.hypot(...r);
    if (norm < 1e-9) {
      dependent.push(true);
      continue;
    }
    for (let k = 0; k < n; k++) r[k]! /= norm;
    for (let pass = 0; pass < 2; pass++) {
      for (const b of basis) {
        let d = 0;
        for (let k = 0; k < n; k++) d += r[k]! * b[k]!;
        for (let k = 0; k < n; k++) r[k]! -= d * b[k]!;
      }
    }
    const rest = Math.hypot(...r);
    if (rest > 1e-6) {
      for (let k = 0; k < n; k++) r[k]! /= rest;
      basis.push(r);
      dependent.push(false);
    } else {
      dependent.push(true);
    }
  }
  const dof = n - basis.length;
  const determined = (k: number) => basis.reduce((s, b) => s + b[k]! ** 2, 0) > 0.99999;
  const underConstrained = slots.filter((s) => s.unknowns.some((k) => !determined(k))).map((s) => s.id);

  const labelsInOrder = (pick: (i: number) => boolean): string[] => {
    const out: string[] = [];
    eqs.forEach((e, i) => {
      const g = groups[e.group]!;
      if (!g.internal && pick(i) && !out.includes(g.label)) out.push(g.label);
    });
    return out;
  };
  let redundant = labelsInOrder((i) => dependent[i]!);
  let conflicting: string[] = [];
  if (!solved) {
    const candidates: number[] = [];
    for (let i = eqs.length - 1; i >= 0; i--) {
      const g = eqs[i]!.group;
      if (groups[g]!.internal) continue;
      if ((dependent[i] || Math.abs(f[i]!) > tolerance) && !candidates.includes(g)) candidates.push(g);
    }
    const found: string[] = [];
    for (const g of candidates.slice(0, 32)) if (convergesWithout(g)) found.push(groups[g]!.label);
    conflicting = found.length === 0 ? labelsInOrder((i) => Math.abs(f[i]!) > tolerance) : found.reverse();
    redundant = redundant.filter((l) => !conflicting.includes(l));
  }
  const status: SolveReport["status"] = solved
    ? redundant.length > 0
      ? "over_constrained"
      : dof === 0
        ? "fully_constrained"
        : "under_constrained"
    : conflicting.length > 0
      ? "over_constrained"
      : "failed";
  const report: SolveReport = { status, solved, dof, iterations: result.iterations, maxResidual };
  if (redundant.length) report.redundant = redundant;
  if (conflicting.length) report.conflicting = conflicting;
  if (underConstrained.length) report.underConstrained = underConstrained;
  if (solved && redundant.length) report.message = `redundant constraints: ${redundant.join(", ")} (satisfied, but they over-define the sketch)`;
  else if (!solved && conflicting.length) report.message = `conflicting constraints: ${conflicting.join(", ")}; remove or change one of them`;
  else if (!solved) report.message = `the sketch constraints cannot be satisfied (max residual ${maxResidual.toExponential(3)} mm)`;
  return report;
}

function writeBack(slots: EntitySlots[], x: Float64Array): Array<Record<string, unknown>> {
  return slots.map((s) => {
    const out: Record<string, unknown> = { ...s.entity };
    const pt = (name: string) => {
      const [iu, iv] = s.points.get(name)!;
      return [x[iu]!, x[iv]!];
    };
    for (const name of s.points.keys()) {
      if (s.type === "spline" && /^p\d+$/.test(name)) continue;
      out[name] = pt(name);
    }
    if (s.type === "spline") out.points = [...s.points.keys()].filter((n) => /^p\d+$/.test(n)).map(pt);
    for (const [name, i] of s.scalars) out[name] = name === "radius" ? x[i]! : Math.abs(x[i]!);
    return out;
  });
}
