// Reading a display mesh of a million triangles as the core sends it (KDM),
// then its volume and bounds queries over every triangle. Run from web/ with
// `npm run bench`.
import { bench, describe } from "vitest";
import { kKdmHeaderBytes, kKdmMagic, readKdmMesh } from "../../web/src/mesh/kdm";
import { meshVolume } from "../../web/src/mesh/queries";

// A grid of (n+1)² vertices and 2n² triangles, one face per row, no edges.
function gridBuffer(n: number): ArrayBuffer {
  const V = (n + 1) * (n + 1);
  const I = 6 * n * n;
  const F = n;
  const words = kKdmHeaderBytes / 4 + 6 * V + I + 3 * F;
  const buffer = new ArrayBuffer(4 * words);
  const u32 = new Uint32Array(buffer);
  const f32 = new Float32Array(buffer);
  u32.set([kKdmMagic, 1, V, I, F, 0, 0, 0]);
  let at = kKdmHeaderBytes / 4;
  for (let i = 0; i <= n; i++)
    for (let j = 0; j <= n; j++) {
      f32[at++] = i;
      f32[at++] = j;
      f32[at++] = Math.sin(i * 0.01) * Math.cos(j * 0.01);
    }
  for (let v = 0; v < V; v++) {
    f32[at++] = 0;
    f32[at++] = 0;
    f32[at++] = 1;
  }
  const row = n + 1;
  for (let i = 0; i < n; i++)
    for (let j = 0; j < n; j++) {
      const a = i * row + j;
      u32.set([a, a + row, a + row + 1, a, a + row + 1, a + 1], at);
      at += 6;
    }
  const per = I / F;
  for (let f = 0; f < F; f++) {
    u32[at++] = f * per;
    u32[at++] = per;
  }
  for (let f = 0; f < F; f++) u32[at++] = f;
  return buffer;
}

const buffer = gridBuffer(708); // 1,002,528 triangles
const mesh = readKdmMesh(buffer);

describe("a display mesh of a million triangles", () => {
  bench("read the buffer", () => {
    readKdmMesh(buffer);
  });
  bench("read the buffer, checking every index", () => {
    readKdmMesh(buffer, { checkIndices: true });
  });
  bench("volume over every triangle", () => {
    meshVolume(mesh);
  });
});
