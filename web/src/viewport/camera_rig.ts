// The viewport's cameras and how they move: a perspective and an
// orthographic camera kept on one target and frame, standard and fitted
// views, orbit, pan and zoom at the pointer, turns animated by spherical
// interpolation, the history of earlier views and the home view. The engine
// asks for moves; the rig tells it when to draw.
import * as THREE from "three";
import type { NavPreset } from "../store/defaults";
import type { CameraState } from "./engine_types";
import { clipPlanes, isValidBox, type Box, type Sphere, type Vec3 } from "./scene_math";
import { ViewHistory, sameView, type SavedView } from "./view_history";
import {
  fitBox,
  kStandardViews,
  normalToFrame,
  normalToTwoFacesFrame,
  safeDirection,
  turnFrame,
  viewBasis,
  type Frame,
  type StandardView,
} from "./view_math";

/** What the cameras need of the engine: the viewport's size, the scene's extent, time and drawing. */
export interface RigHost {
  /** The perspective camera's vertical field of view in degrees. */
  fov(): number;
  size(): { width: number; height: number };
  sceneBox(): Box;
  sceneSphere(): Sphere;
  hasBodies(): boolean;
  now(): number;
  requestFrame(fn: (t: number) => void): number;
  cancelFrame(handle: number): void;
  requestRender(): void;
  renderNow(): void;
  disposed(): boolean;
  /** Materials that depend on the projection are brought up to date. */
  projectionChanged(): void;
}

export class CameraRig {
  readonly perspective: THREE.PerspectiveCamera;
  readonly ortho: THREE.OrthographicCamera;
  readonly target = new THREE.Vector3();
  projection: "ortho" | "persp";
  private readonly up = new THREE.Vector3(0, 0, 1);
  private readonly history = new ViewHistory();
  private home: SavedView | null = null;
  navPreset: NavPreset = "classic";
  private reverseWheel = true;
  private viewTransition = 0.2;
  private animation: { from: THREE.Quaternion; to: THREE.Quaternion; final: Frame; start: number; duration: number; handle: number | null } | null = null;

  constructor(
    private readonly host: RigHost,
    projection: "ortho" | "persp",
  ) {
    this.projection = projection;
    this.perspective = new THREE.PerspectiveCamera(host.fov(), 1, 0.1, 1000);
    this.ortho = new THREE.OrthographicCamera(-50, 50, 50, -50, -1000, 1000);
    for (const c of [this.perspective, this.ortho]) c.up.set(0, 0, 1);
  }

  private aspect(): number {
    const { width, height } = this.host.size();
    return width / height;
  }

  /** Both cameras follow a new viewport aspect. */
  setAspect(aspect: number): void {
    this.perspective.aspect = aspect;
    this.perspective.updateProjectionMatrix();
    Object.assign(this.ortho, { left: -50 * aspect, right: 50 * aspect, top: 50, bottom: -50 });
    this.ortho.updateProjectionMatrix();
  }

  /** Ends a running animation without finishing its turn (the engine is going away). */
  stopAnimation(): void {
    if (this.animation?.handle !== null && this.animation?.handle !== undefined) this.host.cancelFrame(this.animation.handle);
    this.animation = null;
  }

  camera(): THREE.PerspectiveCamera | THREE.OrthographicCamera {
    return this.projection === "persp" ? this.perspective : this.ortho;
  }

  viewDirectionBack(): Vec3 {
    const c = this.camera();
    const d = c.position.clone().sub(this.target);
    return d.lengthSq() > 0 ? (d.normalize().toArray() as Vec3) : kStandardViews.iso;
  }

  private placeCamera(direction: Vec3, fit: { target: Vec3; distance: number; zoom: number }, up?: Vec3): void {
    const u = up ?? viewBasis(direction).up;
    this.up.set(...u);
    this.target.set(...fit.target);
    for (const c of [this.perspective, this.ortho]) {
      c.position.set(...fit.target).addScaledVector(new THREE.Vector3(...direction), fit.distance);
      c.up.set(...u);
      c.lookAt(this.target);
    }
    this.ortho.zoom = this.projection === "ortho" ? fit.zoom : this.ortho.zoom;
    this.perspective.zoom = 1;
    this.ortho.updateProjectionMatrix();
    this.perspective.updateProjectionMatrix();
  }

  setView(name: StandardView, opts: { fit?: boolean; fitBox?: Box; animate?: boolean } = {}): void {
    this.setViewDirection(kStandardViews[name], opts);
  }

