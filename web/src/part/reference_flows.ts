// Adding reference images to the active part: by path (opening a PNG or
// JPEG) or by dropping image files, each imported within the size limit.
import type { UiStore } from "../store/ui_store";
import type { ApplyResult } from "./part_controller";
import { addReferenceOperation, baseName, importImage, isImageName, planeFromCamera, type ImageCodec, type Vec3 } from "./references";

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

/** Dropped files: images are imported as data URLs, the rest are handed back for the open flow. */
export async function dropFiles(deps: ReferenceDeps, files: DroppedFile[], codec: ImageCodec): Promise<DroppedFile[]> {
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
  return others;
}
