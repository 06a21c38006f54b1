// Row-major 4 × 4 transforms as the assembly report gives them (component
// to assembly). The viewport takes display transforms column-major, so every
// hand-over goes through `columnMajor`.
import type { Vec3 } from "../viewport/scene_math";

export type Mat4 = number[];

export const identity = (): Mat4 => [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1];

export function multiply(a: ArrayLike<number>, b: ArrayLike<number>): Mat4 {
  const out = new Array<number>(16).fill(0);
  for (let r = 0; r < 4; r++)
    for (let c = 0; c < 4; c++) {
      let s = 0;
      for (let k = 0; k < 4; k++) s += a[4 * r + k]! * b[4 * k + c]!;
      out[4 * r + c] = s;
    }
  return out;
}

/** The inverse by Gauss–Jordan elimination with partial pivoting; null for a singular matrix. */
export function invert(m: ArrayLike<number>): Mat4 | null {
  const a = Array.from({ length: 4 }, (_, r) => [...Array.from({ length: 4 }, (_, c) => m[4 * r + c] ?? NaN), ...identity().slice(4 * r, 4 * r + 4)]);
  for (let col = 0; col < 4; col++) {
    let pivot = col;
    for (let r = col + 1; r < 4; r++) if (Math.abs(a[r]![col]!) > Math.abs(a[pivot]![col]!)) pivot = r;
    const p = a[pivot]![col]!;
    if (!Number.isFinite(p) || p === 0) return null;
    [a[col], a[pivot]] = [a[pivot]!, a[col]!];
    const row = a[col]!;
    for (let c = 0; c < 8; c++) row[c] = row[c]! / p;
    for (let r = 0; r < 4; r++) {
      if (r === col) continue;
      const f = a[r]![col]!;
      if (f === 0) continue;
      for (let c = 0; c < 8; c++) a[r]![c] = a[r]![c]! - f * row[c]!;
    }
  }
  return a.flatMap((row) => row.slice(4));
}

export function applyPoint(m: ArrayLike<number>, p: Vec3): Vec3 {
  const out: Vec3 = [0, 0, 0];
  for (let r = 0; r < 3; r++) out[r] = m[4 * r]! * p[0] + m[4 * r + 1]! * p[1] + m[4 * r + 2]! * p[2] + m[4 * r + 3]!;
  return out;
}

export function translation(v: Vec3): Mat4 {
  const m = identity();
  m[3] = v[0];
  m[7] = v[1];
  m[11] = v[2];
  return m;
}

export function nearIdentity(m: ArrayLike<number>, tolerance: number): boolean {
  const id = identity();
  for (let i = 0; i < 16; i++) if (!(Math.abs((m[i] ?? NaN) - id[i]!) <= tolerance)) return false;
  return true;
}

export function columnMajor(m: ArrayLike<number>): Mat4 {
  const out = new Array<number>(16);
  for (let r = 0; r < 4; r++) for (let c = 0; c < 4; c++) out[4 * c + r] = m[4 * r + c]!;
  return out;
}

export const round4 = (v: number) => {
  const r = Math.round(v * 1e4) / 1e4;
  return Object.is(r, -0) ? 0 : r;
};
