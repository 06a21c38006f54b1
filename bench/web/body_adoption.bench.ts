// What the page does with a new revision's display mesh before the view can
// draw it: reading the KDM buffer and loading the body into the viewport
// (bounds, drawn geometry, edge lines, looks), for a mesh of the size of the
// 96-hole grid (a 300 × 200 × 10 plate, 12 × 8 through holes Ø4: about
// 146,000 triangles, 390 faces, 1,164 edges), and the first pick after it, which
// builds the body's picking hierarchy. Run from web/ with `npm run bench`.
import { bench, describe } from "vitest";
import { kKdmHeaderBytes, kKdmMagic, readKdmMesh } from "../../web/src/mesh/kdm";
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
