// An approximate design check on display meshes, for when the shell offers
// none: wall thickness by casting one ray per vertex into the body, overhang
// and draft per face against the build direction, cylindrical holes with
// their standard sizes, and the build volume.
import * as THREE from "three";
import { MeshBVH } from "three-mesh-bvh";
import type { ErrorBody } from "../bridge/errors";
import type { KdmMesh } from "../mesh/kdm";
import { fitSurface, type V3 } from "./surface_fit";

export interface Limits {
  minWall: number | null;
  maxWall: number | null;
  minHoleDiameter: number | null;
  maxHoleDepthRatio: number | null;
  minEdgeDistanceRatio: number | null;
  minHoleSpacingRatio: number | null;
  toolRadius: number | null;
  maxPocketDepthRatio: number | null;
  overhangAngle: number | null;
  maxBridge: number | null;
  minDraft: number | null;
  sheetTolerance: number | null;
  minBendRadiusRatio: number | null;
  buildVolume: [number, number, number] | null;
  minFeature: number | null;
  undercuts: boolean;
  standardHoles: boolean;
}

const kDefaultLimits: Limits = {
  minWall: null, maxWall: null, minHoleDiameter: null, maxHoleDepthRatio: null, minEdgeDistanceRatio: 1.5,
  minHoleSpacingRatio: 2, toolRadius: null, maxPocketDepthRatio: null, overhangAngle: null, maxBridge: null,
  minDraft: null, sheetTolerance: null, minBendRadiusRatio: null, buildVolume: null, minFeature: 0.1,
  undercuts: false, standardHoles: true,
};

export const kProcesses: Record<string, { label: string; preset: Partial<Limits> }> = {
  cnc: { label: "CNC machining", preset: { minWall: 0.8, minHoleDiameter: 1, maxHoleDepthRatio: 4, toolRadius: 1, maxPocketDepthRatio: 4, undercuts: true, buildVolume: [500, 400, 300] } },
  print_fdm: { label: "3D printing (FDM)", preset: { minWall: 0.8, minHoleDiameter: 2, overhangAngle: 45, maxBridge: 10, buildVolume: [250, 210, 210] } },
  print_sla: { label: "3D printing (SLA/resin)", preset: { minWall: 0.6, minHoleDiameter: 0.5, overhangAngle: 45, buildVolume: [145, 145, 175] } },
  injection: { label: "Injection molding", preset: { minWall: 1.2, maxWall: 3.5, minDraft: 1, undercuts: true, standardHoles: false } },
  sheet_metal: { label: "Sheet metal", preset: { sheetTolerance: 0.05, minBendRadiusRatio: 1, buildVolume: [3000, 1500, 500] } },
  general: { label: "General", preset: { minWall: 0.5, maxHoleDepthRatio: 10 } },
};

const kStandardHoles: Array<[string, number[]]> = [
  ["M2", [2.2, 2.4, 2.6, 1.6, 4.4]], ["M2.5", [2.7, 2.9, 3.1, 2.05, 5.5]], ["M3", [3.2, 3.4, 3.6, 2.5, 6.5]],
  ["M4", [4.3, 4.5, 4.8, 3.3, 8]], ["M5", [5.3, 5.5, 5.8, 4.2, 9.5]], ["M6", [6.4, 6.6, 7, 5, 11]],
  ["M8", [8.4, 9, 10, 6.8, 14]], ["M10", [10.5, 11, 12, 8.5, 17.5]], ["M12", [13, 13.5, 14.5, 10.2, 20]],
];
const kColumnNames = ["clearance (fine)", "clearance (medium)", "clearance (coarse)", "tap drill", "counterbore"];

export function standardHoleName(diameter: number): string | null {
  for (const [size, columns] of kStandardHoles) {
    const i = columns.findIndex((c) => Math.abs(c - diameter) <= 0.05 + 1e-12);
    if (i >= 0) return `${size} ${kColumnNames[i]}`;
  }
  return null;
}