  setViewDirection(direction: Vec3, opts: { fit?: boolean; fitBox?: Box; animate?: boolean } = {}): void {
    const d = safeDirection(direction);
    if (!d) return;
    if (this.host.hasBodies() || this.history.count > 0) this.noteView();
    const box = opts.fitBox && isValidBox(opts.fitBox) ? opts.fitBox : this.host.sceneBox();
    if (opts.fit) {
      this.placeCamera(d, fitBox(isValidBox(box) ? box : null, d, this.aspect(), this.projection === "persp", this.host.fov()));
    } else {
      const distance = this.camera().position.distanceTo(this.target) || 100;
      this.placeCamera(d, { target: this.target.toArray() as Vec3, distance, zoom: this.ortho.zoom });
    }
    this.host.requestRender();
  }

  fitAll(animate = true): void {
    void animate;
    this.setViewDirection(this.viewDirectionBack(), { fit: true });
  }

  setProjection(projection: "ortho" | "persp"): void {
    if (projection === this.projection) return;
    const fov = (this.host.fov() * Math.PI) / 180;
    const h = this.visibleHeight();
    const back = this.viewDirectionBack();
    this.projection = projection;
    if (projection === "persp") {
      this.placeCamera(back, { target: this.target.toArray() as Vec3, distance: h / (2 * Math.tan(fov / 2)), zoom: 1 });
    } else {
      const distance = this.perspective.position.distanceTo(this.target);
      this.placeCamera(back, { target: this.target.toArray() as Vec3, distance, zoom: 100 / h });
    }
    this.host.projectionChanged();
    this.host.renderNow();
  }

  getProjection(): "ortho" | "persp" {
    return this.projection;
  }

  private visibleHeight(): number {
    if (this.projection === "ortho") return 100 / this.ortho.zoom;
    const fov = (this.perspective.fov * Math.PI) / 180;
    return (2 * this.perspective.position.distanceTo(this.target) * Math.tan(fov / 2)) / this.perspective.zoom;
  }

  getCameraState(): CameraState {
    const c = this.camera();
    return {
      projection: this.projection,
      quaternion: c.quaternion.toArray() as [number, number, number, number],
      position: c.position.toArray() as Vec3,
      target: this.target.toArray() as Vec3,
      visibleHeight: this.visibleHeight(),
    };
  }

  /** The view as the history and home keep it. */
  saveView(): SavedView {
    const c = this.camera();
    return {
      position: c.position.toArray() as Vec3,
      target: this.target.toArray() as Vec3,
      up: this.up.toArray() as Vec3,
      zoom: this.ortho.zoom,
      focalOffset: [0, 0, 0],
    };
  }

  restoreView(v: SavedView): void {
    const back = new THREE.Vector3(...v.position).sub(new THREE.Vector3(...v.target));
    const distance = back.length() || 1;
    this.ortho.zoom = v.zoom;
    this.placeCamera(back.normalize().toArray() as Vec3, { target: v.target, distance, zoom: v.zoom }, v.up);
    this.host.requestRender();
  }

  /** Keeps the view in the history before a change (ending any animation first). */
  noteView(): void {
    this.finishAnimation();
    this.ensureFiniteCamera();
    this.history.note(this.saveView(), this.host.now());
  }

  /** A camera with non-finite numbers is replaced by the fitted isometric view. */
  private ensureFiniteCamera(): void {
    const v = this.saveView();
    const numbers = [...v.position, ...v.target, ...v.up, v.zoom];
    if (numbers.every(Number.isFinite) && v.zoom > 0) return;
    this.target.set(0, 0, 0);
    this.ortho.zoom = 1;
    this.placeCamera(kStandardViews.iso, fitBox(isValidBox(this.host.sceneBox()) ? this.host.sceneBox() : null, kStandardViews.iso, this.aspect(), this.projection === "persp", this.host.fov()));
  }

  private currentFrame(): Frame {
    return { back: this.viewDirectionBack(), up: this.up.toArray() as Vec3 };
  }

  private applyFrame(f: Frame): void {
    const distance = this.camera().position.distanceTo(this.target) || 100;
    this.placeCamera(f.back, { target: this.target.toArray() as Vec3, distance, zoom: this.ortho.zoom }, f.up);
    this.host.requestRender();
  }

  turnView(yawDeg: number, pitchDeg: number, rollDeg: number, animate = true): void {
    this.noteView();
    this.animateTo(turnFrame(this.currentFrame(), yawDeg, pitchDeg, rollDeg), animate ? 170 * (this.viewTransition / 0.2) : 0);
  }

