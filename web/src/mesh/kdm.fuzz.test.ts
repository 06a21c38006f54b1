import { describe, expect, it } from "vitest";
import { KdmError, readKdmMesh } from "./kdm";
import { fixtureBytes } from "./kdm_fixtures";
import { findFaceBinary, findFaceLinear, meshVolume, topologyVertices } from "./queries";
import { mutateBytes, pick, seededRandom } from "../testing/fuzz";

describe("KDM reader under mutation", () => {
  it("either decodes a usable mesh or refuses with a KdmError", () => {
    const random = seededRandom(20261220);
    const seeds = ["empty", "tetrahedron", "tetrahedron_unsorted", "seams"].map((n) => new Uint8Array(fixtureBytes(n)));
    let decoded = 0;
    for (let iteration = 0; iteration < 3000; iteration++) {
      const input = mutateBytes(random, pick(random, seeds));
      const offset = Math.floor(random() * 4);
      const placed = new Uint8Array(input.length + offset);
      placed.set(input, offset);
      try {
        const mesh = readKdmMesh(placed.subarray(offset), { checkIndices: random() < 0.5 });
        decoded++;
        // Whatever decodes must be safe for the queries the viewport runs.
        for (let t = 0; t < mesh.triangleCount; t++) {
          findFaceLinear(mesh, t);
          findFaceBinary(mesh, t);
        }
        topologyVertices(mesh);
        meshVolume(mesh);
      } catch (error) {
        if (!(error instanceof KdmError)) throw new Error(`iteration ${iteration}: ${String(error)}`);
      }
    }
    expect(decoded).toBeGreaterThan(0);
  });
});
