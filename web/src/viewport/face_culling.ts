// Which bodies draw only the faces turned towards the camera. A large part
// costs the rasterizer per triangle, twice a frame with silhouettes on, and
// from outside a closed solid whose triangles face outward the faces turned
// away are always hidden behind nearer ones: skipping them halves the work,
// and along hole rims it ends depth ties that a back face used to win. The
// inside of a body must show wherever it can be seen or nothing vouches for
// the winding: so every doubt keeps both sides.
import * as THREE from "three";
import { kKdmClosedOutward } from "../mesh/kdm";
import type { BodyView } from "./engine_types";
import { isValidBox } from "./scene_math";

export interface CullingFacts {
  /** The mesh's header says its triangles bound closed solids and face outward. */
  closedOutward: boolean;
  /** A section or another clipping plane cuts the view open. */
  clipped: boolean;
  /** Some material of the faces lets what lies behind show through. */
  seeThrough: boolean;
  /** The camera's near plane reaches into the body's box, so the camera may look at the body from inside. */
  cameraInside: boolean;
  /** The faces draw with a material other bodies share (zebra stripes): its side is not this body's to choose. */
  sharedMaterial: boolean;
}

export function cullsBackFaces(f: CullingFacts): boolean {
  return f.closedOutward && !f.clipped && !f.seeThrough && !f.cameraInside && !f.sharedMaterial;
}

/** Whether the body's faces draw one-sided now: the rule on its facts. */
export function cullFor(v: BodyView, camera: THREE.Camera & { near: number }, clipping: readonly THREE.Plane[]): boolean {
  return cullsBackFaces(cullingFacts(v, camera, clipping));
}

/** The facts of a body as it is drawn now, through `camera` (its matrices up to date) and with `clipping` active. */
export function cullingFacts(v: BodyView, camera: THREE.Camera & { near: number }, clipping: readonly THREE.Plane[]): CullingFacts {
  const materials = faceMaterials(v);
  return {
    closedOutward: (v.mesh.flags & kKdmClosedOutward) !== 0,
    clipped: clipping.length > 0 || materials.some((m) => (m.clippingPlanes?.length ?? 0) > 0),
    seeThrough: materials.some((m) => m.transparent || m.opacity < 1),
    cameraInside: nearPlaneReaches(v, camera),
    sharedMaterial: !materials.every((m) => ownMaterial(v, m)),
  };
}

const corner = new THREE.Vector3();
const toView = new THREE.Matrix4();

/**
 * Whether some corner of the body's placed box lies nearer than the near plane (or behind the camera): then the near
 * plane may cut the body open. A box is larger than its body, so this errs towards keeping both sides.
 */
export function nearPlaneReaches(v: BodyView, camera: THREE.Camera & { near: number }): boolean {
  if (!isValidBox(v.box)) return true;
  v.group.updateWorldMatrix(true, false);
  toView.multiplyMatrices(camera.matrixWorldInverse, v.group.matrixWorld);
  const { min, max } = v.box;
  for (let i = 0; i < 8; i++) {
    corner.set(i & 1 ? max[0] : min[0], i & 2 ? max[1] : min[1], i & 4 ? max[2] : min[2]).applyMatrix4(toView);
    if (-corner.z <= camera.near) return true;
  }
  return false;
}

/** The materials the body's faces draw with now, as a list. */
export function faceMaterials(v: BodyView): THREE.Material[] {
  return Array.isArray(v.faces.material) ? v.faces.material : [v.faces.material];
}

const ownMaterial = (v: BodyView, m: THREE.Material) => m === v.baseMaterial || v.lookMaterials.includes(m);

/**
 * Draws the body's own face materials one-sided or two-sided (a shared one stays as it is); a material whose side
 * changes gets its program anew, which three.js keeps once made.
 */
export function applyFaceSides(v: BodyView, cull: boolean): void {
  const side = cull ? THREE.FrontSide : THREE.DoubleSide;
  const materials = faceMaterials(v);
  for (const m of materials) {
    if (m.side === side || !ownMaterial(v, m)) continue;
    m.side = side;
    m.needsUpdate = true;
  }
}
