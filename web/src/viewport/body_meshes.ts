// A loaded body as the viewport draws it: its display mesh as geometry with
// a bounding-volume hierarchy for picking, a base material, the edge lines
// (cut to a section's kept half), its box and its topology; and what can be
// read off it in world coordinates once the body is placed. What a view reads
// off its mesh (bounds, edge segments, id lookups) costs time linear in the
// mesh and can be read ahead in steps of at most a given number of items, so
// that a large part is taken without holding the page: the view built from
// figures read in steps equals the one built in one go.
import * as THREE from "three";
import { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import type { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import { MeshBVH } from "three-mesh-bvh";
import type { KdmMesh } from "../mesh/kdm";
import type { EntityRef } from "../store/ui_store";
import type { BodyView, MeshFigures, PreparedMesh } from "./engine_types";
import { BodyTopology, type EntityInfo } from "./entity_info";
import { clipSegments, type Section } from "./overlay_math";
import { sanitizeMesh, type SanitizeResult } from "./sanitize";
import { emptyBox, growBounds, isValidBox, sphereOfBox, type Box, type Vec3 } from "./scene_math";
import { faceAxisFromNormals } from "./view_math";

/**
 * Items (vertices, edges, faces) one step of reading a mesh's figures takes at most: a few milliseconds of the
 * page's time each, so that a step between two of the page's frames leaves it its input.
 */
export const kMeshItemsPerStep = 16384;

/** Runs `work` over [0, count) in pieces of at most `chunk` items, yielding each piece's size after it. */
function* inPieces(count: number, chunk: number, work: (from: number, to: number) => void): Generator<number, void> {
  for (let from = 0; from < count; from += chunk) {
    const to = Math.min(count, from + chunk);
    work(from, to);
    yield to - from;
  }
}

/** How many numbers of `a` are not finite. */
function countNonFinite(a: Float32Array, from: number, to: number): number {
  let bad = 0;
  for (let i = from; i < to; i++) if (!Number.isFinite(a[i]!)) bad++;
  return bad;
}

/**
 * Reads a sanitized mesh's figures in steps of at most `chunk` items (vertices, edges or faces), yielding the items
 * of each step; returns the figures, the same whatever the step size.
 */
export function* meshFigureSteps(mesh: KdmMesh, chunk = kMeshItemsPerStep): Generator<number, MeshFigures> {
  const p = mesh.positions;
  const vertices = p.length / 3;
  const b = [Infinity, Infinity, Infinity, -Infinity, -Infinity, -Infinity];
  yield* inPieces(vertices, chunk, (from, to) => growBounds(b, p.subarray(3 * from, 3 * to), false));
  const cx = (b[0]! + b[3]!) / 2;
  const cy = (b[1]! + b[4]!) / 2;
  const cz = (b[2]! + b[5]!) / 2;
  let farthest = 0;
  yield* inPieces(vertices, chunk, (from, to) => {
    for (let i = 3 * from; i < 3 * to; i += 3) {
      const dx = cx - p[i]!;
      const dy = cy - p[i + 1]!;
      const dz = cz - p[i + 2]!;
      farthest = Math.max(farthest, dx * dx + dy * dy + dz * dz);
    }
  });
  const grown = [...b];
  yield* inPieces(mesh.edgePoints.length / 3, chunk, (from, to) => growBounds(grown, mesh.edgePoints.subarray(3 * from, 3 * to), true));
  const box: Box = grown.every(Number.isFinite) ? { min: [grown[0]!, grown[1]!, grown[2]!], max: [grown[3]!, grown[4]!, grown[5]!] } : emptyBox();

  const segments = yield* edgeSegmentSteps(mesh, chunk);
  const faceIndexById = new Map<number, number>();
  yield* inPieces(mesh.faceIds.length, chunk, (from, to) => {
    for (let i = from; i < to; i++) faceIndexById.set(mesh.faceIds[i]!, i);
  });
  const edgeIndexById = new Map<number, number>();
  yield* inPieces(mesh.edgeIds.length, chunk, (from, to) => {
    for (let i = from; i < to; i++) edgeIndexById.set(mesh.edgeIds[i]!, i);
  });
  let facesAscend = true;
  yield* inPieces(mesh.faceCount, chunk, (from, to) => {
    for (let i = Math.max(1, from); i < to && facesAscend; i++) {
      if (mesh.faceRanges[2 * i]! < mesh.faceRanges[2 * (i - 1)]!) facesAscend = false;
    }
  });
  return { mesh, positionBounds: b, farthestSquared: farthest, box, segments, faceIndexById, edgeIndexById, facesAscend };
}

/** Drains steps to their result. */
function drain<T>(steps: Generator<unknown, T>): T {
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
  }
}

/** A sanitized mesh's figures read in one go. */
export function meshFigures(mesh: KdmMesh): MeshFigures {
  return drain(meshFigureSteps(mesh, Infinity));
}

/**
 * Makes a decoded mesh ready for the view in steps of at most `chunk` items: the scan for non-finite numbers, the
 * sanitizing where it finds any (at once: such meshes are rare), then the figures.
 */
export function* meshPreparationSteps(decoded: KdmMesh, chunk = kMeshItemsPerStep): Generator<number, PreparedMesh> {
  let bad = 0;
  yield* inPieces(decoded.positions.length / 3, chunk, (from, to) => (bad += countNonFinite(decoded.positions, 3 * from, 3 * to)));
  yield* inPieces(decoded.edgePoints.length / 3, chunk, (from, to) => (bad += countNonFinite(decoded.edgePoints, 3 * from, 3 * to)));
  const sanitized: SanitizeResult = bad === 0 ? { mesh: decoded, badVertices: 0, badEdgeNumbers: 0, droppedTriangles: 0 } : sanitizeMesh(decoded);
  const figures = yield* meshFigureSteps(sanitized.mesh, chunk);
  return { decoded, sanitized, figures };
}

/** A decoded mesh made ready in one go. */
export function prepareMesh(decoded: KdmMesh): PreparedMesh {
  return drain(meshPreparationSteps(decoded, Infinity));
}

/** The drawn form of a sanitized mesh, its edge lines already cut to the section; its figures are read here unless given. */
export function createBodyView(
  key: string,
  mesh: KdmMesh,
  look: { colour: string; visible: boolean },
  shared: { clipping: THREE.Plane[]; edgeMaterial: LineMaterial; section: Section | null },
  given?: MeshFigures,
): BodyView {
  const figures = given?.mesh === mesh ? given : meshFigures(mesh);
  const geometry = new THREE.BufferGeometry();
  geometry.setAttribute("position", new THREE.BufferAttribute(mesh.positions, 3));
  geometry.setAttribute("normal", new THREE.BufferAttribute(mesh.normals, 3));
  geometry.setIndex(new THREE.BufferAttribute(mesh.indices, 1));
  setPositionBounds(geometry, figures);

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

  const segments = figures.segments;
  const box = figures.box;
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
    faceIndexById: figures.faceIndexById,
    edgeIndexById: figures.edgeIndexById,
    facesAscend: figures.facesAscend,
    appearanceSignature: "",
    topology: new BodyTopology(mesh, figures),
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
  showEdgeLines(view, shared.section ? clipSegments(segments, shared.section) : segments, shared.edgeMaterial, box);
  group.visible = look.visible;
  return view;
}

/**
 * The bounding box and sphere three.js computes for a geometry's positions (the box's centre, the farthest vertex
 * from it), from the figures read in plain loops instead of its per-vertex readers: a new revision of a large part
 * waits for them before its first frame.
 */
function setPositionBounds(geometry: THREE.BufferGeometry, figures: MeshFigures): void {
  const b = figures.positionBounds;
  const box = new THREE.Box3(new THREE.Vector3(b[0], b[1], b[2]), new THREE.Vector3(b[3], b[4], b[5]));
  geometry.boundingBox = box;
  geometry.boundingSphere = new THREE.Sphere(box.getCenter(new THREE.Vector3()), Math.sqrt(figures.farthestSquared));
}

/** Every segment of the mesh's edge polylines, end to end (six numbers a segment), in steps of at most `chunk` edges. */
function* edgeSegmentSteps(mesh: KdmMesh, chunk: number): Generator<number, Float32Array> {
  let total = 0;
  yield* inPieces(mesh.edgeCount, chunk, (from, to) => {
    for (let e = from; e < to; e++) total += Math.max(0, mesh.edgeRanges[2 * e + 1]! - 1);
  });
  const out = new Float32Array(6 * total);
  let at = 0;
  yield* inPieces(mesh.edgeCount, chunk, (from, to) => {
    for (let e = from; e < to; e++) {
      const start = mesh.edgeRanges[2 * e]!;
      const count = mesh.edgeRanges[2 * e + 1]!;
      for (let q = start; q + 1 < start + count; q++, at += 6) out.set(mesh.edgePoints.subarray(3 * q, 3 * q + 6), at);
    }
  });
  return out;
}

/** Replaces a body's edge lines by the given segments (none: no lines); the lines draw them in place. */
/**
 * Puts the segments in the body's group as its edge lines. Their bounds are read off the segments, unless `within`
 * is given: a box known to hold every segment's ends (the body's own box, read ahead with its figures), taken as the
 * lines' box and the sphere around it. Read here, a point at a time, those bounds were most of what fifty faceted
 * bodies of an assembly cost when they reached the view together.
 */
export function showEdgeLines(v: BodyView, segments: number[] | Float32Array, material: LineMaterial, within?: Box): void {
  if (v.edges) {
    v.group.remove(v.edges);
    v.edges.geometry.dispose();
    v.edges = null;
  }
  if (segments.length === 0) return;
  const g = new LineSegmentsGeometry();
  if (within && isValidBox(within)) {
    const ends = new THREE.InstancedInterleavedBuffer(segments instanceof Float32Array ? segments : new Float32Array(segments), 6, 1);
    g.setAttribute("instanceStart", new THREE.InterleavedBufferAttribute(ends, 3, 0));
    g.setAttribute("instanceEnd", new THREE.InterleavedBufferAttribute(ends, 3, 3));
    g.instanceCount = ends.count;
    g.boundingBox = new THREE.Box3(new THREE.Vector3(...within.min), new THREE.Vector3(...within.max));
    g.boundingSphere = g.boundingBox.getBoundingSphere(new THREE.Sphere());
  } else {
    g.setPositions(segments);
  }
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
