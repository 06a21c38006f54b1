// The line and point layers drawn over the bodies (measurement annotation,
// thread and sketch lines, curvature combs, analysis markers), the axis
// triad, and the reference-image layer. Each layer replaces its geometry
// wholesale and disposes the old one, so updates do not grow memory.
import * as THREE from "three";
import { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import { kReferenceTriangles, kReferenceUVs, placeholderText, referenceCorners, referenceLook, type ReferenceItem } from "./overlay_math";
import type { Box, Vec3 } from "./scene_math";

export type LineLayerName = "measure" | "thread" | "sketch" | "sketch-selected" | "sketch-construction" | "comb-teeth" | "comb-envelope";

interface ThinLook {
  colour: string;
  opacity: number;
  depthTest: boolean;
  renderOrder: number;
  clipped: boolean;
}

const kThin: Record<Exclude<LineLayerName, "measure">, ThinLook> = {
  thread: { colour: "#7d8796", opacity: 0.85, depthTest: true, renderOrder: 2, clipped: true },
  sketch: { colour: "#3b8bff", opacity: 0.95, depthTest: false, renderOrder: 3, clipped: false },
  "sketch-selected": { colour: "#ffa31a", opacity: 1, depthTest: false, renderOrder: 4, clipped: false },
  "sketch-construction": { colour: "#8a93a3", opacity: 0.7, depthTest: false, renderOrder: 3, clipped: false },
  "comb-teeth": { colour: "#2a9df4", opacity: 0.75, depthTest: false, renderOrder: 6, clipped: false },
  "comb-envelope": { colour: "#f08a24", opacity: 0.95, depthTest: false, renderOrder: 7, clipped: false },
};

const kMeasureColour = "#e8590c";

const noRaycast = () => undefined;

/** Polylines as their points, each once, and the order that draws them, with `0xffff` between polylines. */
export interface LineStrips {
  points: Float32Array;
  order: Uint16Array;
}

/**
 * Values per instance of a circle or arc: its centre, the two radius vectors
 * of its plane, its start angle and sweep, and one unused. Step `i` of `steps`
 * lies at centre + cos(a) u + sin(a) v, where a = start + sweep i / steps.
 */
export const kRoundStride = 12;

/** Circles and arcs of one step count, `kRoundStride` values each. */
export interface RoundInstances {
  steps: number;
  instances: Float32Array;
}

/** Strips already handed to the GPU: its buffers of points and order, and how many of each. */
export interface UploadedStrips {
  uploaded: { points: WebGLBuffer; order: WebGLBuffer };
  sphere: THREE.Sphere;
  pointCount: number;
  orderCount: number;
  segments: number;
}

export type StripBlock = LineStrips | UploadedStrips;

/** The GPU context the sketch layers upload into as their blocks are gathered, and a hook run after each upload. */
export interface UploadContext {
  context(): WebGL2RenderingContext | null;
  restored(): void;
}

const isUploaded = (b: StripBlock): b is UploadedStrips => "uploaded" in b;

/**
 * The sphere around values of `stride` with points at `offset` (and, for rounds, radius vectors after them): the
 * renderer asks a layer's geometry for one to order what it draws, after its values are let go.
 */
function sphereAround(values: Float32Array, stride: number, reach: boolean): THREE.Sphere {
  // Bounds kept as plain numbers: this runs over every round of an imported drawing.
  let lx = Infinity, ly = Infinity, lz = Infinity;
  let hx = -Infinity, hy = -Infinity, hz = -Infinity;
  for (let i = 0; i + 2 < values.length; i += stride) {
    const r = reach ? Math.hypot(values[i + 3]!, values[i + 4]!, values[i + 5]!) + Math.hypot(values[i + 6]!, values[i + 7]!, values[i + 8]!) : 0;
    const x = values[i]!, y = values[i + 1]!, z = values[i + 2]!;
    lx = Math.min(lx, x - r);
    hx = Math.max(hx, x + r);
    ly = Math.min(ly, y - r);
    hy = Math.max(hy, y + r);
    lz = Math.min(lz, z - r);
    hz = Math.max(hz, z + r);
  }
  const box = new THREE.Box3(new THREE.Vector3(lx, ly, lz), new THREE.Vector3(hx, hy, hz));
  return box.isEmpty() ? new THREE.Sphere() : box.getBoundingSphere(new THREE.Sphere());
}

/** The order value between two polylines of a strip. */
export const kStripRestart = 0xffff;

/** The segments a strip's order draws: one fewer than its points, less two at each restart. */
function stripSegments(order: Uint16Array): number {
  let restarts = 0;
  for (let i = 0; i < order.length; i++) if (order[i] === kStripRestart) restarts++;
  return order.length - 1 - 2 * restarts;
}

/** A sketch layer as it is gathered: polylines in strips, circles and arcs as instances of a shared outline. */
export interface SketchLineRuns {
  strips: readonly StripBlock[];
  rounds: readonly RoundInstances[];
}

/** Sketch line coordinates: one flat array, runs of single-precision coordinates, or strips and rounds. */
export type SketchLineCoordinates = ArrayLike<number> | readonly Float32Array[] | SketchLineRuns;

const isChunks = (a: SketchLineCoordinates | null): a is readonly Float32Array[] => Array.isArray(a) && a.length > 0 && a[0] instanceof Float32Array;
const isRuns = (a: SketchLineCoordinates | null): a is SketchLineRuns => !!a && !Array.isArray(a) && "strips" in a && "rounds" in a;
const runsEmpty = (a: SketchLineRuns) => a.strips.length === 0 && a.rounds.length === 0;

// A round's step, from its outline's (i, steps) pair and its instance's
// values, in place of the vertex's position.
const kRoundAttributes = `attribute vec3 roundCentre;
attribute vec3 roundU;
attribute vec3 roundV;
attribute vec2 roundTurn;
void main() {`;
const kRoundStep = `float roundAngle = roundTurn.x + roundTurn.y * position.x / position.y;
vec3 transformed = roundCentre + cos(roundAngle) * roundU + sin(roundAngle) * roundV;`;

function roundMaterial(base: THREE.LineBasicMaterial): THREE.LineBasicMaterial {
  const m = base.clone();
  m.onBeforeCompile = (shader) => {
    shader.vertexShader = shader.vertexShader.replace("void main() {", kRoundAttributes).replace("#include <begin_vertex>", kRoundStep);
  };
  m.customProgramCacheKey = () => "sketch-round";
  return m;
}

/** The outline every round of `steps` steps shares: segment ends as (i, steps, 0). */
function roundOutline(steps: number): THREE.BufferAttribute {
  const ends = new Float32Array(6 * steps);
  for (let i = 0; i < steps; i++) {
    ends[6 * i] = i;
    ends[6 * i + 1] = steps;
    ends[6 * i + 3] = i + 1;
    ends[6 * i + 4] = steps;
  }
  return new THREE.BufferAttribute(ends, 3);
}

// After the upload the GPU's buffer is the only copy the layer needs.
function letGoOfArray(this: THREE.BufferAttribute): void {
  (this as unknown as { array: ArrayLike<number> | null }).array = null;
}

/**
 * The same for values the layer owns alone, whose memory is given back at
 * once rather than whenever the collector next runs: the blocks of a large
 * sketch are uploaded in one frame, and each would otherwise still be held
 * beside the GPU's copy when the last is uploaded.
 */
function releaseValues(this: { array: ArrayBufferView | null }): void {
  const values = this.array;
  this.array = null;
  const buffer = values?.buffer as (ArrayBuffer & { transfer?: (length: number) => ArrayBuffer }) | undefined;
  if (buffer && typeof buffer.transfer === "function" && values!.byteOffset === 0 && values!.byteLength === buffer.byteLength) buffer.transfer(0);
}

const sameNumbers = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => Object.is(x, b[i]));