export function buildDirection(value: unknown): V3 {
  if (value === undefined || value === null) return [0, 0, 1];
  if (Array.isArray(value) && value.length === 3 && value.every((v) => typeof v === "number")) {
    const [x, y, z] = value as [number, number, number];
    const l = Math.hypot(x, y, z);
    return l > 0 ? [x / l, y / l, z / l] : [0, 0, 0];
  }
  if (typeof value === "string" && value.length > 0) {
    const axis = value[value.length - 1]!.toLowerCase();
    const s = value.startsWith("-") ? -1 : 1;
    if (axis === "x") return [s, 0, 0];
    if (axis === "y") return [0, s, 0];
    if (axis === "z") return [0, 0, s];
  }
  return [0, 0, 0];
}

/** Rounded to 2 decimals in the shortest form. */
const n2 = (v: number) => String(Math.round(v * 100) / 100);

export interface Issue {
  id: string;
  severity: "error" | "warning" | "info";
  rule: string;
  message: string;
  suggestion: string;
  location: { bodyId: string; point: V3; faceId?: number; faceIds?: number[]; size: number };
  value?: number;
  limit?: number | null;
}

export interface CheckBody {
  bodyId: string;
  meshPath: string;
  mesh: KdmMesh;
}

export interface CheckRequest {
  process?: string | null;
  params?: Record<string, unknown> | null;
  buildDirection?: unknown;
  heatmap?: string | null;
}

const badRequest = (message: string): ErrorBody => ({ code: "bad_request", message: `invalid check_design request: ${message}` });
const kSeverityOrder = { error: 0, warning: 1, info: 2 };

