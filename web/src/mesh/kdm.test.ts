import { describe, expect, it } from "vitest";
import { KdmError, readKdmMesh, type KdmMesh } from "./kdm";
import { fixtureArrays, fixtureBytes } from "./kdm_fixtures";

function withWords(base: ArrayBuffer, edits: Record<number, number>, extraBytes = 0): ArrayBuffer {
  const out = new Uint8Array(Math.max(0, base.byteLength + extraBytes));
  out.set(new Uint8Array(base).subarray(0, out.length));
  const words = new Uint32Array(out.buffer, 0, Math.floor(out.length / 4));
  for (const [at, value] of Object.entries(edits)) words[Number(at)] = value;
  return out.buffer;
}

const header = { magic: 0, version: 1, V: 2, I: 3, F: 4, E: 5, P: 6 };

describe("readKdmMesh on the encoder's buffers", () => {
  it.each(["empty", "tetrahedron", "tetrahedron_unsorted", "seams"])("%s decodes to what was encoded", (name) => {
    const mesh = readKdmMesh(fixtureBytes(name));
    const want = fixtureArrays(name);
    for (const key of ["positions", "normals", "indices", "faceRanges", "faceIds", "edgePoints", "edgeRanges", "edgeIds"] as const) {
      const decoded = mesh[key];
      const expected = decoded instanceof Float32Array ? Float32Array.from(want[key]!) : Uint32Array.from(want[key]!);
      expect(decoded, key).toEqual(expected);
    }
    expect(mesh.version).toBe(1);
    expect(mesh.vertexCount * 3).toBe(want.positions!.length);
    expect(mesh.triangleCount * 3).toBe(mesh.indexCount);
    expect(mesh.faceCount).toBe(want.faceIds!.length);
    expect(mesh.edgeCount).toBe(want.edgeIds!.length);
    expect(mesh.edgePointCount * 3).toBe(want.edgePoints!.length);
  });

  it("views the input's bytes instead of copying them", () => {
    const bytes = fixtureBytes("tetrahedron");
    const mesh = readKdmMesh(bytes);
    expect(mesh.positions.buffer).toBe(bytes);
    expect(mesh.edgeIds.buffer).toBe(bytes);
    const inPlace = readKdmMesh(new Uint8Array(bytes));
    expect(inPlace.indices.buffer).toBe(bytes);
  });

  it("realigns a view at an odd offset and decodes the same values", () => {
    const bytes = new Uint8Array(fixtureBytes("tetrahedron"));
    const shifted = new Uint8Array(bytes.length + 2);
    shifted.set(bytes, 2);
    const view = shifted.subarray(2);
    const a = readKdmMesh(view);
    const b = readKdmMesh(bytes);
    expect(Array.from(a.positions)).toEqual(Array.from(b.positions));
    expect(Array.from(a.edgeRanges)).toEqual(Array.from(b.edgeRanges));
    expect(a.positions.buffer).not.toBe(shifted.buffer);
  });
});

describe("readKdmMesh refusals", () => {
  const tetra = fixtureBytes("tetrahedron");
  // tetrahedron: V=4, I=12, F=4, E=7, P=16; faces start at word 8+24+12 = 44, edges at 8+24+12+8+4+48 = 104
  const faceRangeWord = 8 + 24 + 12;
  const edgeRangeWord = faceRangeWord + 8 + 4 + 48;
  const cases: Array<{ what: string; input: unknown; code: string; message: string; checkIndices?: boolean }> = [
    { what: "a text", input: "KDM1", code: "too-short", message: "KDM: input is not an ArrayBuffer or ArrayBufferView" },
    { what: "31 bytes", input: new ArrayBuffer(31), code: "too-short", message: "KDM: buffer is 31 bytes, header needs 32" },
    { what: "another magic", input: withWords(tetra, { [header.magic]: 0xdeadbeef }), code: "bad-magic", message: 'KDM: bad magic 0xdeadbeef (expected 0x314d444b "KDM1")' },
    { what: "a small magic keeps 8 digits", input: withWords(tetra, { [header.magic]: 0x1f }), code: "bad-magic", message: 'KDM: bad magic 0x0000001f (expected 0x314d444b "KDM1")' },
    { what: "version 2", input: withWords(tetra, { [header.version]: 2 }), code: "bad-version", message: "KDM: unsupported version 2 (this reader supports 1)" },
    { what: "version 0", input: withWords(tetra, { [header.version]: 0 }), code: "bad-version", message: "KDM: unsupported version 0 (this reader supports 1)" },
    { what: "an index count off by one", input: withWords(tetra, { [header.I]: 13 }), code: "bad-count", message: "KDM: indexCount 13 is not a multiple of 3" },
    { what: "4 bytes too many", input: withWords(tetra, {}, 4), code: "bad-size", message: "KDM: buffer is 504 bytes but header (V=4, I=12, F=4, E=7, P=16) implies 500" },
    { what: "4 bytes too few", input: withWords(tetra, {}, -4), code: "bad-size", message: "KDM: buffer is 496 bytes but header (V=4, I=12, F=4, E=7, P=16) implies 500" },
    { what: "the largest counts", input: withWords(new ArrayBuffer(32), { 0: 0x314d444b, 1: 1, [header.V]: 0xffffffff, [header.P]: 0xffffffff }), code: "bad-size", message: "KDM: buffer is 32 bytes but header (V=4294967295, I=0, F=0, E=0, P=4294967295) implies 154618822652" },
    { what: "a face range off the triangle grid", input: withWords(tetra, { [faceRangeWord]: 3, [faceRangeWord + 1]: 4 }), code: "bad-range", message: "KDM: face 0 range (3, 4) is not triangle-aligned" },
    { what: "a face range past the indices", input: withWords(tetra, { [faceRangeWord + 6]: 9, [faceRangeWord + 7]: 6 }), code: "bad-range", message: "KDM: face 3 range (9, 6) exceeds indexCount 12" },
    { what: "an edge range past the points", input: withWords(tetra, { [edgeRangeWord + 12]: 12, [edgeRangeWord + 13]: 5 }), code: "bad-range", message: "KDM: edge 6 range (12, 5) exceeds edgePointCount 16" },
    { what: "an index beyond the vertices, when asked", input: withWords(tetra, { [8 + 24 + 5]: 4 }), code: "bad-index", message: "KDM: index[5] = 4 >= vertexCount 4", checkIndices: true },
  ];
  it.each(cases)("$what", ({ input, code, message, checkIndices }) => {
    let thrown: unknown;
    try {
      readKdmMesh(input as ArrayBuffer, { checkIndices: checkIndices ?? false });
    } catch (e) {
      thrown = e;
    }
    expect(thrown).toBeInstanceOf(KdmError);
    expect(thrown).toMatchObject({ name: "KdmError", code, message });
  });

  it("reports the first failing face in index order", () => {
    const input = withWords(tetra, { [faceRangeWord + 2]: 1, [faceRangeWord + 4]: 2 });
    expect(() => readKdmMesh(input)).toThrow("KDM: face 1 range (1, 3) is not triangle-aligned");
  });

  it("leaves indices unchecked unless asked", () => {
    const mesh: KdmMesh = readKdmMesh(withWords(tetra, { [8 + 24 + 5]: 99 }));
    expect(mesh.indices[5]).toBe(99);
  });
});
