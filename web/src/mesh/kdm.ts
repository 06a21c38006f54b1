// Reader of KDM mesh buffers, the little-endian triangle-and-edge form in
// which the core sends every body's display mesh.
//
// Header: eight u32 words, magic "KDM1" (0x314D444B), version, V (vertices),
// I (index entries), F (faces), E (edges), P (edge points), flags (bit 0:
// kKdmClosedOutward, below). Then, end to end with no padding: positions 3V
// f32, normals 3V f32, indices I u32, faceRanges 2F u32 (start, count in
// index positions), faceIds F u32, edgePoints 3P f32, edgeRanges 2E u32
// (first point, point count), edgeIds E u32. The arrays are views into the
// input, never copies, except that a view at an offset that is not a
// multiple of 4 is first realigned.

export const kKdmMagic = 0x314d444b;
export const kKdmHeaderBytes = 32;
/**
 * Header flag: the triangles bound closed solids and each faces out of the material, so from outside the faces turned
 * away are never the ones seen. The program sets it only for bodies whose shells it checked.
 */
export const kKdmClosedOutward = 1;

export interface KdmMesh {
  version: number;
  flags: number;
  vertexCount: number;
  indexCount: number;
  triangleCount: number;
  faceCount: number;
  edgeCount: number;
  edgePointCount: number;
  positions: Float32Array;
  normals: Float32Array;
  indices: Uint32Array;
  faceRanges: Uint32Array;
  faceIds: Uint32Array;
  edgePoints: Float32Array;
  edgeRanges: Uint32Array;
  edgeIds: Uint32Array;
}

export type KdmErrorCode =
  | "unsupported-host"
  | "too-short"
  | "bad-magic"
  | "bad-version"
  | "bad-count"
  | "bad-size"
  | "bad-range"
  | "bad-index";

export class KdmError extends Error {
  readonly code: KdmErrorCode;
  constructor(code: KdmErrorCode, text: string) {
    super(`KDM: ${text}`);
    this.name = "KdmError";
    this.code = code;
  }
}

const littleEndianHost = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;

function alignedBytes(input: unknown): { buffer: ArrayBufferLike; offset: number; length: number } {
  if (input instanceof ArrayBuffer) return { buffer: input, offset: 0, length: input.byteLength };
  if (ArrayBuffer.isView(input)) {
    if (input.byteOffset % 4 === 0) {
      return { buffer: input.buffer, offset: input.byteOffset, length: input.byteLength };
    }
    const copy = new Uint8Array(input.byteLength);
    copy.set(new Uint8Array(input.buffer, input.byteOffset, input.byteLength));
    return { buffer: copy.buffer, offset: 0, length: copy.byteLength };
  }
  throw new KdmError("too-short", "input is not an ArrayBuffer or ArrayBufferView");
}

export interface ReadOptions {
  /** Also check that every index names a vertex (off by default). */
  checkIndices?: boolean;
}

export function readKdmMesh(input: ArrayBuffer | ArrayBufferView, options: ReadOptions = {}): KdmMesh {
  if (!littleEndianHost) throw new KdmError("unsupported-host", "big-endian hosts are not supported");
  const { buffer, offset, length } = alignedBytes(input);
  if (length < kKdmHeaderBytes) {
    throw new KdmError("too-short", `buffer is ${length} bytes, header needs ${kKdmHeaderBytes}`);
  }
  const header = new Uint32Array(buffer, offset, 8);
  const [magic, version, V, I, F, E, P, flags] = Array.from(header) as [
    number, number, number, number, number, number, number, number,
  ];
  if (magic !== kKdmMagic) {
    throw new KdmError(
      "bad-magic",
      `bad magic 0x${magic.toString(16).padStart(8, "0")} (expected 0x314d444b "KDM1")`,
    );
  }
  if (version === 0 || version > 1) {
    throw new KdmError("bad-version", `unsupported version ${version} (this reader supports 1)`);
  }
  if (I % 3 !== 0) throw new KdmError("bad-count", `indexCount ${I} is not a multiple of 3`);
  const expected = kKdmHeaderBytes + 4 * (6 * V + I + 3 * F + 3 * P + 3 * E);
  if (!Number.isSafeInteger(expected) || expected !== length) {
    throw new KdmError(
      "bad-size",
      `buffer is ${length} bytes but header (V=${V}, I=${I}, F=${F}, E=${E}, P=${P}) implies ${expected}`,
    );
  }

  let at = offset + kKdmHeaderBytes;
  const f32 = (n: number) => {
    const a = new Float32Array(buffer, at, n);
    at += 4 * n;
    return a;
  };
  const u32 = (n: number) => {
    const a = new Uint32Array(buffer, at, n);
    at += 4 * n;
    return a;
  };
  const mesh: KdmMesh = {
    version,
    flags,
    vertexCount: V,
    indexCount: I,
    triangleCount: I / 3,
    faceCount: F,
    edgeCount: E,
    edgePointCount: P,
    positions: f32(3 * V),
    normals: f32(3 * V),
    indices: u32(I),
    faceRanges: u32(2 * F),
    faceIds: u32(F),
    edgePoints: f32(3 * P),
    edgeRanges: u32(2 * E),
    edgeIds: u32(E),
  };

  for (let i = 0; i < F; i++) {
    const start = mesh.faceRanges[2 * i]!;
    const count = mesh.faceRanges[2 * i + 1]!;
    if (start % 3 !== 0 || count % 3 !== 0) {
      throw new KdmError("bad-range", `face ${i} range (${start}, ${count}) is not triangle-aligned`);
    }
    if (start + count > I) {
      throw new KdmError("bad-range", `face ${i} range (${start}, ${count}) exceeds indexCount ${I}`);
    }
  }
  for (let i = 0; i < E; i++) {
    const start = mesh.edgeRanges[2 * i]!;
    const count = mesh.edgeRanges[2 * i + 1]!;
    if (start + count > P) {
      throw new KdmError("bad-range", `edge ${i} range (${start}, ${count}) exceeds edgePointCount ${P}`);
    }
  }
  if (options.checkIndices) {
    for (let k = 0; k < I; k++) {
      const value = mesh.indices[k]!;
      if (value >= V) throw new KdmError("bad-index", `index[${k}] = ${value} >= vertexCount ${V}`);
    }
  }
  return mesh;
}
