// What "Normal to" does with the selection: two planar faces, one planar
// face, the axis of a cylindrical or conical face, a refusal for any other
// face, else the sketch plane or the nearest standard view.
import type { KdmMesh } from "../mesh/kdm";
import { faceAxisFromNormals } from "../viewport/view_math";

type Vec3 = [number, number, number];

export type FaceShape = { kind: "plane"; normal: Vec3 } | { kind: "axis"; axis: Vec3 } | { kind: "other" };

export type NormalToPlan =
  | { kind: "twoFaces"; a: Vec3; b: Vec3 }
  | { kind: "direction"; direction: Vec3 | null }
  | { kind: "axis"; axis: Vec3 }
  | { kind: "refuse" };

export function normalToPlan(faces: FaceShape[], sketchNormal: Vec3 | null): NormalToPlan {
  const [first, second] = faces;
  if (!first) return { kind: "direction", direction: sketchNormal };
  if (first.kind === "plane" && second?.kind === "plane") return { kind: "twoFaces", a: first.normal, b: second.normal };
  if (first.kind === "plane") return { kind: "direction", direction: first.normal };
  if (first.kind === "axis") return { kind: "axis", axis: first.axis };
  return { kind: "refuse" };
}

/** A face's shape from its display mesh: planar when its vertex normals agree, else the axis they turn about, if any. */
export function faceShape(mesh: KdmMesh, faceId: number): FaceShape {
  const face = Array.prototype.indexOf.call(mesh.faceIds, faceId) as number;
  if (face < 0) return { kind: "other" };
  const start = mesh.faceRanges[2 * face]!;
  const count = mesh.faceRanges[2 * face + 1]!;
  const step = Math.max(1, Math.floor(count / 600));
  const normals: Vec3[] = [];
  for (let k = start; k < start + count; k += step) {
    const i = mesh.indices[k]!;
    normals.push([mesh.normals[3 * i]!, mesh.normals[3 * i + 1]!, mesh.normals[3 * i + 2]!]);
  }
  if (normals.length === 0) return { kind: "other" };
  const first = normals[0]!;
  if (normals.every((n) => Math.abs(n[0] - first[0]) < 1e-3 && Math.abs(n[1] - first[1]) < 1e-3 && Math.abs(n[2] - first[2]) < 1e-3)) return { kind: "plane", normal: first };
  const axis = faceAxisFromNormals(normals);
  return axis ? { kind: "axis", axis } : { kind: "other" };
}

export const kNormalToRefusal = {
  kind: "info" as const,
  title: "Normal To needs a flat, cylindrical or conical face",
  message: "Select such a face (or nothing, to snap to the nearest standard view).",
  timeoutMs: 4000,
};
