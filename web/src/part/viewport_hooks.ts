// Part editing's view of the real viewport: the engine's screen, ray and
// overlay operations in the shapes the part panels ask for, the capture
// dialog's render-and-save, and the render bar's switch.
import type { ModelSource } from "../bridge/model_source";
import type { UiStore } from "../store/ui_store";
import type { PointerInterceptor, PointerSample, ViewerEngine } from "../viewport/viewer_engine";
import { planarFace, planarFaces } from "./mesh_faces";
import type { PartViewportHooks, ViewportPointer } from "./panels/part_context";
import type { CaptureHooks } from "./panels/part_panels";
import type { ShownReference } from "./references";

type Vec3 = [number, number, number];

export type PartEngine = Pick<
  ViewerEngine,
  | "projectPoint"
  | "pixelSize"
  | "canvasSize"
  | "bodyIds"
  | "getMesh"
  | "pointerRay"
  | "pickPoint"
  | "planarFace"
  | "setPointerInterceptor"
  | "getPointerInterceptor"
  | "setThreadLines"
  | "setReferenceImages"
  | "getSelection"
  | "setSelection"
  | "on"
>;

/** Polylines as the flat segment list the viewport's line layers draw (each pair of neighbours one segment). */
export function polylineSegments(lines: ReadonlyArray<ReadonlyArray<Vec3>>): Float32Array {
  let count = 0;
  for (const l of lines) count += Math.max(0, l.length - 1);
  const out = new Float32Array(count * 6);
  let k = 0;
  for (const l of lines) {
    for (let i = 0; i + 1 < l.length; i++) {
      out.set(l[i]!, k);
      out.set(l[i + 1]!, k + 3);
      k += 6;
    }
  }
  return out;
}

/** A shown reference as the viewport's image item: a missing origin or rotation is the placement's default. */
function referenceItem(r: ShownReference) {
  return {
    ...r,
    url: r.url ? r.url : null,
    placement: { origin: r.placement.origin ?? ([0, 0] as [number, number]), width: r.placement.width, rotation: r.placement.rotation ?? 0 },
  };
}

/** One engine pointer sample as the part tools see it: the pointer ray, the modifiers and the surface under it. */
export function partPointer(engine: PartEngine, phase: ViewportPointer["phase"], e: PointerSample): ViewportPointer {
  const ray = engine.pointerRay(e.x, e.y);
  const face = phase === "cancel" ? null : engine.pickPoint(e.x, e.y);
  return {
    phase,
    button: e.button,
    rayOrigin: ray.origin,
    rayDirection: ray.direction,
    shift: e.shiftKey,
    ctrl: e.ctrlKey,
    meta: e.metaKey,
    alt: e.altKey,
    touch: e.pointerType === "touch",
    hit: face
      ? { bodyKey: face.bodyId, point: face.point, planarNormal: engine.planarFace({ bodyId: face.bodyId, kind: "face", id: face.faceId })?.normal ?? null }
      : null,
  };
}

