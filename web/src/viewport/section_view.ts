// The section of the viewport: the clipping plane every clipped material
// shares, the hatched caps that close each cut body (stencil passes count
// the body's faces in front of the cap; the cap shows where the count says
// inside), and the drag handle that moves the plane. The engine decides
// when the section changes and redraws what depends on it.
import * as THREE from "three";
import { LineSegments2 } from "three/examples/jsm/lines/LineSegments2.js";
import { LineSegmentsGeometry } from "three/examples/jsm/lines/LineSegmentsGeometry.js";
import { LineMaterial } from "three/examples/jsm/lines/LineMaterial.js";
import type { BodyView, EngineServices } from "./engine_types";
import { dragOffset, facePlaneSection, footOnPlane, handleAxes, handleHit, handleSquare, removedSide, sectionForAxis, type Section } from "./overlay_math";
import { isValidBox, type Box, type Sphere, type Vec3 } from "./scene_math";

/** What the section needs of the engine: its bodies, the scene's extent and the camera. */
export interface SectionHost {
  readonly bodies: ReadonlyMap<string, BodyView>;
  sceneBox(): Box;
  sceneSphere(): Sphere;
  camera(): THREE.Camera;
  perspective(): boolean;
  pixelSize(depth?: number): number;
  projectToScreen(p: Vec3): { x: number; y: number; z: number };
  size(): { width: number; height: number };
  createCanvas: EngineServices["createCanvas"];
}

export class SectionView {
  private current: Section | null = null;
  /** The clipping planes of every clipped material: empty, or the section's plane. The array itself is shared. */
  readonly clipping: THREE.Plane[] = [];
  private readonly clipPlane = new THREE.Plane();
  private hatch: THREE.Texture | null = null;
  private handleVisible = true;
  readonly handle = new THREE.Group();
  private handleKey = "";
  private handleDrag: { startOffset: number; press: [number, number] } | null = null;

  constructor(private readonly host: SectionHost) {
    this.handle.name = "section-handle";
    this.handle.visible = false;
  }

  get section(): Section | null {
    return this.current;
  }

  /** Takes a cleaned section (or none); answers whether clipping was switched on or off, which needs a recompile. */
  set(next: Section | null): boolean {
    const wasSet = this.current !== null;
    this.current = next;
    if (next) {
      const n = new THREE.Vector3(...next.normal).normalize();
      // Three.js keeps the side where normal·p + constant ≥ 0.
      if (next.flip) this.clipPlane.set(n, -next.offset);
      else this.clipPlane.set(n.negate(), next.offset);
    }
    if (wasSet === (next !== null)) return false;
    this.clipping.length = 0;
    if (next) this.clipping.push(this.clipPlane);
    return true;
  }

  /** A copy of the section, or null. */
  copy(): Section | null {
    const s = this.current;
    return s ? { normal: [...s.normal] as Vec3, offset: s.offset, flip: s.flip } : null;
  }

  forAxis(axis: "x" | "y" | "z", offset?: number, flip = false): Section {
    const box = this.host.sceneBox();
    return sectionForAxis(axis, isValidBox(box) ? box : null, offset, flip);
  }

  /** A section just inside a planar face of a body, or null when the face is not flat. */
  facePlane(v: BodyView, faceId: number, toWorld: (p: Vec3) => Vec3): Section | null {
    const f = v.faceIndexById.get(faceId);
    if (f === undefined) return null;
    const indices = v.topology.faceVertexIndices(f);
    const normalMatrix = new THREE.Matrix3().getNormalMatrix(v.group.matrix);
    const points = indices.map((i) => toWorld(v.topology.position(i)));
    const normals = indices.map((i) => new THREE.Vector3(v.mesh.normals[3 * i]!, v.mesh.normals[3 * i + 1]!, v.mesh.normals[3 * i + 2]!).applyMatrix3(normalMatrix).toArray() as Vec3);
    return facePlaneSection(points, normals, this.host.sceneSphere().radius);
  }

  setHandleVisible(on: boolean): void {
    this.handleVisible = !!on;
  }

