// Carrying a part's selection across a change of its meshes. Entity ids name
// faces and edges of one revision's meshes only: a preview's body and the
// next revision number them anew, so the same id may name another edge. A
// selected entity is therefore carried by where it lies (an edge by the
// midpoint of its polyline, a face by its sample point) and found again in
// the new meshes; what cannot be found is dropped, never guessed.
import type { EntityRef } from "../store/ui_store";
import { polylineMidpoint } from "./feature_editor";

type Vec3 = [number, number, number];

export interface CarryGeometry {
  edgePolyline(bodyKey: string, edgeId: number): Vec3[] | null;
  facePoint(bodyKey: string, faceId: number): Vec3 | null;
  /** The ids of a body's faces or edges as its current mesh has them. */
  ids?(bodyKey: string, kind: "face" | "edge"): number[];
}

export interface CarriedRef {
  ref: EntityRef;
  mark: Vec3 | null;
}

/** Two marks within this distance (mm) are the same place. */
const kSamePlace = 1e-3;

function markOf(ref: EntityRef, geo: CarryGeometry): Vec3 | null {
  if (typeof ref.id !== "number") return null;
  if (ref.kind === "edge") {
    const points = geo.edgePolyline(ref.bodyId, ref.id);
    return points ? polylineMidpoint(points) : null;
  }
  if (ref.kind === "face") return geo.facePoint(ref.bodyId, ref.id);
  return null;
}

/** The selected entities with where they lie in the meshes shown now. */
export function markSelection(refs: readonly EntityRef[], geo: CarryGeometry): CarriedRef[] {
  return refs.map((ref) => ({ ref, mark: ref.kind === "body" ? null : markOf(ref, geo) }));
}

const near = (a: Vec3, b: Vec3) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]) <= kSamePlace;

/** The carried entities found again in the meshes shown now; `lost` counts those that are gone. */
export function findSelection(carried: readonly CarriedRef[], geo: CarryGeometry): { kept: EntityRef[]; lost: number } {
  const kept: EntityRef[] = [];
  let lost = 0;
  for (const { ref, mark } of carried) {
    if (ref.kind === "body") {
      kept.push(ref);
      continue;
    }
    const kind = ref.kind === "edge" || ref.kind === "face" ? ref.kind : null;
    const candidates = kind && mark && geo.ids ? geo.ids(ref.bodyId, kind) : [];
    // The old id first: an entity that kept its id and its place is the common case.
    const order = typeof ref.id === "number" && candidates.includes(ref.id) ? [ref.id, ...candidates.filter((c) => c !== ref.id)] : candidates;
    const found = order.find((id) => {
      const there = markOf({ bodyId: ref.bodyId, kind: ref.kind, id }, geo);
      return !!there && near(there, mark!);
    });
    if (found === undefined) lost++;
    else kept.push({ ...ref, id: found });
  }
  return { kept, lost };
}