/** Whether two reference items would be drawn alike: every field equal. */
function sameReference(a: ReferenceItem, b: ReferenceItem): boolean {
  const f = a.frame;
  const g = b.frame;
  return (
    a.key === b.key &&
    a.url === b.url &&
    a.opacity === b.opacity &&
    a.visible === b.visible &&
    a.mode === b.mode &&
    a.active === b.active &&
    a.label === b.label &&
    sameNumbers(f.origin, g.origin) &&
    sameNumbers(f.u, g.u) &&
    sameNumbers(f.v, g.v) &&
    sameNumbers(f.normal, g.normal) &&
    sameNumbers(a.placement.origin, b.placement.origin) &&
    a.placement.width === b.placement.width &&
    a.placement.rotation === b.placement.rotation
  );
}

/** Segment end points given as a flat array; fewer than six numbers (one segment) mean none. */
const enoughSegments = (a: ArrayLike<number> | null | undefined): a is ArrayLike<number> => !!a && a.length >= 6;

export interface TextureLoaderLike {
  load(url: string, onLoad: (texture: THREE.Texture) => void, onError: () => void): void;
}

export interface CanvasLike {
  width: number;
  height: number;
  getContext(kind: "2d"): CanvasRenderingContext2D | null;
}

export class OverlayLayers {
  readonly group = new THREE.Group();
  private readonly lines = new Map<string, THREE.Object3D>();
  private clipping: THREE.Plane[] = [];
  private resolution = new THREE.Vector2(1, 1);
  private readonly references = new Map<string, { item: ReferenceItem; index: number; mesh: THREE.Mesh; outline: THREE.LineLoop; url: string | null; failed: boolean }>();
  private readonly textures = new Map<string, { texture: THREE.Texture | null; users: number; aspect: number; failed: boolean }>();
  private referencesHidden = false;