  /** The hatch of the section caps: diagonal strokes on white, made once. */
  private hatchTexture(): THREE.Texture | null {
    if (this.hatch) return this.hatch;
    const canvas = this.host.createCanvas(64, 64);
    const ctx = canvas?.getContext("2d");
    if (!canvas || !ctx) return null;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, 64, 64);
    ctx.strokeStyle = "rgba(0,0,0,0.38)";
    ctx.lineWidth = 5;
    for (let x = -64; x <= 128; x += 32) {
      ctx.beginPath();
      ctx.moveTo(x, 64);
      ctx.lineTo(x + 64, 0);
      ctx.stroke();
    }
    const t = new THREE.CanvasTexture(canvas as unknown as HTMLCanvasElement);
    t.wrapS = THREE.RepeatWrapping;
    t.wrapT = THREE.RepeatWrapping;
    t.repeat.set(40, 40);
    t.anisotropy = 4;
    this.hatch = t;
    return t;
  }

  /** Stencil passes and a hatched cap per body, renumbered in body order; the engine then shows or hides them per display mode. */
  placeCaps(): void {
    let i = 0;
    const sceneBox = this.host.sceneBox();
    const sceneSphere = this.host.sceneSphere();
    for (const v of this.host.bodies.values()) {
      for (const o of v.sectionObjects) {
        v.group.remove(o);
        (o.material as THREE.Material).dispose();
        if (o.geometry !== v.geometry) o.geometry.dispose();
      }
      v.sectionObjects = [];
      const s = this.current;
      if (!s) continue;
      const pass = (side: THREE.Side, op: THREE.StencilOp) => {
        const m = new THREE.MeshBasicMaterial({
          side,
          colorWrite: false,
          depthWrite: false,
          depthTest: false,
          stencilWrite: true,
          stencilFunc: THREE.AlwaysStencilFunc,
          stencilFail: op,
          stencilZFail: op,
          stencilZPass: op,
          clippingPlanes: this.clipping,
        });
        const mesh = new THREE.Mesh(v.geometry, m);
        mesh.renderOrder = 20 + 3 * i;
        return mesh;
      };
      const back = pass(THREE.BackSide, THREE.IncrementWrapStencilOp);
      const front = pass(THREE.FrontSide, THREE.DecrementWrapStencilOp);
      const colour = new THREE.Color(`#${(v.savedBase?.colour ?? `#${v.baseMaterial.color.getHexString()}`).replace("#", "")}`);
      const cap = new THREE.Mesh(
        new THREE.PlaneGeometry(1, 1),
        new THREE.MeshStandardMaterial({
          color: colour.clone().multiplyScalar(0.78),
          emissive: colour.clone().multiplyScalar(0.18),
          metalness: 0.05,
          roughness: 0.8,
          side: THREE.DoubleSide,
          map: this.hatchTexture(),
          stencilWrite: true,
          stencilRef: 0,
          stencilFunc: THREE.NotEqualStencilFunc,
          stencilFail: THREE.ReplaceStencilOp,
          stencilZFail: THREE.ReplaceStencilOp,
          stencilZPass: THREE.ReplaceStencilOp,
        }),
      );
      cap.renderOrder = 21 + 3 * i;
      const sphere = isValidBox(v.box) ? v.sphere : isValidBox(sceneBox) ? sceneSphere : { center: [0, 0, 0] as Vec3, radius: 50 };
      const foot = footOnPlane(s, sphere.center);
      cap.position.set(...foot);
      cap.quaternion.setFromUnitVectors(new THREE.Vector3(0, 0, 1), new THREE.Vector3(...s.normal).normalize());
      cap.scale.setScalar(Math.max(2.4 * sphere.radius, 0.001));
      cap.name = "section-cap";
      for (const o of [back, front, cap]) {
        o.raycast = () => undefined;
        v.group.add(o);
        v.sectionObjects.push(o);
      }
      i++;
    }
  }

  /** How the cut shows on a body, for inspection: caps shown, and the passes' draw orders. */
  drawState(v: BodyView): { capsVisible: boolean; orders: number[] } {
    return { capsVisible: v.sectionObjects.some((o) => o.visible), orders: v.sectionObjects.map((o) => o.renderOrder) };
  }

  private handleShown(): boolean {
    return this.current !== null && this.handleVisible && this.host.bodies.size > 0;
  }

  private handleBase(): Vec3 | null {
    if (!this.current) return null;
    const c = isValidBox(this.host.sceneBox()) ? this.host.sceneSphere().center : ([0, 0, 0] as Vec3);
    return footOnPlane(this.current, c);
  }

  /** The square outline and the arrow towards the removed half; the arrow keeps 60 pixels per unit. */
  updateHandle(): void {
    const shown = this.handleShown();
    this.handle.visible = shown;
    if (!shown || !this.current) return;
    const sceneSphere = this.host.sceneSphere();
    const radius = sceneSphere.radius > 0 ? sceneSphere.radius : 50;
    const corners = handleSquare(this.current, sceneSphere.center, radius);
    const key = corners.map((c) => c.map((x) => x.toFixed(4)).join(",")).join(";");
    if (key !== this.handleKey) {
      this.handleKey = key;
      for (const child of [...this.handle.children]) {
        this.handle.remove(child);
        child.traverse((o) => {
          (o as THREE.Mesh).geometry?.dispose();
          ((o as THREE.Mesh).material as THREE.Material | undefined)?.dispose();
        });
      }
      const g = new LineSegmentsGeometry();
      const seg: number[] = [];
      for (let k = 0; k < 4; k++) seg.push(...corners[k]!, ...corners[(k + 1) % 4]!);
      g.setPositions(seg);
      const lm = new LineMaterial({ color: "#2f7bf5", linewidth: 1.6, transparent: true, opacity: 0.85, depthTest: false });
      const { width, height } = this.host.size();
      lm.resolution.set(width, height);
      const outline = new LineSegments2(g, lm);
      outline.name = "handle-outline";
      const arrow = new THREE.Group();
      arrow.name = "handle-arrow";
      const am = () => new THREE.MeshBasicMaterial({ color: "#2f7bf5", transparent: true, opacity: 0.95, depthTest: false });
      const shaft = new THREE.CylinderGeometry(0.035, 0.035, 0.7, 12);
      shaft.translate(0, 0.35, 0);
      const cone = new THREE.ConeGeometry(0.12, 0.3, 16);
      cone.translate(0, 0.85, 0);
      arrow.add(new THREE.Mesh(shaft, am()), new THREE.Mesh(cone, am()));
      for (const o of [outline, arrow]) {
        o.renderOrder = 30;
        o.traverse((x) => {
          x.raycast = () => undefined;
          x.renderOrder = 30;
        });
        this.handle.add(o);
      }
    }
    const arrow = this.handle.getObjectByName("handle-arrow");
    const base = this.handleBase()!;
    if (arrow) {
      arrow.position.set(...base);
      arrow.quaternion.setFromUnitVectors(new THREE.Vector3(0, 1, 0), new THREE.Vector3(...removedSide(this.current)));
      arrow.scale.setScalar(60 * this.pixelsAt(base));
    }
    void handleAxes;
  }

  /** The world size of a pixel at a point (at the target in orthographic view). */
  private pixelsAt(p: Vec3): number {
    const depth = this.host.camera().position.distanceTo(new THREE.Vector3(...p));
    return this.host.pixelSize(this.host.perspective() ? depth : undefined);
  }

  /** The arrow's base and tip on screen: base + 0.85 units along the removed side. */
  private handleScreenSegment(): { base: [number, number]; tip: [number, number]; unit: [number, number] } | null {
    if (!this.handleShown() || !this.current) return null;
    const base = this.handleBase()!;
    const dir = removedSide(this.current);
    const units = 60 * this.pixelsAt(base);
    const project = (p: Vec3) => this.host.projectToScreen(p);
    const b = project(base);
    const t = project([base[0] + 0.85 * units * dir[0], base[1] + 0.85 * units * dir[1], base[2] + 0.85 * units * dir[2]]);
    const n = removedSide({ ...this.current, flip: false });
    const u = project([base[0] + n[0], base[1] + n[1], base[2] + n[2]]);
    return { base: [b.x, b.y], tip: [t.x, t.y], unit: [u.x - b.x, u.y - b.y] };
  }

  /** Whether a canvas position lies on the handle's arrow. */
  overHandle(x: number, y: number, touchMode: boolean): boolean {
    const seg = this.handleScreenSegment();
    return !!seg && handleHit([x, y], seg.base, seg.tip, touchMode);
  }

  /** A press on the handle starts a drag; answers whether it did. */
  press(x: number, y: number, touchMode: boolean): boolean {
    const seg = this.handleScreenSegment();
    if (!seg || !this.current || !handleHit([x, y], seg.base, seg.tip, touchMode)) return false;
    this.handleDrag = { startOffset: this.current.offset, press: [x, y] };
    return true;
  }

  get dragging(): boolean {
    return this.handleDrag !== null;
  }

  /** The offset that a drag to (x, y) gives the section, or null without a drag. */
  dragTo(x: number, y: number): number | null {
    const d = this.handleDrag;
    if (!d || !this.current) return null;
    const seg = this.handleScreenSegment();
    if (!seg) return null;
    return dragOffset(d.startOffset, d.press, [x, y], seg.unit);
  }

  /** Ends a drag; answers whether one was running. */
  release(): boolean {
    if (!this.handleDrag) return false;
    this.handleDrag = null;
    return true;
  }

  dispose(): void {
    this.hatch?.dispose();
  }
}
