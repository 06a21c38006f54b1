// Small display meshes made in code, for the check's tests.
import type { KdmMesh } from "../mesh/kdm";

type V3 = [number, number, number];

function assemble(faces: Array<{ id: number; corners: V3[]; normals: V3[]; triangles: number[] }>): KdmMesh {
  const positions: number[] = [];
  const normals: number[] = [];
  const indices: number[] = [];
  const faceRanges: number[] = [];
  const faceIds: number[] = [];
  for (const f of faces) {
    const base = positions.length / 3;
    f.corners.forEach((c, i) => {
      positions.push(...c);
      normals.push(...f.normals[i]!);
    });
    faceRanges.push(indices.length, f.triangles.length);
    faceIds.push(f.id);
    indices.push(...f.triangles.map((t) => t + base));
  }
  return {
    version: 1, flags: 0,
    vertexCount: positions.length / 3, indexCount: indices.length, triangleCount: indices.length / 3,
    faceCount: faces.length, edgeCount: 0, edgePointCount: 0,
    positions: Float32Array.from(positions), normals: Float32Array.from(normals), indices: Uint32Array.from(indices),
    faceRanges: Uint32Array.from(faceRanges), faceIds: Uint32Array.from(faceIds),
    edgePoints: new Float32Array(0), edgeRanges: new Uint32Array(0), edgeIds: new Uint32Array(0),
  };
}

/** An axis-aligned box, one face per side with flat normals, face ids 1 … 6 (−x, +x, −y, +y, −z, +z). */
export function boxMesh(min: V3, max: V3, firstId = 1): KdmMesh {
  const faces = [0, 1, 2].flatMap((axis) =>
    [-1, 1].map((side, s) => {
      const at = side < 0 ? min[axis]! : max[axis]!;
      const [a, b] = [(axis + 1) % 3, (axis + 2) % 3];
      const corner = (ua: number, ub: number): V3 => {
        const p: V3 = [0, 0, 0];
        p[axis] = at;
        p[a] = ua ? max[a]! : min[a]!;
        p[b] = ub ? max[b]! : min[b]!;
        return p;
      };
      const corners = [corner(0, 0), corner(1, 0), corner(1, 1), corner(0, 1)];
      const n: V3 = [0, 0, 0];
      n[axis] = side;
      const triangles = side > 0 ? [0, 1, 2, 0, 2, 3] : [0, 2, 1, 0, 3, 2];
      return { id: firstId + axis * 2 + s, corners, normals: corners.map(() => n), triangles };
    }),
  );
  return assemble(faces);
}

/** The wall of a vertical hole of diameter d, z from 0 to depth, normals towards the axis. */
export function holeWallMesh(center: [number, number], d: number, depth: number, id = 50, segments = 24): KdmMesh {
  const corners: V3[] = [];
  const normals: V3[] = [];
  for (let i = 0; i < segments; i++) {
    const a = (2 * Math.PI * i) / segments;
    for (const z of [0, depth]) {
      corners.push([center[0] + (d / 2) * Math.cos(a), center[1] + (d / 2) * Math.sin(a), z]);
      normals.push([-Math.cos(a), -Math.sin(a), 0]);
    }
  }
  const triangles: number[] = [];
  for (let i = 0; i < segments; i++) {
    const j = (i + 1) % segments;
    triangles.push(2 * i, 2 * i + 1, 2 * j, 2 * j, 2 * i + 1, 2 * j + 1);
  }
  return assemble([{ id, corners, normals, triangles }]);
}