  constructor(
    private readonly onChange: () => void,
    private readonly emit: (name: string, payload: unknown) => void,
    private readonly textureLoader: TextureLoaderLike | null = null,
    private readonly makeCanvas: ((w: number, h: number) => CanvasLike | null) | null = null,
    private readonly upload: UploadContext | null = null,
  ) {
    this.group.name = "overlays";
  }

  setResolution(w: number, h: number): void {
    this.resolution.set(w, h);
    for (const o of this.lines.values()) {
      const m = (o as THREE.Mesh).material as LineMaterial;
      if (m instanceof LineMaterial) m.resolution.set(w, h);
    }
  }

  /** The section plane clipping the layers that follow it (thread lines). */
  setClipping(planes: THREE.Plane[]): void {
    this.clipping = planes;
    const thread = this.lines.get("thread");
    if (thread) ((thread as THREE.LineSegments).material as THREE.Material).clippingPlanes = planes;
  }

  private replace(name: string, object: THREE.Object3D | null): void {
    const old = this.lines.get(name);
    // An empty layer emptied again changes nothing: no frame is asked for.
    if (!old && !object) return;
    if (old) {
      this.group.remove(old);
      const gl = this.upload?.context() ?? null;
      old.traverse((o) => {
        const g = (o as THREE.Mesh).geometry as THREE.BufferGeometry | undefined;
        const uploaded = g?.userData.uploaded as UploadedStrips["uploaded"] | undefined;
        g?.dispose();
        // Deleting a buffer twice is harmless: the renderer has deleted these already if it drew them.
        if (uploaded && gl) for (const b of [uploaded.points, uploaded.order]) gl.deleteBuffer(b);
        const m = (o as THREE.Mesh).material as THREE.Material | THREE.Material[] | undefined;
        for (const x of Array.isArray(m) ? m : m ? [m] : []) x.dispose();
      });
      this.lines.delete(name);
    }
    if (object) {
      object.raycast = noRaycast;
      object.frustumCulled = false;
      object.traverse((o) => {
        o.raycast = noRaycast;
        o.frustumCulled = false;
      });
      object.name = name;
      this.lines.set(name, object);
      this.group.add(object);
    }
    if (!this.disposed) this.onChange();
  }

  /**
   * A layer of many segments given in runs (an imported drawing's sketch): one line object for each run, the
   * runs taken as they are. Each run's coordinates are let go once the GPU has them, which keeps its own copy;
   * the layer is only ever replaced whole, never updated or read back.
   */
  private chunkedLines(name: Exclude<LineLayerName, "measure">, chunks: readonly Float32Array[]): void {
    const runs = chunks.filter((c) => c.length >= 6);
    if (runs.length === 0) {
      this.replace(name, null);
      return;
    }
    const look = kThin[name];
    const m = new THREE.LineBasicMaterial({ color: look.colour, transparent: true, opacity: look.opacity, depthTest: look.depthTest, clippingPlanes: look.clipped ? this.clipping : [] });
    const holder = new THREE.Group();
    for (const run of runs) {
      const g = new THREE.BufferGeometry();
      const whole = run.length - (run.length % 6);
      const position = new THREE.BufferAttribute(whole === run.length ? run : run.slice(0, whole), 3);
      position.onUpload(letGoOfArray);
      g.setAttribute("position", position);
      g.boundingSphere = sphereAround(position.array as Float32Array, 3, false);
      const lines = new THREE.LineSegments(g, m);
      lines.renderOrder = look.renderOrder;
      holder.add(lines);
    }
    holder.renderOrder = look.renderOrder;
    this.replace(name, holder);
  }

