// Display meshes made in code for the viewport's tests: a box whose faces
// and edges carry known ids, and an engine on a renderer that draws nothing
// and reads back grey pixels.
import type * as THREE from "three";
import { boxMesh } from "../check/mesh_builders";
import type { KdmMesh } from "../mesh/kdm";
import { ViewerEngine, type CaptureRenderer } from "./viewer_engine";

type V3 = [number, number, number];

/** A box with face ids 1 … 6 (−x, +x, −y, +y, −z, +z) and its twelve edges, ids 101 … 112. */
export function boxWithEdges(min: V3, max: V3): KdmMesh {
  const mesh = boxMesh(min, max);
  const corner = (i: number): V3 => [i & 1 ? max[0] : min[0], i & 2 ? max[1] : min[1], i & 4 ? max[2] : min[2]];
  const pairs: Array<[number, number]> = [];
  for (let a = 0; a < 8; a++) for (const bit of [1, 2, 4]) if (!(a & bit)) pairs.push([a, a | bit]);
  const points: number[] = [];
  const ranges: number[] = [];
  pairs.forEach(([a, b], i) => {
    ranges.push(2 * i, 2);
    points.push(...corner(a), ...corner(b));
  });
  return {
    ...mesh,
    edgeCount: pairs.length,
    edgePointCount: points.length / 3,
    edgePoints: Float32Array.from(points),
    edgeRanges: Uint32Array.from(ranges),
    edgeIds: Uint32Array.from(pairs.map((_, i) => 101 + i)),
  };
}

/** A renderer that draws nothing and reads back grey pixels, and canvases that report their size. */
export function captureEngine(maxTextureSize = 4096, onRender?: (scene: THREE.Object3D) => void) {
  const targets: Array<{ width: number; height: number }> = [];
  const renderer: CaptureRenderer & { clearColour: [string, number] } = {
    domElement: { style: {} },
    autoClear: true,
    clearColour: ["#000000", 1],
    setPixelRatio() {},
    setSize() {},
    clear() {},
    render(scene: THREE.Object3D) {
      onRender?.(scene);
    },
    dispose() {},
    capabilities: { maxTextureSize },
    setRenderTarget(t: THREE.WebGLRenderTarget | null) {
      if (t) targets.push({ width: t.width, height: t.height });
    },
    readRenderTargetPixels(_t, _x, _y, _w, _h, buffer) {
      buffer.fill(128);
    },
  };
  const canvas = (w: number, h: number) => ({
    width: w,
    height: h,
    getContext: () => ({ putImageData() {}, drawImage() {}, fillRect() {}, fillText() {}, beginPath() {}, moveTo() {}, lineTo() {}, stroke() {} }) as unknown as CanvasRenderingContext2D,
    toDataURL: () => `data:image/png;base64,${w}x${h}`,
    toBlob: (cb: (b: Blob | null) => void) => cb(null),
  });
  const e = new ViewerEngine({ clientWidth: 800, clientHeight: 600, style: { position: "" }, appendChild: () => undefined }, {}, {
    createRenderer: () => renderer,
    requestFrame: () => 0,
    cancelFrame: () => {},
    devicePixelRatio: () => 1,
    createCanvas: canvas,
    textureLoader: null,
  });
  e.loadBody("m/b", boxWithEdges([-10, -10, -10], [10, 10, 10]));
  return { e, targets };
}

