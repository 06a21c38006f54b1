// What the page does with a new revision's display mesh before the view can
// draw it: reading the KDM buffer and loading the body into the viewport
// (bounds, drawn geometry, edge lines, looks), for a mesh of the size of the
// 96-hole grid (a 300 × 200 × 10 plate, 12 × 8 through holes Ø4: about
// 146,000 triangles, 390 faces, 1,164 edges), and the first pick after it, which
// builds the body's picking hierarchy. Then the same for a faceted scan of
// 150,000 triangles, each its own face with three edges of two points (what
// a faceted STEP file opens as), in one go and made ready in steps first.
// Run from web/ with `npm run bench`.
import { bench, describe } from "vitest";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import { kKdmHeaderBytes, kKdmMagic, readKdmMesh } from "../../web/src/mesh/kdm";
import { meshPreparationSteps } from "../../web/src/viewport/body_meshes";
import { captureEngine } from "../../web/src/viewport/test_meshes";

// A plate's two sides as grids of 19,208 triangles each, then per hole four
// wall faces of 282 triangles and twelve edges of 33 points: the counts of
// the kernel's mesh of the grid, laid out as its encoder writes them.
function gridPlateBuffer(): ArrayBuffer {
  const positions: number[] = [];
  const normals: number[] = [];
  const indices: number[] = [];
  const faceRanges: number[] = [];
  const edgePoints: number[] = [];
  const edgeRanges: number[] = [];
  const side = (z: number, nz: number) => {
    const n = 98;
    const first = positions.length / 3;
    const start = indices.length;
    for (let i = 0; i <= n; i++)
      for (let j = 0; j <= n; j++) {
        positions.push((300 * i) / n, (200 * j) / n, z);
        normals.push(0, 0, nz);
      }
    for (let i = 0; i < n; i++)
      for (let j = 0; j < n; j++) {
        const a = first + i * (n + 1) + j;
        indices.push(a, a + n + 1, a + n + 2, a, a + n + 2, a + 1);
      }
    faceRanges.push(start, indices.length - start);
  };
  side(10, 1);
  side(0, -1);
  for (let f = 0; f < 4; f++) faceRanges.push(indices.length, 0);
  for (let h = 0; h < 96; h++) {
    const cx = 10 + 20 * (h % 12);
    const cy = 10 + 20 * Math.floor(h / 12);
    for (let q = 0; q < 4; q++) {
      const first = positions.length / 3;
      const start = indices.length;
      const around = 48;
      for (let k = 0; k <= around; k++) {
        const t = ((q + k / around) * Math.PI) / 2;
        for (let s = 0; s <= 3; s++) {
          positions.push(cx + 2 * Math.cos(t), cy + 2 * Math.sin(t), (10 * s) / 3);
          normals.push(-Math.cos(t), -Math.sin(t), 0);
        }
      }
      for (let k = 0; k < around - 1; k++)
        for (let s = 0; s < 3; s++) {
          const a = first + 4 * k + s;
          indices.push(a, a + 4, a + 5, a, a + 5, a + 1);
        }
      faceRanges.push(start, indices.length - start);
    }
    for (let e = 0; e < 12; e++) {
      edgeRanges.push(edgePoints.length / 3, 33);
      for (let k = 0; k < 33; k++) {
        const t = ((e + k / 32) * Math.PI) / 6;
        edgePoints.push(cx + 2 * Math.cos(t), cy + 2 * Math.sin(t), e < 6 ? 10 : 0);
      }
    }
  }
  for (let e = 0; e < 12; e++) {
    edgeRanges.push(edgePoints.length / 3, 2);
    edgePoints.push(0, 0, e, 300, 200, e);
  }
  const V = positions.length / 3;
  const I = indices.length;
  const F = faceRanges.length / 2;
  const E = edgeRanges.length / 2;
  const P = edgePoints.length / 3;
  const buffer = new ArrayBuffer(kKdmHeaderBytes + 4 * (6 * V + I + 3 * F + 3 * P + 3 * E));
  const u32 = new Uint32Array(buffer);
  const f32 = new Float32Array(buffer);
  u32.set([kKdmMagic, 1, V, I, F, E, P, 0]);
  let at = kKdmHeaderBytes / 4;
  f32.set(positions, at);
  f32.set(normals, (at += 3 * V));
  u32.set(indices, (at += 3 * V));
  u32.set(faceRanges, (at += I));
  u32.set(Array.from({ length: F }, (_, i) => i + 1), (at += 2 * F));
  f32.set(edgePoints, (at += F));
  u32.set(edgeRanges, (at += 3 * P));
  u32.set(Array.from({ length: E }, (_, i) => 1000 + i), at + 2 * E);
  return buffer;
}

const buffer = gridPlateBuffer();
// The viewport on a renderer that draws nothing: what is timed is the page's
// own work, not the graphics driver's.
const { e: engine } = captureEngine();
engine.loadBody("m/b0", readKdmMesh(buffer));
engine.setView("top", { fit: true, animate: false });