  /** The camera's orientation for a frame: looking along −back with the given up. */
  private orientation(f: Frame): THREE.Quaternion {
    const m = new THREE.Matrix4();
    const back = new THREE.Vector3(...f.back);
    const up = new THREE.Vector3(...f.up);
    const right = new THREE.Vector3().crossVectors(up, back).normalize();
    const trueUp = new THREE.Vector3().crossVectors(back, right);
    m.makeBasis(right, trueUp, back);
    return new THREE.Quaternion().setFromRotationMatrix(m);
  }

  /** Turns to a frame by spherical interpolation with an ease-out, keeping target and distance. */
  private animateTo(final: Frame, durationMs: number): void {
    if (!(durationMs > 0)) {
      this.applyFrame(final);
      return;
    }
    const anim = { from: this.orientation(this.currentFrame()), to: this.orientation(final), final, start: this.host.now(), duration: durationMs, handle: null as number | null };
    this.animation = anim;
    const step = () => {
      if (this.animation !== anim || this.host.disposed()) return;
      const t = Math.min(1, (this.host.now() - anim.start) / anim.duration);
      if (t >= 1) {
        this.finishAnimation();
        return;
      }
      const e = t * (2 - t);
      const q = anim.from.clone().slerp(anim.to, e);
      const back = new THREE.Vector3(0, 0, 1).applyQuaternion(q).toArray() as Vec3;
      const up = new THREE.Vector3(0, 1, 0).applyQuaternion(q).toArray() as Vec3;
      this.applyFrame({ back, up });
      this.host.renderNow();
      anim.handle = this.host.requestFrame(step);
    };
    anim.handle = this.host.requestFrame(step);
  }

  /** Jumps a running view animation to its end. */
  finishAnimation(): void {
    const anim = this.animation;
    if (!anim) return;
    this.animation = null;
    if (anim.handle !== null) this.host.cancelFrame(anim.handle);
    this.applyFrame(anim.final);
  }

  get isAnimating(): boolean {
    return this.animation !== null;
  }

  isRolled(): boolean {
    return this.up.distanceTo(new THREE.Vector3(0, 0, 1)) > 1e-9;
  }

  normalTo(direction: Vec3 | null, animate = true): void {
    this.noteView();
    this.animateTo(normalToFrame(this.currentFrame(), direction), animate ? 1.6 * 170 * (this.viewTransition / 0.2) : 0);
  }

  normalToAxis(axis: Vec3): void {
    const back = this.viewDirectionBack();
    const facing: Vec3 = axis[0] * back[0] + axis[1] * back[1] + axis[2] * back[2] < 0 ? [-axis[0], -axis[1], -axis[2]] : axis;
    this.normalTo(facing);
  }

  normalToTwoFaces(a: Vec3, b: Vec3, animate = true): void {
    this.noteView();
    this.animateTo(normalToTwoFacesFrame(this.currentFrame(), a, b), animate ? 1.6 * 170 * (this.viewTransition / 0.2) : 0);
  }

  /** World size of one pixel at the target (or at `depth` in perspective). */
  pixelSize(depth?: number): number {
    if (this.projection === "ortho") return 100 / this.ortho.zoom / this.host.size().height;
    const d = depth ?? this.perspective.position.distanceTo(this.target);
    return (2 * d * Math.tan((this.perspective.fov * Math.PI) / 360)) / this.perspective.zoom / this.host.size().height;
  }

  viewDirection(): Vec3 {
    const b = this.viewDirectionBack();
    return [-b[0], -b[1], -b[2]];
  }

  private truck(dx: number, dy: number): void {
    const e = this.camera().matrixWorld.elements;
    const right = new THREE.Vector3(e[0], e[1], e[2]);
    const up = new THREE.Vector3(e[4], e[5], e[6]);
    const move = right.multiplyScalar(dx).add(up.multiplyScalar(dy));
    this.target.add(move);
    this.perspective.position.add(move);
    this.ortho.position.add(move);
  }

  /** Zooms by f keeping the world point under (x, y) in place. */
  zoomAt(f: number, x: number, y: number): void {
    if (!(f > 0) || !Number.isFinite(f) || f === 1) return;
    this.camera().updateMatrixWorld();
    const w0 = this.pixelSize();
    if (this.projection === "ortho") {
      this.ortho.zoom *= f;
      this.ortho.updateProjectionMatrix();
    } else {
      const back = new THREE.Vector3(...this.viewDirectionBack());
      const d = this.perspective.position.distanceTo(this.target) / f;
      this.perspective.position.copy(this.target).addScaledVector(back, d);
      this.ortho.position.copy(this.perspective.position);
    }
    const w1 = this.pixelSize();
    this.truck((x - this.host.size().width / 2) * (w0 - w1), -(y - this.host.size().height / 2) * (w0 - w1));
    this.host.requestRender();
  }