export function checkDesignLocally(modelId: string, revision: number | null | undefined, bodies: CheckBody[], request: CheckRequest) {
  const started = typeof performance !== "undefined" ? performance.now() : Date.now();
  const process = request.process ?? "general";
  const preset = Object.hasOwn(kProcesses, process) ? kProcesses[process] : undefined;
  if (!preset) throw badRequest(`unknown process "${process}"`);
  const limits: Limits = { ...kDefaultLimits, ...preset.preset };
  for (const [name, value] of Object.entries(request.params ?? {})) {
    if (name === "setups") continue;
    if (!Object.hasOwn(kDefaultLimits, name)) throw badRequest(`unknown field \`${name}\``);
    (limits as unknown as Record<string, unknown>)[name] = value;
  }
  const label = preset.label;
  const dir = buildDirection(request.buildDirection);
  const dotDir = (x: number, y: number, z: number) => x * dir[0] + y * dir[1] + z * dir[2];

  const lo: V3 = [Infinity, Infinity, Infinity];
  const hi: V3 = [-Infinity, -Infinity, -Infinity];
  let floor = Infinity;
  for (const b of bodies) {
    const p = b.mesh.positions;
    for (let i = 0; i + 2 < p.length; i += 3) {
      for (let k = 0; k < 3; k++) {
        lo[k] = Math.min(lo[k]!, p[i + k]!);
        hi[k] = Math.max(hi[k]!, p[i + k]!);
      }
      floor = Math.min(floor, dotDir(p[i]!, p[i + 1]!, p[i + 2]!));
    }
  }
  const hasBox = Number.isFinite(lo[0]);
  const D = hasBox ? Math.hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]) || 1 : 1;
  const plateTol = 1e-4 * D + 1e-4;

  const issues: Omit<Issue, "id">[] = [];
  const holes: Array<Record<string, unknown>> = [];
  let minWall: number | null = null;
  let minWallAt: V3 | null = null;
  let maxWall: number | null = null;
  let overhangArea = 0;
  const heatBodies: Array<{ bodyId: string; meshPath: string; values: Array<number | null> }> = [];

  for (const body of bodies) {
    const m = body.mesh;
    if (m.triangleCount === 0) continue;
    const P = (i: number): V3 => [m.positions[3 * i]!, m.positions[3 * i + 1]!, m.positions[3 * i + 2]!];
    const N = (i: number): V3 => [m.normals[3 * i]!, m.normals[3 * i + 1]!, m.normals[3 * i + 2]!];
    // a. faces and normals of triangles
    const faceOfTri = new Int32Array(m.triangleCount).fill(-1);
    for (let f = 0; f < m.faceCount; f++) {
      const start = m.faceRanges[2 * f]! / 3;
      const count = m.faceRanges[2 * f + 1]! / 3;
      for (let t = start; t < start + count && t < m.triangleCount; t++) if (faceOfTri[t] === -1) faceOfTri[t] = f;
    }
    const triNormal = (t: number): V3 => {
      const s = [0, 1, 2].map((c) => N(m.indices[3 * t + c]!)).reduce((a, n) => [a[0] + n[0], a[1] + n[1], a[2] + n[2]] as V3, [0, 0, 0] as V3);
      const l = Math.hypot(...s);
      return l > 0 ? [s[0] / l, s[1] / l, s[2] / l] : [0, 0, 0];
    };
    const triCorners = (t: number): [V3, V3, V3] => [P(m.indices[3 * t]!), P(m.indices[3 * t + 1]!), P(m.indices[3 * t + 2]!)];
    const centroid = (t: number): V3 => {
      const [a, b, c] = triCorners(t);
      return [(a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3, (a[2] + b[2] + c[2]) / 3];
    };
    const area = (t: number) => {
      const [a, b, c] = triCorners(t);
      const u = [b[0] - a[0], b[1] - a[1], b[2] - a[2]];
      const v = [c[0] - a[0], c[1] - a[1], c[2] - a[2]];
      return 0.5 * Math.hypot(u[1]! * v[2]! - u[2]! * v[1]!, u[2]! * v[0]! - u[0]! * v[2]!, u[0]! * v[1]! - u[1]! * v[0]!);
    };
    const faceIdOf = (t: number) => (faceOfTri[t]! >= 0 ? m.faceIds[faceOfTri[t]!]! : -1);

    // b. wall thickness
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute("position", new THREE.BufferAttribute(m.positions, 3));
    geometry.setIndex(new THREE.BufferAttribute(m.indices, 1));
    const bvh = new MeshBVH(geometry);
    const firstTri = new Int32Array(m.vertexCount).fill(-1);
    for (let k = 0; k < m.indexCount; k++) {
      const v = m.indices[k]!;
      if (v < m.vertexCount && firstTri[v] === -1) firstTri[v] = Math.floor(k / 3);
    }
    const thickness: Array<number | null> = new Array(m.vertexCount).fill(null);
    const pairs = new Map<string, { t: number; probe: V3; faceA: number; faceB: number }>();
    const ray = new THREE.Ray();
    for (let v = 0; v < m.vertexCount; v++) {
      const t0 = firstTri[v]!;
      if (t0 < 0) continue;
      const p = P(v);
      const n = N(v);
      const c = centroid(t0);
      const toC: V3 = [c[0] - p[0], c[1] - p[1], c[2] - p[2]];
      const dc = Math.hypot(...toC);
      const step = dc > 0 ? Math.min(0.1 * dc, 0.002 * D) / dc : 0;
      const probe: V3 = [p[0] + toC[0] * step, p[1] + toC[1] * step, p[2] + toC[2] * step];
      ray.origin.set(...probe);
      ray.direction.set(-n[0], -n[1], -n[2]);
      if (ray.direction.lengthSq() === 0) continue;
      ray.direction.normalize();
      const hit = bvh.raycastFirst(ray, THREE.DoubleSide, D * 1e-5, Infinity);
      if (!hit || hit.faceIndex === undefined || hit.faceIndex === null) continue;
      const hn = triNormal(hit.faceIndex);
      if (hn[0] * n[0] + hn[1] * n[1] + hn[2] * n[2] > -0.5) continue;
      const t = hit.distance;
      thickness[v] = t;
      if (minWall === null || t < minWall) {
        minWall = t;
        minWallAt = probe;
      }
      if (maxWall === null || t > maxWall) maxWall = t;
      if (limits.minWall !== null && t < limits.minWall) {
        const fa = faceIdOf(t0);
        const fb = faceIdOf(hit.faceIndex);
        const key = fa <= fb ? `${fa}|${fb}` : `${fb}|${fa}`;
        const kept = pairs.get(key);
        if (!kept || t < kept.t) pairs.set(key, { t, probe, faceA: fa, faceB: fb });
      }
    }
    geometry.dispose();
    // c. thin walls, in the order pairs were first found
    for (const pair of pairs.values()) {
      issues.push({
        severity: process === "general" ? "warning" : "error",
        rule: "min_wall",
        message: `Wall is ${n2(pair.t)} mm thick here; ${label} needs at least ${n2(limits.minWall!)} mm`,
        suggestion: `Thicken this wall to ≥ ${n2(limits.minWall!)} mm (move one of its faces).`,
        location: { bodyId: body.bodyId, point: pair.probe, faceId: pair.faceA, faceIds: [pair.faceB], size: Math.max(4, 6 * pair.t) },
        value: pair.t,
        limit: limits.minWall,
      });
    }

    // d–g. per face
    for (let f = 0; f < m.faceCount; f++) {
      const start = m.faceRanges[2 * f]! / 3;
      const count = m.faceRanges[2 * f + 1]! / 3;
      const tris: number[] = [];
      for (let t = start; t < start + count && t < m.triangleCount; t++) if (faceOfTri[t] === f) tris.push(t);
      if (tris.length === 0) continue;
      const faceId = m.faceIds[f]!;
      let faceArea = 0;
      let onPlate = true;
      let worst: { angle: number; at: V3 } | null = null;
      let overArea = 0;
      let draftless = 0;
      for (const t of tris) {
        const a = area(t);
        faceArea += a;
        for (const corner of triCorners(t)) if (Math.abs(dotDir(...corner) - floor) > plateTol) onPlate = false;
        const n = triNormal(t);
        const nd = dotDir(...n);
        const angle = (Math.asin(Math.min(1, Math.max(0, -nd))) * 180) / Math.PI;
        if (limits.overhangAngle !== null && angle > limits.overhangAngle + 0.01) {
          overArea += a;
          if (!worst || angle > worst.angle) worst = { angle, at: centroid(t) };
        }
        if (limits.minDraft !== null && Math.abs(nd) < Math.sin(((limits.minDraft - 0.01) * Math.PI) / 180)) draftless += a;
      }
      if (limits.overhangAngle !== null && worst && overArea >= 1 && !(onPlate && worst.angle > 89)) {
        overhangArea += overArea;
        issues.push({
          severity: process === "print_sla" ? "info" : "warning",
          rule: "overhang",
          message: `Overhang of ${n2(worst.angle)}° from vertical over ${n2(overArea)} mm² (limit ${n2(limits.overhangAngle)}°): needs support`,
          suggestion: `Make the face ≤ ${n2(limits.overhangAngle)}° from vertical (a 45° chamfer under ledges) or re-orient the part.`,
          location: { bodyId: body.bodyId, point: worst.at, faceId, size: 20 },
          value: worst.angle,
          limit: limits.overhangAngle,
        });
      }
      if (limits.minDraft !== null && faceArea > 0.01 && draftless >= faceArea / 2) {
        const corners = tris.flatMap((t) => triCorners(t));
        const mean = corners.reduce((s, c) => [s[0] + c[0] / corners.length, s[1] + c[1] / corners.length, s[2] + c[2] / corners.length] as V3, [0, 0, 0] as V3);
        issues.push({
          severity: "warning",
          rule: "draft",
          message: `Wall (face ${faceId}) has 0° draft along the pull direction; molded walls need ≥ ${n2(limits.minDraft)}°`,
          suggestion: `Add ${n2(limits.minDraft)}–2° of draft (a draft feature or extrude draftAngle).`,
          location: { bodyId: body.bodyId, point: mean, faceId, size: 20 },
          value: 0,
          limit: limits.minDraft,
        });
      }
      // g. holes
      if (tris.length * 3 >= 6) {
        const idx = tris.flatMap((t) => [m.indices[3 * t]!, m.indices[3 * t + 1]!, m.indices[3 * t + 2]!]);
        const pts = idx.map(P);
        const nrm = idx.map(N);
        const fit = fitSurface(pts, nrm, 2e-4 * D + 1e-4);
        if (fit.geometry === "cylinder") {
          const ax = fit.axis;
          let score = 0;
          let amin = Infinity;
          let amax = -Infinity;
          pts.forEach((p, i) => {
            const along = (p[0] - fit.center[0]) * ax[0] + (p[1] - fit.center[1]) * ax[1] + (p[2] - fit.center[2]) * ax[2];
            amin = Math.min(amin, along);
            amax = Math.max(amax, along);
            const foot: V3 = [fit.center[0] + ax[0] * along, fit.center[1] + ax[1] * along, fit.center[2] + ax[2] * along];
            const toAxis = [foot[0] - p[0], foot[1] - p[1], foot[2] - p[2]];
            const n = nrm[i]!;
            score += toAxis[0]! * n[0] + toAxis[1]! * n[1] + toAxis[2]! * n[2] > 0 ? 1 : -1;
          });
          if (score > 0) {
            const d = 2 * fit.radius;
            const depth = amax - amin;
            const mid = (amin + amax) / 2;
            const center: V3 = [fit.center[0] + ax[0] * mid, fit.center[1] + ax[1] * mid, fit.center[2] + ax[2] * mid];
            const standard = standardHoleName(d);
            holes.push({ bodyId: body.bodyId, faceIds: [faceId], diameter: d, depth, through: true, axis: ax, center, ...(standard ? { standard } : {}) });
            const location = { bodyId: body.bodyId, point: center, faceId, size: Math.max(3 * d, 6) };
            if (limits.minHoleDiameter !== null && d < limits.minHoleDiameter) {
              issues.push({ severity: "warning", rule: "small_hole", message: `Ø${n2(d)} mm hole is smaller than ${n2(limits.minHoleDiameter)} mm`, suggestion: `Enlarge it to ≥ ${n2(limits.minHoleDiameter)} mm.`, location, value: d, limit: limits.minHoleDiameter });
            }
            if (limits.standardHoles && !standard && d >= 1.5 && d <= 20.5) {
              issues.push({ severity: "info", rule: "hole_standard_size", message: `Ø${n2(d)} mm hole is not a standard clearance, tap-drill or counterbore size`, suggestion: "Use an ISO metric clearance (e.g. Ø6.6 for M6) or tap-drill size.", location, value: d });
            }
            if (limits.maxHoleDepthRatio !== null && depth / d > limits.maxHoleDepthRatio) {
              issues.push({ severity: "warning", rule: "hole_depth_ratio", message: `Ø${n2(d)} mm hole is ${n2(depth)} mm deep (${n2(depth / d)}× d)`, suggestion: `Keep depth ≤ ${n2(limits.maxHoleDepthRatio)}× d.`, location, value: depth / d, limit: limits.maxHoleDepthRatio });
            }
          }
        }
      }
    }
    // h. heat map values
    if (request.heatmap === "thickness") {
      heatBodies.push({ bodyId: body.bodyId, meshPath: body.meshPath, values: thickness.map((t) => (t === null ? null : Math.round(t * 1000) / 1000)) });
    } else if (request.heatmap === "overhang") {
      const values: Array<number | null> = [];
      for (let v = 0; v < m.vertexCount; v++) {
        const p = P(v);
        const nd = dotDir(...N(v));
        if (Math.abs(dotDir(...p) - floor) <= plateTol && nd < -0.999) values.push(0);
        else values.push(Math.round(((Math.asin(Math.min(1, Math.max(0, -nd))) * 180) / Math.PI) * 1000) / 1000);
      }
      heatBodies.push({ bodyId: body.bodyId, meshPath: body.meshPath, values });
    }
  }

  // 5–6. size and build volume
  const size: V3 = hasBox ? [0, 1, 2].map((k) => Math.max(0, Math.round((hi[k]! - lo[k]!) * 1e6) / 1e6)) as V3 : [0, 0, 0];
  if (limits.buildVolume && bodies.length > 0) {
    const bv = limits.buildVolume;
    const fits = (s: number[], b: number[]) => s.every((v, i) => v <= b[i]!);
    const asIs = fits(size, bv) || fits([size[1], size[0], size[2]], bv);
    if (!asIs) {
      const sorted = [...size].sort((a, b) => a - b);
      const sortedVolume = [...bv].sort((a, b) => a - b);
      const reoriented = fits(sorted, sortedVolume);
      const dims = `${n2(size[0])} × ${n2(size[1])} × ${n2(size[2])} mm`;
      const vol = `${n2(bv[0])} × ${n2(bv[1])} × ${n2(bv[2])} mm`;
      issues.push({
        severity: reoriented ? "warning" : "error",
        rule: "build_volume",
        message: reoriented
          ? `The part (${dims}) only fits the typical ${label} build volume (${vol}) when re-oriented`
          : `The part (${dims}) is larger than the typical ${label} build volume (${vol})`,
        suggestion: "Split, scale or re-orient the part, or set the machine size.",
        location: { bodyId: bodies[0]!.bodyId, point: hasBox ? [(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2] : [0, 0, 0], size: D },
        value: Math.max(...size),
        limit: Math.max(...bv),
      });
    }
  }

  // 7. order, cap and number
  const ordered = issues
    .map((issue, i) => ({ issue, i }))
    .sort((a, b) => {
      const s = kSeverityOrder[a.issue.severity] - kSeverityOrder[b.issue.severity];
      if (s) return s;
      if (a.issue.location.bodyId !== b.issue.location.bodyId) return a.issue.location.bodyId < b.issue.location.bodyId ? -1 : 1;
      if (a.issue.rule !== b.issue.rule) return a.issue.rule < b.issue.rule ? -1 : 1;
      const v = (a.issue.value ?? 0) - (b.issue.value ?? 0);
      return v || a.i - b.i;
    })
    .slice(0, 200)
    .map(({ issue }, i): Issue => ({ id: `i${i + 1}`, ...issue }));

  const report: Record<string, unknown> = {
    modelId,
    ...(revision !== null && revision !== undefined ? { revision } : {}),
    process,
    processLabel: label,
    buildDirection: dir,
    limits,
    summary: {
      errors: ordered.filter((i) => i.severity === "error").length,
      warnings: ordered.filter((i) => i.severity === "warning").length,
      infos: ordered.filter((i) => i.severity === "info").length,
    },
    issues: ordered,
    holes,
    stats: {
      bodies: bodies.length,
      ...(minWall !== null ? { minWall, minWallAt } : {}),
      ...(maxWall !== null ? { maxWall } : {}),
      ...(overhangArea > 0 ? { overhangArea } : {}),
      size,
    },
    exact: false,
    notes: ["Approximate check on the display meshes (no geometry kernel): corners, pockets and undercuts are not analysed."],
  };
  if (request.heatmap === "thickness" || request.heatmap === "overhang") {
    const all = heatBodies.flatMap((b) => b.values.filter((v): v is number => v !== null));
    const limit = request.heatmap === "overhang" ? (limits.overhangAngle ?? 45) : limits.minWall;
    report.heatmap = {
      kind: request.heatmap,
      unit: request.heatmap === "thickness" ? "mm" : "deg",
      min: all.reduce((a, v) => Math.min(a, v), all.length ? Infinity : 0),
      max: all.reduce((a, v) => Math.max(a, v), all.length ? -Infinity : 0),
      ...(limit !== null && limit !== undefined ? { limit } : {}),
      bodies: heatBodies,
    };
  }
  const elapsed = (typeof performance !== "undefined" ? performance.now() : Date.now()) - started;
  report.ms = Math.round(elapsed * 10) / 10;
  return report;
}
