// Recognising planes, cylinders and spheres from a face's display-mesh
// points and normals, within a tolerance.
export type V3 = [number, number, number];
const dot = (a: V3, b: V3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
const cross = (a: V3, b: V3): V3 => [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]];
const sub = (a: V3, b: V3): V3 => [a[0] - b[0], a[1] - b[1], a[2] - b[2]];
const add = (a: V3, b: V3, s = 1): V3 => [a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]];
const len = (a: V3) => Math.hypot(a[0], a[1], a[2]);
const unit = (a: V3): V3 => {
  const l = len(a);
  return l > 0 ? [a[0] / l, a[1] / l, a[2] / l] : [0, 0, 0];
};

export type SurfaceFit =
  | { geometry: "plane"; normal: V3 }
  | { geometry: "cylinder"; axis: V3; center: V3; radius: number }
  | { geometry: "sphere"; center: V3; radius: number }
  | { geometry: "surface" };

/** The point nearest to two lines p + s·d and q + t·e in the least-squares sense, or null when they are parallel. */
function nearestToLines(p: V3, d: V3, q: V3, e: V3, minDet: number): V3 | null {
  const a = dot(d, d);
  const b = dot(d, e);
  const c = dot(e, e);
  const w = sub(p, q);
  const det = a * c - b * b;
  if (det <= minDet) return null;
  const s = (b * dot(e, w) - c * dot(d, w)) / det;
  const t = (a * dot(e, w) - b * dot(d, w)) / det;
  const onFirst = add(p, d, s);
  const onSecond = add(q, e, t);
  return [(onFirst[0] + onSecond[0]) / 2, (onFirst[1] + onSecond[1]) / 2, (onFirst[2] + onSecond[2]) / 2];
}

export function fitSurface(points: V3[], normals: V3[], tol: number): SurfaceFit {
  if (points.length < 3) return { geometry: "surface" };
  const m = unit(normals.reduce((s, n) => add(s, n), [0, 0, 0] as V3));
  const mean: V3 = points.reduce((s, p) => add(s, p, 1 / points.length), [0, 0, 0] as V3);
  if (normals.every((n) => dot(n, m) >= Math.cos((3 * Math.PI) / 180)) && points.every((p) => Math.abs(dot(sub(p, mean), m)) <= tol)) {
    return { geometry: "plane", normal: m };
  }
  // Cylinder
  const n0 = normals[0]!;
  let best = 0;
  let bestLen = -1;
  normals.forEach((n, i) => {
    const l = len(cross(n0, n));
    if (l > bestLen) {
      bestLen = l;
      best = i;
    }
  });
  const rawAxis = cross(n0, normals[best]!);
  if (len(rawAxis) > 0.001) {
    const axis = unit(rawAxis);
    if (normals.every((n) => Math.abs(dot(n, axis)) <= 0.05)) {
      const flat = (v: V3) => sub(v, [axis[0] * dot(v, axis), axis[1] * dot(v, axis), axis[2] * dot(v, axis)]);
      const c = nearestToLines(flat(points[0]!), flat(n0), flat(points[best]!), flat(normals[best]!), 1e-12);
      if (c) {
        const distances = points.map((p) => len(sub(flat(p), c)));
        const radius = distances.reduce((s, d) => s + d, 0) / distances.length;
        if (radius > tol && distances.every((d) => Math.abs(d - radius) <= 4 * tol)) {
          const along = points.reduce((s, p) => s + dot(p, axis), 0) / points.length;
          return { geometry: "cylinder", axis, center: add(c, axis, along), radius };
        }
      }
    }
  }
  // Sphere
  let far = 0;
  let farDot = Infinity;
  normals.forEach((n, i) => {
    const d = dot(n0, n);
    if (d < farDot) {
      farDot = d;
      far = i;
    }
  });
  const c = nearestToLines(points[0]!, n0, points[far]!, normals[far]!, 1e-9);
  if (c) {
    const distances = points.map((p) => len(sub(p, c)));
    const radius = distances.reduce((s, d) => s + d, 0) / distances.length;
    if (radius > tol && distances.every((d) => Math.abs(d - radius) <= 4 * tol)) return { geometry: "sphere", center: c, radius };
  }
  return { geometry: "surface" };
}