  /** Orbits about the target: 2π / viewport height radians per pixel, yaw about world Z, pitch about the camera's right. */
  orbitBy(dxPx: number, dyPx: number): void {
    this.finishAnimation();
    const k = (2 * Math.PI) / this.host.size().height;
    const yaw = -dxPx * k;
    const pitch = -dyPx * k;
    const back = new THREE.Vector3(...this.viewDirectionBack());
    const up = this.up.clone();
    const z = new THREE.Vector3(0, 0, 1);
    back.applyAxisAngle(z, yaw);
    up.applyAxisAngle(z, yaw);
    const right = new THREE.Vector3().crossVectors(up, back).normalize();
    const turnedBack = back.clone().applyAxisAngle(right, pitch);
    const turnedUp = up.clone().applyAxisAngle(right, pitch);
    // Never tip over the pole: a pitch that would turn the view upside down stops short.
    const f: Frame = turnedUp.z > 1e-6 || this.isRolled() ? { back: turnedBack.toArray() as Vec3, up: turnedUp.toArray() as Vec3 } : { back: back.toArray() as Vec3, up: up.toArray() as Vec3 };
    this.applyFrame(f);
    this.history.touch(this.host.now());
  }

  /** Pans so that what was under the pointer follows it (screen y grows downwards). */
  panBy(dx: number, dy: number, depth?: number): void {
    this.camera().updateMatrixWorld();
    const p = this.pixelSize(depth);
    this.truck(-dx * p, dy * p);
    this.host.requestRender();
  }

  /** Frames a screen rectangle: its centre moves to the viewport centre, then the view zooms to it. */
  zoomToRect(x0: number, y0: number, x1: number, y1: number): void {
    const w = Math.abs(x1 - x0);
    const h = Math.abs(y1 - y0);
    if (w < 2 && h < 2) return;
    this.noteView();
    this.panBy(this.host.size().width / 2 - (x0 + x1) / 2, this.host.size().height / 2 - (y0 + y1) / 2);
    this.zoomAt(Math.min(this.host.size().width / Math.max(w, 1e-9), this.host.size().height / Math.max(h, 1e-9)), this.host.size().width / 2, this.host.size().height / 2);
  }

  zoomStep(f: number): void {
    this.noteView();
    this.zoomAt(f, this.host.size().width / 2, this.host.size().height / 2);
  }

  panStep(fx: number, fy: number): void {
    this.noteView();
    this.panBy(fx * this.host.size().width, fy * this.host.size().height);
  }

  previousView(): boolean {
    const v = this.history.previous(this.saveView());
    if (!v) return false;
    this.restoreView(v);
    return true;
  }

  get previousViewCount(): number {
    return this.history.count;
  }

  setHomeView(on: boolean): void {
    this.home = on ? this.saveView() : null;
  }

  hasHomeView(): boolean {
    return this.home !== null;
  }

  goHome(): void {
    this.noteView();
    if (this.home) this.restoreView(this.home);
    else this.setView("iso", { fit: true });
  }

  /** Whether the current view equals a saved one within the history's tolerance. */
  isAt(v: SavedView): boolean {
    return sameView(this.saveView(), v);
  }

  setNavPreset(preset: NavPreset): void {
    this.navPreset = preset;
  }

  getNavPreset(): NavPreset {
    return this.navPreset;
  }

  setReverseWheelZoom(on: boolean): void {
    this.reverseWheel = on;
  }

  /** One wheel step at the pointer: forward (negative delta) zooms in unless reversed. */
  wheel(deltaY: number, x: number, y: number): void {
    if (deltaY === 0) return;
    this.noteView();
    const forward = deltaY < 0;
    const zoomIn = forward !== this.reverseWheel;
    this.zoomAt(zoomIn ? 1.1 : 1 / 1.1, x, y);
  }

  setViewTransition(seconds: number): void {
    this.viewTransition = typeof seconds === "number" && Number.isFinite(seconds) ? Math.min(2, Math.max(0, seconds)) : 0.2;
  }

  getViewTransition(): number {
    return this.viewTransition;
  }

  /** Near and far planes around the scene, and the camera's matrices brought up to date. */
  updateCameraPlanes(): void {
    const camera = this.camera();
    const back = this.viewDirectionBack();
    const viewDir: Vec3 = [-back[0], -back[1], -back[2]];
    const planes = clipPlanes(this.host.sceneSphere(), camera.position.toArray() as Vec3, viewDir, this.projection === "persp");
    camera.near = planes.near;
    camera.far = planes.far;
    camera.updateProjectionMatrix();
    camera.updateMatrixWorld();
  }
}