  /**
   * Hands a block of polylines to the GPU at once, when there is one, so that a large sketch's blocks are not all
   * held here beside the GPU's copy: each is let go as the next is gathered. Without a GPU the block stays as it
   * is, to be drawn as any other.
   */
  prepareStrips(block: LineStrips): StripBlock {
    const gl = this.upload?.context() ?? null;
    if (!gl || gl.isContextLost() || block.order.length < 2) return block;
    const points = gl.createBuffer();
    const order = gl.createBuffer();
    // Unbound from any vertex array first: the order's binding would otherwise replace that of the array bound.
    gl.bindVertexArray(null);
    gl.bindBuffer(gl.ARRAY_BUFFER, points);
    gl.bufferData(gl.ARRAY_BUFFER, block.points, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, order);
    gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, block.order, gl.STATIC_DRAW);
    gl.bindBuffer(gl.ARRAY_BUFFER, null);
    gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, null);
    this.upload!.restored();
    const prepared = { uploaded: { points, order }, sphere: sphereAround(block.points, 3, false), pointCount: block.points.length / 3, orderCount: block.order.length, segments: stripSegments(block.order) };
    releaseValues.call({ array: block.points });
    releaseValues.call({ array: block.order });
    return prepared;
  }

  /**
   * A sketch layer as gathered: one line strip object for each block of polylines, and one instanced object for
   * each block of circles and arcs of a step count, its outline shared. Each block's values are let go once the
   * GPU has them, as for runs.
   */
  private sketchRuns(name: Exclude<LineLayerName, "measure">, runs: SketchLineRuns): void {
    const strips = runs.strips.filter((s) => (isUploaded(s) ? s.orderCount >= 2 : s.order.length >= 2));
    const rounds = runs.rounds.filter((r) => r.steps >= 1 && r.instances.length >= kRoundStride);
    if (strips.length === 0 && rounds.length === 0) {
      this.replace(name, null);
      return;
    }
    const look = kThin[name];
    const m = new THREE.LineBasicMaterial({ color: look.colour, transparent: true, opacity: look.opacity, depthTest: look.depthTest, clippingPlanes: look.clipped ? this.clipping : [] });
    const holder = new THREE.Group();
    const add = (o: THREE.Line) => {
      o.renderOrder = look.renderOrder;
      holder.add(o);
    };
    const gl = this.upload?.context() ?? null;
    for (const strip of strips) {
      const g = new THREE.BufferGeometry();
      if (isUploaded(strip)) {
        // The renderer deletes these buffers with the geometry once it has drawn it; `replace` does if it never did.
        g.setAttribute("position", new THREE.GLBufferAttribute(strip.uploaded.points, gl?.FLOAT ?? 0x1406, 3, 4, strip.pointCount) as unknown as THREE.BufferAttribute);
        g.setIndex(new THREE.GLBufferAttribute(strip.uploaded.order, gl?.UNSIGNED_SHORT ?? 0x1403, 1, 2, strip.orderCount) as unknown as THREE.BufferAttribute);
        g.userData.segments = strip.segments;
        g.userData.uploaded = strip.uploaded;
        g.boundingSphere = strip.sphere;
        add(new THREE.Line(g, m));
        continue;
      }
      const position = new THREE.BufferAttribute(strip.points, 3);
      const order = new THREE.BufferAttribute(strip.order, 1);
      position.onUpload(releaseValues as () => void);
      order.onUpload(releaseValues as () => void);
      g.setAttribute("position", position);
      g.setIndex(order);
      // Counted now: the order is let go once uploaded.
      g.userData.segments = stripSegments(strip.order);
      g.boundingSphere = sphereAround(strip.points, 3, false);
      add(new THREE.Line(g, m));
    }
    const rm = rounds.length ? roundMaterial(m) : null;
    for (const round of rounds) {
      const g = new THREE.InstancedBufferGeometry();
      const count = Math.floor(round.instances.length / kRoundStride);
      const values = new THREE.InstancedInterleavedBuffer(round.instances.length === count * kRoundStride ? round.instances : round.instances.slice(0, count * kRoundStride), kRoundStride, 1);
      values.onUpload(releaseValues as () => void);
      g.setAttribute("position", roundOutline(round.steps));
      g.setAttribute("roundCentre", new THREE.InterleavedBufferAttribute(values, 3, 0));
      g.setAttribute("roundU", new THREE.InterleavedBufferAttribute(values, 3, 3));
      g.setAttribute("roundV", new THREE.InterleavedBufferAttribute(values, 3, 6));
      g.setAttribute("roundTurn", new THREE.InterleavedBufferAttribute(values, 2, 9));
      g.instanceCount = count;
      g.userData.segments = count * round.steps;
      g.boundingSphere = sphereAround(values.array as Float32Array, kRoundStride, true);
      add(new THREE.LineSegments(g, rm!));
    }
    holder.renderOrder = look.renderOrder;
    this.replace(name, holder);
  }

  private thinLines(name: Exclude<LineLayerName, "measure">, positions: SketchLineCoordinates | null): void {
    if (isRuns(positions)) {
      this.sketchRuns(name, positions);
      return;
    }
    if (isChunks(positions)) {
      this.chunkedLines(name, positions);
      return;
    }
    if (!enoughSegments(positions)) {
      this.replace(name, null);
      return;
    }
    const look = kThin[name];
    const g = new THREE.BufferGeometry();
    // Straight into the single-precision form the GPU takes: an imported
    // drawing's sketch holds millions of coordinates, and each plain-array
    // copy of them costs eight bytes apiece.
    const whole = positions.length - (positions.length % 6);
    let coordinates: Float32Array;
    if (positions instanceof Float32Array && positions.length === whole) {
      coordinates = positions;  // already in that form: taken, not copied again
    } else {
      coordinates = new Float32Array(whole);
      for (let i = 0; i < whole; i++) coordinates[i] = positions[i]!;
    }
    g.setAttribute("position", new THREE.BufferAttribute(coordinates, 3));
    const m = new THREE.LineBasicMaterial({ color: look.colour, transparent: true, opacity: look.opacity, depthTest: look.depthTest, clippingPlanes: look.clipped ? this.clipping : [] });
    const lines = new THREE.LineSegments(g, m);
    lines.renderOrder = look.renderOrder;
    this.replace(name, lines);
  }

  setThreadLines(positions: ArrayLike<number> | null): void {
    this.thinLines("thread", positions);
  }

  /** Flat coordinates, or runs of them (each a whole number of segments) as the sketch lines are gathered. */
  setSketchLines(normal: SketchLineCoordinates | null, selected: SketchLineCoordinates | null, construction: SketchLineCoordinates | null): void {
    const any = [normal, selected, construction].some((a) => a && (isRuns(a) ? !runsEmpty(a) : a.length > 0));
    if (!any && !this.lines.has("sketch") && !this.lines.has("sketch-selected") && !this.lines.has("sketch-construction")) return;
    this.thinLines("sketch", normal);
    this.thinLines("sketch-selected", selected);
    this.thinLines("sketch-construction", construction);
  }

  setCombLines(teeth: ArrayLike<number> | null, envelope: ArrayLike<number> | null): void {
    this.thinLines("comb-teeth", teeth);
    this.thinLines("comb-envelope", envelope);
  }

  setAnalysisMarkers(positions: ArrayLike<number> | null, colours: ArrayLike<number> | null): void {
    if (!positions || !colours || positions.length < 3 || colours.length < positions.length) {
      this.replace("markers", null);
      return;
    }
    const n = Math.floor(positions.length / 3);
    const g = new THREE.BufferGeometry();
    g.setAttribute("position", new THREE.Float32BufferAttribute(Array.from(positions).slice(0, 3 * n), 3));
    g.setAttribute("color", new THREE.Float32BufferAttribute(Array.from(colours).slice(0, 3 * n), 3));
    const points = new THREE.Points(g, new THREE.PointsMaterial({ size: 10, sizeAttenuation: false, vertexColors: true, depthTest: false }));
    points.renderOrder = 8;
    this.replace("markers", points);
  }

  setMeasureAnnotation(annotation: { segments: Vec3[]; points: Vec3[] } | null): void {
    if (!annotation) {
      this.replace("measure", null);
      return;
    }
    const holder = new THREE.Group();
    const segs = annotation.segments.filter((p) => p.every(Number.isFinite));
    if (segs.length >= 2) {
      const g = new LineSegmentsGeometry();
      g.setPositions(segs.slice(0, segs.length - (segs.length % 2)).flat());
      const m = new LineMaterial({ color: kMeasureColour, linewidth: 2.2, depthTest: false });
      m.resolution.copy(this.resolution);
      holder.add(new LineSegments2(g, m));
    }
    const pts = annotation.points.filter((p) => p.every(Number.isFinite));
    if (pts.length > 0) {
      const g = new THREE.BufferGeometry();
      g.setAttribute("position", new THREE.Float32BufferAttribute(pts.flat(), 3));
      holder.add(new THREE.Points(g, new THREE.PointsMaterial({ color: kMeasureColour, size: 7, sizeAttenuation: false, depthTest: false })));
    }
    holder.renderOrder = 9;
    for (const c of holder.children) c.renderOrder = 9;
    this.replace("measure", holder.children.length ? holder : null);
  }

  /** Which layers are showing and how many numbers each holds, for inspection. */
  layerSizes(): Record<string, number> {
    const out: Record<string, number> = {};
    for (const [name, o] of this.lines) {
      let n = 0;
      o.traverse((x) => {
        const g = (x as THREE.Mesh).geometry as THREE.BufferGeometry | undefined;
        const wide = g?.getAttribute("instanceStart");
        if (wide) n += wide.count * 6;
        else if (typeof g?.userData.segments === "number") n += 6 * (g.userData.segments as number);
        else if (g?.getAttribute("position")) n += g.getAttribute("position").count * 3;
      });
      out[name] = n;
    }
    return out;
  }

  /** Hides the layers that a capture leaves out. */
  setLayerVisible(name: string, visible: boolean): boolean {
    const o = this.lines.get(name);
    if (!o) return false;
    const before = o.visible;
    o.visible = visible;
    return before;
  }

  // ---- reference images

  /**
   * Shows these images, in this order. A list that changes nothing (a part's every revision sends one) asks for no
   * frame: the view would otherwise draw the old bodies again while the new revision's meshes are on their way.
   */
  setReferenceImages(list: readonly ReferenceItem[]): void {
    const keys = new Set(list.map((i) => i.key));
    let changed = false;
    for (const [key, entry] of this.references) {
      if (keys.has(key)) continue;
      changed = true;
      this.releaseTexture(entry.url);
      this.group.remove(entry.mesh, entry.outline);
      entry.mesh.geometry.dispose();
      (entry.mesh.material as THREE.Material).dispose();
      entry.outline.geometry.dispose();
      (entry.outline.material as THREE.Material).dispose();
      this.references.delete(key);
    }
    list.forEach((item, index) => {
      let entry = this.references.get(item.key);
      if (entry && entry.index === index && sameReference(entry.item, item)) return;
      changed = true;
      if (!entry) {
        const mesh = new THREE.Mesh(new THREE.BufferGeometry(), new THREE.MeshBasicMaterial({ side: THREE.DoubleSide, depthWrite: false, toneMapped: false }));
        mesh.raycast = noRaycast;
        const outline = new THREE.LineLoop(new THREE.BufferGeometry(), new THREE.LineBasicMaterial({ color: "#2f7bf5", depthTest: false }));
        outline.renderOrder = 10;
        outline.raycast = noRaycast;
        entry = { item, index, mesh, outline, url: null, failed: false };
        this.references.set(item.key, entry);
        this.group.add(mesh, outline);
      }
      entry.item = item;
      entry.index = index;
      if (entry.url !== item.url) {
        this.releaseTexture(entry.url);
        entry.url = item.url;
        this.useTexture(item.url);
      }
      this.applyReference(entry);
    });
    if (changed && !this.disposed) this.onChange();
  }

  private useTexture(url: string | null): void {
    if (!url) return;
    const known = this.textures.get(url);
    if (known) {
      known.users++;
      return;
    }
    const slot = { texture: null as THREE.Texture | null, users: 1, aspect: 0.75, failed: false };
    this.textures.set(url, slot);
    this.textureLoader?.load(
      url,
      (texture) => {
        if (this.textures.get(url) !== slot) {
          texture.dispose();
          return;
        }
        slot.texture = texture;
        const img = texture.image as { width?: number; height?: number } | undefined;
        if (img?.width && img.height) slot.aspect = img.height / img.width;
        this.reloaded(url);
      },
      () => {
        if (this.textures.get(url) !== slot) return;
        slot.failed = true;
        this.reloaded(url);
      },
    );
  }

  private reloaded(url: string): void {
    for (const entry of this.references.values()) {
      if (entry.url !== url) continue;
      this.applyReference(entry);
      this.emit("referenceload", entry.item.key);
    }
    this.onChange();
  }

  private releaseTexture(url: string | null): void {
    if (!url) return;
    const slot = this.textures.get(url);
    if (!slot) return;
    slot.users--;
    if (slot.users <= 0) {
      slot.texture?.dispose();
      this.textures.delete(url);
    }
  }

  referenceAspect(key: string): number {
    const entry = this.references.get(key);
    return entry ? this.imageAspect(entry.url ?? "") : 0.75;
  }

  imageAspect(url: string): number {
    return this.textures.get(url)?.aspect ?? 0.75;
  }

  private placeholder(text: string): THREE.Texture | null {
    const canvas = this.makeCanvas?.(256, 192);
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return null;
    for (let y = 0; y < 192; y += 32)
      for (let x = 0; x < 256; x += 32) {
        ctx.fillStyle = ((x + y) / 32) % 2 === 0 ? "#d7dde5" : "#eef1f5";
        ctx.fillRect(x, y, 32, 32);
      }
    ctx.fillStyle = "#4a5462";
    ctx.font = "600 18px system-ui, sans-serif";
    ctx.textAlign = "center";
    ctx.textBaseline = "middle";
    ctx.fillText(text, 128, 100);
    return new THREE.CanvasTexture(canvas as unknown as HTMLCanvasElement);
  }

  private applyReference(entry: { item: ReferenceItem; index: number; mesh: THREE.Mesh; outline: THREE.LineLoop; url: string | null; failed: boolean }): void {
    const { item } = entry;
    const slot = item.url ? this.textures.get(item.url) : undefined;
    const look = referenceLook(item.mode, entry.index, item.opacity);
    const m = entry.mesh.material as THREE.MeshBasicMaterial;
    const wanted = slot?.texture ?? null;
    if (m.map && m.map !== wanted && m.userData.placeholder) m.map.dispose();
    if (wanted) {
      m.map = wanted;
      m.userData.placeholder = false;
    } else if (!item.url || slot?.failed) {
      m.map = this.placeholder(placeholderText(item, !!slot?.failed));
      m.userData.placeholder = true;
    }
    m.opacity = look.opacity;
    m.depthTest = look.depthTest;
    m.transparent = look.transparent;
    if (look.transparent) m.blending = THREE.NormalBlending;
    else {
      // Drawn with the opaque objects but still blended, so the model drawn after covers it.
      m.blending = THREE.CustomBlending;
      m.blendSrc = THREE.SrcAlphaFactor;
      m.blendDst = THREE.OneMinusSrcAlphaFactor;
    }
    m.needsUpdate = true;
    entry.mesh.renderOrder = look.renderOrder;
    const corners = referenceCorners(item.frame, item.placement, slot?.aspect ?? 0.75);
    const g = new THREE.BufferGeometry();
    g.setAttribute("position", new THREE.Float32BufferAttribute(corners.flat(), 3));
    g.setAttribute("uv", new THREE.Float32BufferAttribute([...kReferenceUVs], 2));
    g.setIndex([...kReferenceTriangles]);
    entry.mesh.geometry.dispose();
    entry.mesh.geometry = g;
    const og = new THREE.BufferGeometry();
    og.setAttribute("position", new THREE.Float32BufferAttribute(corners.flat(), 3));
    entry.outline.geometry.dispose();
    entry.outline.geometry = og;
    entry.mesh.visible = item.visible && !this.referencesHidden;
    entry.outline.visible = item.visible && item.active && !this.referencesHidden;
  }

  /** Capture can leave the whole layer out; answers what it was. */
  setReferencesHidden(hidden: boolean): boolean {
    const before = this.referencesHidden;
    this.referencesHidden = hidden;
    for (const entry of this.references.values()) {
      entry.mesh.visible = entry.item.visible && !hidden;
      entry.outline.visible = entry.item.visible && entry.item.active && !hidden;
    }
    return before;
  }

  /** The box of the corners of visible images, or null. */
  referenceBounds(): Box | null {
    const min: Vec3 = [Infinity, Infinity, Infinity];
    const max: Vec3 = [-Infinity, -Infinity, -Infinity];
    let any = false;
    for (const entry of this.references.values()) {
      if (!entry.item.visible) continue;
      for (const c of referenceCorners(entry.item.frame, entry.item.placement, this.imageAspect(entry.url ?? ""))) {
        any = true;
        for (let k = 0; k < 3; k++) {
          min[k] = Math.min(min[k]!, c[k]!);
          max[k] = Math.max(max[k]!, c[k]!);
        }
      }
    }
    return any ? { min, max } : null;
  }

  referenceState(key: string): { meshVisible: boolean; outlineVisible: boolean; renderOrder: number; depthTest: boolean; placeholder: boolean } | null {
    const e = this.references.get(key);
    if (!e) return null;
    const m = e.mesh.material as THREE.MeshBasicMaterial;
    return { meshVisible: e.mesh.visible, outlineVisible: e.outline.visible, renderOrder: e.mesh.renderOrder, depthTest: m.depthTest, placeholder: !!m.userData.placeholder };
  }

  textureUsers(url: string): number {
    return this.textures.get(url)?.users ?? 0;
  }

  private disposed = false;

  dispose(): void {
    this.disposed = true;
    for (const name of [...this.lines.keys()]) this.replace(name, null);
    this.setReferenceImages([]);
  }
}