describe("a new revision of the 96-hole grid", () => {
  bench("adopt its display mesh (read and load the body)", () => {
    engine.loadBody("m/b0", readKdmMesh(buffer));
  });
  bench("adopt it, then the first pick", () => {
    engine.loadBody("m/b0", readKdmMesh(buffer));
    engine.pick(400, 300, 6);
  });
});

// A strip-wound torus (R 40, r 15) of `triangles` facets as the kernel writes
// a faceted body: per facet three vertices of its own, its face, and three
// edges of two points each.
function facetedScanBuffer(triangles: number): ArrayBuffer {
  const around = Math.round(Math.sqrt((triangles / 2) * 1.25));
  const tube = Math.floor(triangles / 2 / around);
  const point = (i: number, j: number) => {
    const u = (2 * Math.PI * i) / around;
    const v = (2 * Math.PI * j) / tube;
    const w = 40 + 15 * Math.cos(v);
    return [w * Math.cos(u), w * Math.sin(u), 15 * Math.sin(v)];
  };
  const facets: number[][] = [];
  for (let i = 0; i < around; i++)
    for (let j = 0; j < tube; j++) {
      const [a, b, c, d] = [point(i, j), point(i + 1, j), point(i + 1, j + 1), point(i, j + 1)];
      facets.push([...a!, ...b!, ...c!], [...a!, ...c!, ...d!]);
    }
  const F = facets.length;
  const V = 3 * F;
  const E = 3 * F;
  const P = 2 * E;
  const buffer = new ArrayBuffer(kKdmHeaderBytes + 4 * (6 * V + V + 3 * F + 3 * P + 3 * E));
  const u32 = new Uint32Array(buffer);
  const f32 = new Float32Array(buffer);
  u32.set([kKdmMagic, 1, V, V, F, E, P, 0]);
  const at = { positions: 8, normals: 8 + 3 * V, indices: 8 + 6 * V, faces: 8 + 7 * V };
  const edges = at.faces + 3 * F;
  facets.forEach((f, t) => {
    f32.set(f, at.positions + 9 * t);
    for (let k = 0; k < 3; k++) {
      f32.set([0, 0, 1], at.normals + 9 * t + 3 * k);
      u32[at.indices + 3 * t + k] = 3 * t + k;
      const e = 3 * t + k;
      f32.set([...f.slice(3 * k, 3 * k + 3), ...f.slice(3 * ((k + 1) % 3), 3 * ((k + 1) % 3) + 3)], edges + 6 * e);
      u32.set([2 * e, 2], edges + 3 * P + 2 * e);
      u32[edges + 3 * P + 2 * E + e] = 1 + e;
    }
    u32.set([3 * t, 3], at.faces + 2 * t);
    u32[at.faces + 2 * F + t] = 1 + t;
  });
  return buffer;
}

const scan = facetedScanBuffer(150000);
// A viewport of its own, so that the grid's pick above meets the grid alone.
const { e: scanEngine } = captureEngine();
scanEngine.loadBody("m/scan", readKdmMesh(scan));

describe("a faceted scan of 150,000 triangles", () => {
  bench("take it in one go (read and load the body)", () => {
    scanEngine.loadBody("m/scan", readKdmMesh(scan));
  });
  bench("make it ready in steps, then load the body", () => {
    const mesh = readKdmMesh(scan);
    const steps = meshPreparationSteps(mesh);
    let next = steps.next();
    while (!next.done) next = steps.next();
    scanEngine.loadBody("m/scan", mesh, { prepared: next.value });
  });
});

// An assembly of 50 faceted tori of 4,800 triangles each (240,000 in all), as
// 50 imported components open. The page's longest hold: before, every
// component made ready and loaded in one go; now each made ready in slices of
// the page's time (a slice ends within a step of its 8 ms budget), then all
// loaded at once, the hold that is left. Most of that last batch was the edge
// lines' bounds read point by point (720,000 segments); they are now the
// bodies' boxes, read with the figures in slices.
const torus = facetedScanBuffer(4800);
const { e: assemblyEngine } = captureEngine();
const components = Array.from({ length: 50 }, () => readKdmMesh(torus));
const made = components.map((mesh) => {
  const steps = meshPreparationSteps(mesh);
  let next = steps.next();
  while (!next.done) next = steps.next();
  return next.value;
});

describe("an assembly of 50 faceted tori of 4,800 triangles", () => {
  bench("every component made ready and loaded in one go (the hold before)", () => {
    components.forEach((mesh, i) => assemblyEngine.loadBody(`a/c${i}`, mesh));
  });
  bench("the components made ready in slices loaded together (the longest hold now)", () => {
    components.forEach((mesh, i) => assemblyEngine.loadBody(`a/c${i}`, mesh, { prepared: made[i]! }));
  });
  bench("the components' edge lines with their bounds read off the points (most of the last batch before)", () => {
    for (const m of made) new LineSegmentsGeometry().setPositions(m.figures.segments).dispose();
  });
  bench("one step of a component's preparation (what a slice overshoots its budget by)", () => {
    const steps = meshPreparationSteps(components[0]!);
    steps.next();
  });
});
