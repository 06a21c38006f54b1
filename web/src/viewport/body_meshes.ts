// A loaded body as the viewport draws it: its display mesh as geometry with
// a bounding-volume hierarchy for picking, a base material, the edge lines
// (cut to a section's kept half), its box and its topology; and what can be
// read off it in world coordinates once the body is placed.
import * as THREE from "three";
import { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import type { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import { MeshBVH } from "three-mesh-bvh";
import type { KdmMesh } from "../mesh/kdm";
import { isFaceRangesSorted } from "../mesh/queries";
import type { EntityRef } from "../store/ui_store";
import type { BodyView } from "./engine_types";
import { BodyTopology, type EntityInfo } from "./entity_info";
import { clipSegments, type Section } from "./overlay_math";
import { bodyBox, growBounds, isValidBox, sphereOfBox, type Vec3 } from "./scene_math";
import { faceAxisFromNormals } from "./view_math";

/** The drawn form of a sanitized mesh, its edge lines already cut to the section. */
export function createBodyView(
  key: string,
  mesh: KdmMesh,
  look: { colour: string; visible: boolean },
  shared: { clipping: THREE.Plane[]; edgeMaterial: LineMaterial; section: Section | null },
): BodyView {
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute("position", new THREE.BufferAttribute(mesh.positions, 3));
  geometry.setAttribute("normal", new THREE.BufferAttribute(mesh.normals, 3));
  geometry.setIndex(new THREE.BufferAttribute(mesh.indices, 1));
  setPositionBounds(geometry, mesh.positions);

  const baseMaterial = new THREE.MeshStandardMaterial({
    color: look.colour,
    metalness: 0.15,
    roughness: 0.55,
    side: THREE.DoubleSide,
    polygonOffset: true,
    polygonOffsetFactor: 2,
    polygonOffsetUnits: 2,
    clippingPlanes: shared.clipping,
  });
  const faces = new THREE.Mesh(geometry, baseMaterial);
  faces.renderOrder = 0;
  const group = new THREE.Group();
  group.name = `body:${key}`;
  group.add(faces);

  const segments = edgeSegmentsOf(mesh);

  const box = bodyBox(mesh.positions, mesh.edgePoints);
  let bvh: MeshBVH | null | undefined;
  const view: BodyView = {
    key,
    mesh,
    group,
    geometry,
    faces,
    baseMaterial,
    lookMaterials: [],
    edges: null,
    box,
    sphere: sphereOfBox(box),
    faceIndexById: new Map(Array.from(mesh.faceIds, (id, i) => [id, i])),
    edgeIndexById: new Map(Array.from(mesh.edgeIds, (id, i) => [id, i])),
    facesAscend: isFaceRangesSorted(mesh),
    appearanceSignature: "",
    topology: new BodyTopology(mesh),
    // Built at the first pick, not here: a new revision is drawn without
    // waiting for a hierarchy that only picking reads. Indirect: a direct
    // BVH reorders the index buffer in place, which is the mesh's own, and
    // its face ranges would then name other triangles.
    get bvh() {
      if (bvh === undefined) bvh = mesh.triangleCount > 0 ? new MeshBVH(geometry, { indirect: true }) : null;
      return bvh;
    },
    savedBase: null,
    sectionObjects: [],
    edgeSegments: segments,
  };
  // A new body is drawn where its mesh lies, so the cut needs no placement;
  // without a section the lines draw the segments as they are.
  showEdgeLines(view, shared.section ? clipSegments(segments, shared.section) : segments, shared.edgeMaterial);
  group.visible = look.visible;
  return view;
}

/**
 * The bounding box and sphere three.js computes for a geometry's positions (the box's centre, the farthest vertex
 * from it), in two plain loops instead of its per-vertex readers: a new revision of a large part waits for them
 * before its first frame.
 */
function setPositionBounds(geometry: THREE.BufferGeometry, positions: Float32Array): void {
  const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  growBounds(b, positions, false);
  const box = new THREE.Box3(new THREE.Vector3(b[0], b[1], b[2]), new THREE.Vector3(b[3], b[4], b[5]));
  const centre = box.getCenter(new THREE.Vector3());
  let farthest = 0;
  for (let i = 0; i < positions.length; i += 3) {
    const dx = centre.x - positions[i]!;
    const dy = centre.y - positions[i + 1]!;
    const dz = centre.z - positions[i + 2]!;
    farthest = Math.max(farthest, dx * dx + dy * dy + dz * dz);
  }
  geometry.boundingBox = box;
  geometry.boundingSphere = new THREE.Sphere(centre, Math.sqrt(farthest));
}

/** Every segment of the mesh's edge polylines, end to end: six numbers a segment. */
function edgeSegmentsOf(mesh: KdmMesh): Float32Array {
  let total = 0;
  for (let e = 0; e < mesh.edgeCount; e++) total += Math.max(0, mesh.edgeRanges[2 * e + 1]! - 1);
  const out = new Float32Array(6 * total);
  let at = 0;
  for (let e = 0; e < mesh.edgeCount; e++) {
    const start = mesh.edgeRanges[2 * e]!;
    const count = mesh.edgeRanges[2 * e + 1]!;
    for (let p = start; p + 1 < start + count; p++, at += 6) out.set(mesh.edgePoints.subarray(3 * p, 3 * p + 6), at);
  }
  return out;
}

/** Replaces a body's edge lines by the given segments (none: no lines); the lines draw them in place. */
export function showEdgeLines(v: BodyView, segments: number[] | Float32Array, material: LineMaterial): void {
  if (v.edges) {
    v.group.remove(v.edges);
    v.edges.geometry.dispose();
    v.edges = null;
  }
  if (segments.length === 0) return;
  const g = new LineSegmentsGeometry();
  g.setPositions(segments);
  v.edges = new LineSegments2(g, material);
  v.edges.renderOrder = 3;
  v.group.add(v.edges);
}

/** Frees what a body holds on the GPU; the engine takes its group out of the scene. */
/**
 * Lets go of a body's GPU buffers at once and hands its materials to `release` (by default disposed at once too):
 * a material's shader program lives only as long as some material uses it.
 */
export function disposeBodyView(v: BodyView, release: (m: THREE.Material) => void = (m) => m.dispose()): void {
  for (const o of v.sectionObjects) {
    release(o.material as THREE.Material);
    if (o.geometry !== v.geometry) o.geometry.dispose();
  }
  v.geometry.dispose();
  release(v.baseMaterial);
  for (const m of v.lookMaterials) release(m);
  v.edges?.geometry.dispose();
}

/** A point of the body's mesh where the placed body shows it. */
export function bodyToWorld(v: BodyView, p: Vec3): Vec3 {
  if (v.group.matrixAutoUpdate) return p;
  return new THREE.Vector3(...p).applyMatrix4(v.group.matrix).toArray() as Vec3;
}

/** The axis of a cylinder- or cone-like face from its sampled vertex normals. */
export function faceAxis(v: BodyView, faceId: number): Vec3 | null {
  const face = v.faceIndexById.get(faceId);
  if (face === undefined) return null;
  const start = v.mesh.faceRanges[2 * face]!;
  const count = v.mesh.faceRanges[2 * face + 1]!;
  const step = Math.max(1, Math.floor(count / 600));
  const normals: Vec3[] = [];
  for (let k = start; k < start + count; k += step) {
    const i = v.mesh.indices[k]!;
    normals.push([v.mesh.normals[3 * i]!, v.mesh.normals[3 * i + 1]!, v.mesh.normals[3 * i + 2]!]);
  }
  return faceAxisFromNormals(normals);
}

export function entityInfo(v: BodyView, ref: EntityRef): EntityInfo | null {
  const info = v.topology.info(ref);
  // Lengths and areas do not change under a placement; a vertex's point does.
  if (info?.point) info.point = bodyToWorld(v, info.point);
  return info;
}

/** A point on a face and its normal, placed. */
export function faceSample(v: BodyView, faceId: number): { point: Vec3; normal: Vec3; planar: boolean } | null {
  const s = v.topology.faceSample(faceId);
  if (!s) return null;
  const n = new THREE.Vector3(...s.normal).transformDirection(v.group.matrixWorld).toArray() as Vec3;
  return { point: bodyToWorld(v, s.point), normal: n, planar: s.planar };
}

/** The placed points that bound a reference of the body: a body's box corners, an entity's own points. */
export function boundingPoints(v: BodyView, r: EntityRef): Vec3[] {
  if (r.kind === "body") {
    if (!isValidBox(v.box)) return [];
    const out: Vec3[] = [];
    for (let i = 0; i < 8; i++) out.push(bodyToWorld(v, [i & 1 ? v.box.max[0] : v.box.min[0], i & 2 ? v.box.max[1] : v.box.min[1], i & 4 ? v.box.max[2] : v.box.min[2]]));
    return out;
  }
  return v.topology.points(r).map((p) => bodyToWorld(v, p));
}
