// Adding reference images to the active part: by path (opening a PNG or
// JPEG) or by dropping image files, each imported within the size limit.
import type { UiStore } from "../store/ui_store";
import type { ApplyResult } from "./part_controller";
import { addReferenceOperation, baseName, importImage, isImageName, planeFromCamera, type ImageCodec, type Vec3 } from "./references";
import { dragPlacement, geometry, pressTarget, rayPlane, referenceFrame, toWorld, addCalibrationPoint, type Grab, type Placement, type PlaneFrame, type ReferenceRecord, type Vec2 } from "./references";
import type { PartReport } from "./part_state";


export interface ReferenceDeps {
  store: UiStore;
  apply(modelId: string, ops: unknown[]): Promise<ApplyResult>;
  camera(): { position: Vec3; target: Vec3 } | null;
}

/** Adds one image to the active part and starts editing it; false when nothing was added. */
export async function addReferenceImage(deps: ReferenceDeps, name: string | null, image: { dataUrl: string } | { path: string }): Promise<boolean> {
  const s = deps.store.getState();
  const model = s.models.find((m) => m.modelId === s.activeModelId);
  if (!model || model.kind !== "part") {
    s.pushToast({ kind: "info", title: "Open or create a part first", message: "Reference images are placed in a part, as a tracing underlay." });
    return false;
  }
  const box = model.bodies.length > 0 && model.bbox ? model.bbox : null;
  const op = addReferenceOperation(name, image, planeFromCamera(deps.camera()), box);
  const result = await deps.apply(model.modelId, [op]);
  if (!result.ok) return false;
  const refs = Array.isArray(result.state.document.references) ? result.state.document.references : [];
  const added = refs[refs.length - 1];
  if (added) deps.store.getState().setReferenceEdit({ modelId: model.modelId, referenceId: added.id, mode: "move", points: [] });
  return true;
}

/** Opening a file: images go to the active part by path; true when it was taken. */
export function openAsReference(deps: ReferenceDeps, path: string): boolean {
  if (!isImageName(path)) return false;
  const s = deps.store.getState();
  const model = s.models.find((m) => m.modelId === s.activeModelId);
  if (!model || model.kind !== "part") return false;
  void addReferenceImage(deps, baseName(path), { path });
  return true;
}

export interface DroppedFile extends Blob {
  name: string;
  type: string;
  size: number;
}

/**
 * Dropped files: images are imported as data URLs, the rest go to the open
 * flow, or, where the application cannot open dropped files, to a notice.
 */
export async function dropFiles(deps: ReferenceDeps, files: DroppedFile[], codec: ImageCodec, openOthers?: (files: DroppedFile[]) => void): Promise<DroppedFile[]> {
  const others: DroppedFile[] = [];
  for (const file of files) {
    if (!file.type.startsWith("image/") && !isImageName(file.name)) {
      others.push(file);
      continue;
    }
    const imported = await importImage(file, codec);
    if (!imported.ok) {
      deps.store.getState().pushToast({ kind: "error", title: `Could not add ${file.name}`, message: imported.error });
      continue;
    }
    await addReferenceImage(deps, baseName(file.name), { dataUrl: imported.dataUrl });
  }
  if (others.length > 0) {
    if (openOthers) openOthers(others);
    else deps.store.getState().pushToast({ kind: "info", title: "Dropping files is not supported here", message: "Use Open… to choose a file." });
  }
  return others;
}


export interface PointerSample {
  rayOrigin: Vec3;
  rayDirection: Vec3;
  shift: boolean;
  touch: boolean;
}

export interface ManipulatorDeps {
  reference(): ReferenceRecord | null;
  report(): PartReport | null;
  mode(): "move" | "calibrate";
  aspect(): number;
  pixelSize(): number;
  /** Screen position of a world point, or null off screen. */
  project(p: Vec3): [number, number] | null;
  /** The dragged placement to show now (null: the stored one). */
  showDraft(p: Placement | null): void;
  addPoint(p: Vec2): void;
  send(patch: Record<string, unknown>): Promise<unknown>;
}

/** The pointer handling of an edited reference: presses it claims, drags and the update sent on release. */
export class ReferenceManipulator {
  private grab: Grab | null = null;
  private draft: Placement | null = null;

  constructor(private deps: ManipulatorDeps) {}

  private frame(): PlaneFrame | null {
    const ref = this.deps.reference();
    return ref ? referenceFrame(ref, this.deps.report()) : null;
  }

  private planePoint(s: PointerSample): Vec2 | null {
    const f = this.frame();
    return f ? rayPlane(f, s.rayOrigin, s.rayDirection) : null;
  }

  /** True when the press belongs to the reference (else the viewport navigates). */
  press(s: PointerSample): boolean {
    const ref = this.deps.reference();
    const f = this.frame();
    const point = this.planePoint(s);
    if (!ref || !f || !point) return false;
    const g = geometry(ref.placement, this.deps.aspect());
    const screen = (a: Vec2, b: Vec2) => {
      const pa = this.deps.project(toWorld(f, a));
      const pb = this.deps.project(toWorld(f, b));
      return pa && pb ? Math.hypot(pa[0] - pb[0], pa[1] - pb[1]) : Infinity;
    };
    this.grab = pressTarget(this.deps.mode(), g, point, screen, this.deps.pixelSize(), s.touch);
    return this.grab !== null;
  }

  move(s: PointerSample): void {
    const ref = this.deps.reference();
    const point = this.planePoint(s);
    if (!this.grab || this.grab.kind === "calibrate" || !ref || !point) return;
    this.draft = dragPlacement(this.grab, ref.placement, point, this.deps.aspect(), s.shift);
    this.deps.showDraft(this.draft);
  }

  async release(s: PointerSample): Promise<void> {
    const grab = this.grab;
    this.grab = null;
    if (!grab) return;
    if (grab.kind === "calibrate") {
      const point = this.planePoint(s);
      if (point) this.deps.addPoint(point);
      return;
    }
    const draft = this.draft;
    this.draft = null;
    if (!draft) return;
    try {
      await this.deps.send({ placement: draft });
    } finally {
      this.deps.showDraft(null);
    }
  }

  cancel(): void {
    this.grab = null;
    this.draft = null;
    this.deps.showDraft(null);
  }
}

export { addCalibrationPoint };