// ---- axis triad

const kAxisColours = ["#e0413a", "#3fae49", "#3a6fe0"] as const;

/** The small scene of the axis triad with its own orthographic camera. */
export function buildAxisTriad(makeCanvas: ((w: number, h: number) => CanvasLike | null) | null): { scene: THREE.Scene; camera: THREE.OrthographicCamera; dispose(): void } {
  const scene = new THREE.Scene();
  const camera = new THREE.OrthographicCamera(-1.7, 1.7, 1.7, -1.7, 0.1, 10);
  const disposables: Array<{ dispose(): void }> = [];
  const unlit = (colour: string) => {
    const m = new THREE.MeshBasicMaterial({ color: colour });
    disposables.push(m);
    return m;
  };
  const sphere = new THREE.SphereGeometry(0.07, 16, 12);
  disposables.push(sphere);
  scene.add(new THREE.Mesh(sphere, unlit("#8a929c")));
  const axes: Vec3[] = [
    [1, 0, 0],
    [0, 1, 0],
    [0, 0, 1],
  ];
  axes.forEach((axis, i) => {
    const colour = kAxisColours[i]!;
    const turn = new THREE.Quaternion().setFromUnitVectors(new THREE.Vector3(0, 1, 0), new THREE.Vector3(...axis));
    const shaftG = new THREE.CylinderGeometry(0.035, 0.035, 0.8, 12);
    shaftG.translate(0, 0.4, 0);
    const coneG = new THREE.ConeGeometry(0.1, 0.28, 16);
    coneG.translate(0, 0.94, 0);
    disposables.push(shaftG, coneG);
    for (const g of [shaftG, coneG]) {
      const mesh = new THREE.Mesh(g, unlit(colour));
      mesh.quaternion.copy(turn);
      scene.add(mesh);
    }
    const canvas = makeCanvas?.(64, 64);
    const ctx = canvas?.getContext("2d");
    if (canvas && ctx) {
      ctx.fillStyle = colour;
      ctx.font = "bold 39.68px system-ui, -apple-system, Segoe UI, sans-serif";
      ctx.textAlign = "center";
      ctx.textBaseline = "middle";
      ctx.fillText("XYZ"[i]!, 32, 34);
      const texture = new THREE.CanvasTexture(canvas as unknown as HTMLCanvasElement);
      const material = new THREE.SpriteMaterial({ map: texture, depthTest: false });
      disposables.push(texture, material);
      const label = new THREE.Sprite(material);
      label.position.set(...(axis.map((v) => v * 1.32) as Vec3));
      label.scale.setScalar(0.42);
      scene.add(label);
    }
  });
  return { scene, camera, dispose: () => disposables.forEach((d) => d.dispose()) };
}
