// Looks of a body: the key that identifies equal looks, the material groups
// that faces with looks form, texture coordinates for looks that need them,
// and the shared bump-noise texture.

export interface Appearance {
  color?: string;
  metalness?: number;
  roughness?: number;
  clearcoat?: number;
  clearcoatRoughness?: number;
  opacity?: number;
  anisotropy?: number;
  finish?: string;
}

export interface FaceAppearance {
  faceIds: number[];
  appearance: Appearance;
}

const kKeyFields = ["color", "metalness", "roughness", "clearcoat", "clearcoatRoughness", "opacity", "anisotropy", "finish"] as const;

export function appearanceKey(a: Appearance): string {
  return kKeyFields.map((f) => (a[f] === undefined || a[f] === null ? "" : String(a[f]))).join("|");
}

export const needsUVs = (a: Appearance) => (a.anisotropy ?? 0) > 0 || a.finish === "textured";

export interface MaterialGroup {
  start: number;
  count: number;
  look: number;
}

/**
 * Index ranges of the faces, sorted by start, merged where consecutive
 * ranges of one look touch end to start. `lookOfFace` gives each face index
 * its look (0, the base look, for faces without an entry).
 */
export function materialGroups(faceRanges: ArrayLike<number>, faceCount: number, lookOfFace: (face: number) => number): MaterialGroup[] {
  const ranges: MaterialGroup[] = [];
  for (let f = 0; f < faceCount; f++) {
    const count = faceRanges[2 * f + 1]!;
    if (count === 0) continue;
    ranges.push({ start: faceRanges[2 * f]!, count, look: lookOfFace(f) });
  }
  ranges.sort((a, b) => a.start - b.start);
  const groups: MaterialGroup[] = [];
  for (const r of ranges) {
    const last = groups[groups.length - 1];
    if (last && last.look === r.look && last.start + last.count === r.start) last.count += r.count;
    else groups.push({ ...r });
  }
  return groups;
}

/** Looks de-duplicated by key, the base look first, and each face id's look index (later entries win). */
export function resolveLooks(base: Appearance, faces: FaceAppearance[]): { looks: Appearance[]; lookOfFaceId: Map<number, number> } {
  const looks: Appearance[] = [base];
  const byKey = new Map([[appearanceKey(base), 0]]);
  const lookOfFaceId = new Map<number, number>();
  for (const fa of faces) {
    const key = appearanceKey(fa.appearance);
    let look = byKey.get(key);
    if (look === undefined) {
      look = looks.length;
      looks.push(fa.appearance);
      byKey.set(key, look);
    }
    for (const id of fa.faceIds) lookOfFaceId.set(id, look);
  }
  return { looks, lookOfFaceId };
}

/** Per vertex, the two coordinates other than the normal's dominant axis (ties to X, then Y), divided by 8. */
export function planarUVs(positions: ArrayLike<number>, normals: ArrayLike<number>, vertexCount: number): Float32Array {
  const uv = new Float32Array(2 * vertexCount);
  for (let v = 0; v < vertexCount; v++) {
    const [x, y, z] = [positions[3 * v]!, positions[3 * v + 1]!, positions[3 * v + 2]!];
    const [ax, ay, az] = [Math.abs(normals[3 * v]!), Math.abs(normals[3 * v + 1]!), Math.abs(normals[3 * v + 2]!)];
    const [u, w] = ax >= ay && ax >= az ? [y, z] : ay >= az ? [x, z] : [x, y];
    uv[2 * v] = u / 8;
    uv[2 * v + 1] = w / 8;
  }
  return uv;
}

/** 128 × 128 grey noise from a fixed linear congruential generator, as RGBA bytes. */
export function bumpNoisePixels(size = 128): Uint8Array {
  const out = new Uint8Array(size * size * 4);
  let state = 3107613;
  for (let i = 0; i < size * size; i++) {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    const value = 110 + Math.round((state / 4294967295) * 90);
    out.set([value, value, value, 255], 4 * i);
  }
  return out;
}
