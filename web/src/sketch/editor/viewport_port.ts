// The sketch overlay's link to the viewport: pointer samples in sketch-plane
// millimetres, the interceptor that hands presses to the controller (or
// leaves them to the viewport when the plane is missed), and the view the
// overlay is drawn in.
import { modelToPlane, planeToModel, type P2, type P3, type PlaneFrame } from "../geometry";
import type { PointerSample, SketchController } from "./controller";
import type { OverlayView, Theme } from "./overlay";
import { drawnGridStep, pickTolerance, snapGridStep, type PointerKind } from "./snapping";

export interface ViewportPointer {
  /** Canvas pixels from the top left. */
  x: number;
  y: number;
  pointerType: string;
  shiftKey: boolean;
  metaKey: boolean;
  ctrlKey: boolean;
}

export interface PointerInterceptor {
  /** True claims the gesture. */
  down(e: ViewportPointer): boolean;
  move(e: ViewportPointer): void;
  up(e: ViewportPointer): void;
  cancel(e: ViewportPointer): void;
}

/** What the overlay needs of the viewport. */
export interface SketchViewportPort {
  setPointerInterceptor(interceptor: PointerInterceptor | null): void;
  rayPlane(x: number, y: number, origin: P3, normal: P3): P3 | null;
  pixelSize(): number;
  projectPoint(p: P3): { x: number; y: number } | null;
  canvasSize(): { width: number; height: number };
  on(name: "camerachange", listener: (payload: unknown) => void): () => void;
  pick?(x: number, y: number): unknown;
  getEdgePolyline?(edge: unknown): P3[] | null;
}

const kPortMembers = ["setPointerInterceptor", "rayPlane", "pixelSize", "projectPoint", "canvasSize", "on"] as const;

/** The viewport as the overlay's port, when it offers every member the overlay needs. */
export function asSketchViewport(viewport: unknown): SketchViewportPort | null {
  if (!viewport || typeof viewport !== "object") return null;
  const v = viewport as Record<string, unknown>;
  return kPortMembers.every((k) => typeof v[k] === "function") ? (viewport as SketchViewportPort) : null;
}

const pointerKind = (t: string): PointerKind => (t === "pen" ? "pen" : t === "touch" ? "touch" : "mouse");

/** A pointer sample on the sketch plane; null without a frame or a ray hit. */
export function pointerSample(
  e: ViewportPointer,
  port: SketchViewportPort,
  frame: PlaneFrame | null,
  touchMode: boolean,
  withModelEdge: boolean,
): PointerSample | null {
  if (!frame) return null;
  const hit = port.rayPlane(e.x, e.y, frame.origin, frame.normal);
  if (!hit || !hit.every(Number.isFinite)) return null;
  const px = port.pixelSize();
  const sample: PointerSample = {
    at: modelToPlane(frame, hit),
    tol: pickTolerance(px, pointerKind(e.pointerType), touchMode),
    shift: e.shiftKey || e.metaKey || e.ctrlKey,
    grid: snapGridStep(px),
  };
  if (withModelEdge && port.pick && port.getEdgePolyline) {
    const picked = port.pick(e.x, e.y) as { kind?: unknown } | null;
    if (picked && picked.kind === "edge") {
      const polyline = port.getEdgePolyline(picked);
      const middle = polyline && polyline.length ? polyline[Math.floor(polyline.length / 2)] : null;
      if (middle) sample.modelEdge = middle;
    }
  }
  return sample;
}

/** The interceptor installed while the session is open. */
export function sketchInterceptor(controller: SketchController, port: SketchViewportPort, touchMode: () => boolean): PointerInterceptor {
  const sample = (e: ViewportPointer) =>
    pointerSample(e, port, controller.getState().frame, touchMode(), controller.getState().tool.tool === "project");
  let pressed = false;
  return {
    down(e) {
      const s = sample(e);
      if (!s) return false;
      pressed = true;
      return controller.pointerDown(s);
    },
    move(e) {
      const s = sample(e);
      if (s) controller.pointerMove(s);
    },
    up(e) {
      if (!pressed) return;
      pressed = false;
      const s = sample(e);
      if (s) void controller.pointerUp(s);
      else void controller.cancelPointer();
    },
    cancel() {
      pressed = false;
      void controller.cancelPointer();
    },
  };
}

/** The visible part of the plane: the box of the canvas corners' ray hits; null when one misses. */
export function visiblePlaneBox(port: SketchViewportPort, frame: PlaneFrame): { min: P2; max: P2 } | null {
  const { width, height } = port.canvasSize();
  const corners: Array<[number, number]> = [[0, 0], [width, 0], [0, height], [width, height]];
  const min: P2 = [Infinity, Infinity];
  const max: P2 = [-Infinity, -Infinity];
  for (const [x, y] of corners) {
    const hit = port.rayPlane(x, y, frame.origin, frame.normal);
    if (!hit) return null;
    const p = modelToPlane(frame, hit);
    min[0] = Math.min(min[0], p[0]);
    min[1] = Math.min(min[1], p[1]);
    max[0] = Math.max(max[0], p[0]);
    max[1] = Math.max(max[1], p[1]);
  }
  return { min, max };
}

export function overlayView(port: SketchViewportPort, frame: PlaneFrame, theme: Theme, accent: string, subtle: string): OverlayView {
  const px = port.pixelSize();
  const visible = visiblePlaneBox(port, frame);
  return {
    project: (p) => {
      const q = port.projectPoint(planeToModel(frame, p[0], p[1]));
      return q && Number.isFinite(q.x) && Number.isFinite(q.y) ? [q.x, q.y] : null;
    },
    pixelSize: px,
    visible,
    gridStep: visible ? drawnGridStep(px, visible) : 1,
    theme,
    accent,
    subtle,
  };
}