export function partViewportHooks(engine: PartEngine): PartViewportHooks {
  const installed: Array<{ interceptor: PointerInterceptor; remove(): void }> = [];
  let highlighted: string | null = null;
  const keyOf = (keys: readonly string[]) => keys.join("\n");
  return {
    project(p) {
      const s = engine.projectPoint(p);
      return s ? [s.x, s.y] : null;
    },
    pixelSize: () => engine.pixelSize(),
    size() {
      const s = engine.canvasSize();
      return [s.width, s.height];
    },
    planarFace(bodyKey, faceId) {
      const mesh = engine.getMesh(bodyKey);
      return mesh ? planarFace(mesh, faceId) : null;
    },
    planarFaces(modelId) {
      const prefix = `${modelId}/`;
      return engine.bodyIds().flatMap((key) => {
        const mesh = key.startsWith(prefix) ? engine.getMesh(key) : null;
        return mesh ? planarFaces(mesh) : [];
      });
    },
    setPointerInterceptor(fn) {
      if (!fn) {
        // Every interceptor these hooks installed is taken away; another tool's stays.
        while (installed.length > 0) installed[installed.length - 1]!.remove();
        return () => undefined;
      }
      let last: PointerSample | null = null;
      const offer = (phase: ViewportPointer["phase"], e: PointerSample) => {
        last = e;
        return fn(partPointer(engine, phase, e));
      };
      const interceptor: PointerInterceptor = {
        down: (e) => offer("down", e),
        move: (e) => void offer("move", e),
        up: (e) => void offer("up", e),
        cancel: () => {
          if (last) offer("cancel", last);
        },
      };
      // Feature forms and reference editing share these hooks: each remover takes away only its own
      // interceptor, and the one installed before it comes back when it was the one on the engine.
      const entry = {
        interceptor,
        remove: () => {
          const i = installed.indexOf(entry);
          if (i < 0) return;
          const wasTop = i === installed.length - 1;
          installed.splice(i, 1);
          if (wasTop && engine.getPointerInterceptor() === interceptor) engine.setPointerInterceptor(installed[installed.length - 1]?.interceptor ?? null);
        },
      };
      installed.push(entry);
      engine.setPointerInterceptor(interceptor);
      return entry.remove;
    },
    setThreadLines: (lines) => engine.setThreadLines(polylineSegments(lines)),
    setReferenceImages: (list) => engine.setReferenceImages((list as ShownReference[]).map(referenceItem)),
    highlightBodies(keys) {
      if (keys.length > 0) {
        highlighted = keyOf(keys);
        engine.setSelection(keys.map((bodyId) => ({ bodyId, kind: "body" as const })));
        return;
      }
      // Clearing takes away only the highlight itself, never a selection the user made since.
      const now = engine.getSelection();
      if (highlighted !== null && now.every((r) => r.kind === "body") && keyOf(now.map((r) => r.bodyId)) === highlighted) engine.setSelection([]);
      highlighted = null;
    },
    onViewChange(fn) {
      const offs = [engine.on("camerachange", fn), engine.on("referenceload", fn), engine.on("bodieschange", fn)];
      return () => offs.forEach((off) => off());
    },
  };
}

/** The file name part of a path, for either separator. */
const baseName = (path: string) => path.split(/[\\/]/).pop() || path;

export interface CaptureDeps {
  engine: Pick<ViewerEngine, "canvasSize" | "captureCurrent">;
  store: UiStore;
  /** The shell's image saver; without it the browser downloads the picture. */
  saveImageFile?: ModelSource["saveImageFile"] | null;
  download(name: string, dataUrl: string): void;
}

export function captureHooks(deps: CaptureDeps): CaptureHooks {
  return {
    viewportSize() {
      const s = deps.engine.canvasSize();
      return [s.width, s.height];
    },
    async capture(size, options) {
      const png = await deps.engine.captureCurrent({ width: size[0], height: size[1] }, { transparent: options.transparent, format: "dataURL" });
      if (typeof png !== "string") throw new Error("capture: the picture is not a data URL");
      return png;
    },
    async save(name, dataUrl) {
      if (!deps.saveImageFile) {
        deps.download(name, dataUrl);
        return null;
      }
      const answer = (await deps.saveImageFile(name, dataUrl)) as { path?: unknown } | null;
      const path = answer && typeof answer.path === "string" ? answer.path : null;
      if (path) {
        const s = deps.store.getState();
        s.setStatus({ state: "ready", message: `Saved ${path}` });
        s.pushToast({ kind: "success", title: `Saved ${baseName(path)}`, message: path, timeoutMs: 3500 });
      }
      return answer;
    },
  };
}

/** Downloads a data URL under a file name through a passing link. */
export function browserDownload(name: string, dataUrl: string): void {
  const a = document.createElement("a");
  a.href = dataUrl;
  a.download = name;
  a.click();
}
