// The insert dialog's choices, the exploded-view panel's slider, and the
// component-drag pointer tool, as plain logic over the controller.
import type { ModelSummary } from "../bridge/model_source";
import { splitBodyKey } from "../store/body_keys";
import type { UiStore } from "../store/ui_store";
import type { Vec3 } from "../viewport/scene_math";
import type { AssemblyController } from "./controller";
import type { ComponentSource } from "./types";

export const kInsertTitle = "Insert component";
export const kInsertText =
  "Add an open part or saved assembly (a rigid sub-assembly), or a part / assembly / STEP file from disk. It is placed beside the existing components; add mates to position it.";

export interface InsertChoice {
  modelId: string;
  name: string;
  detail: string;
  source: ComponentSource;
}

/** Open parts, view-only STEP models and saved assemblies other than the target. */
export function insertChoices(models: ModelSummary[], targetId: string): InsertChoice[] {
  const out: InsertChoice[] = [];
  for (const m of models) {
    if (m.modelId === targetId) continue;
    const path = m.sourcePath ?? null;
    if (m.kind === "part") out.push({ modelId: m.modelId, name: m.name, detail: path ?? "unsaved part (embedded copy)", source: { model: m.modelId } });
    else if (m.kind === "assembly" && path) out.push({ modelId: m.modelId, name: m.name, detail: `Sub-assembly · ${path}`, source: { model: m.modelId } });
    else if (m.kind === "imported") {
      const step = path ?? m.originPath ?? null;
      if (step) out.push({ modelId: m.modelId, name: m.name, detail: `STEP · ${step}`, source: { step } });
    }
  }
  return out;
}

/** A chosen file: STEP by its extension (any case), else a part or assembly file. */
export function fileSource(path: string): ComponentSource {
  return /\.(step|stp)$/i.test(path) ? { step: path } : { path };
}

export const kExplodeNote = "Components move away from the assembly centre. Display only; positions and mates are unchanged.";

/** The slider's first value: the current factor, or 0.6 when exploding is off. */
export const explodeStart = (factor: number) => (factor > 0 ? factor : 0.6);
export const explodeText = (value: number) => value.toFixed(2);

export interface DragViewport {
  /** The body and point under a canvas position, or null. */
  pickPoint(x: number, y: number): { bodyKey: string; point: Vec3 } | null;
  /** The pointer ray at a canvas position. */
  ray(x: number, y: number): { origin: Vec3; direction: Vec3 };
  viewDirection(): Vec3;
}

export interface PointerPress {
  x: number;
  y: number;
  button: number;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

const dot = (a: Vec3, b: Vec3) => a[0] * b[0] + a[1] * b[1] + a[2] * b[2];

/** Where a ray meets the plane through p with normal n; null when parallel or behind. */
export function rayPlane(origin: Vec3, direction: Vec3, p: Vec3, n: Vec3): Vec3 | null {
  const denom = dot(direction, n);
  if (Math.abs(denom) < 1e-12) return null;
  const t = dot([p[0] - origin[0], p[1] - origin[1], p[2] - origin[2]], n) / denom;
  if (!Number.isFinite(t)) return null;
  return [origin[0] + t * direction[0], origin[1] + t * direction[1], origin[2] + t * direction[2]];
}

/**
 * The move-mode pointer tool. `press` answers whether it claims the gesture;
 * a press it does not claim goes on to the viewport's navigation.
 */
export class ComponentDragTool {
  private grab: { point: Vec3; normal: Vec3 } | null = null;

  constructor(
    private modelId: string,
    private controller: Pick<AssemblyController, "state" | "dragStart" | "dragMove" | "dragEnd" | "dragCancel">,
    private viewport: DragViewport,
    private store: UiStore,
  ) {}

  press(e: PointerPress): boolean {
    if (e.button !== 0 || e.shiftKey || e.ctrlKey || e.metaKey) return false;
    const hit = this.viewport.pickPoint(e.x, e.y);
    if (!hit) return false;
    const { modelId, bodyId } = splitBodyKey(hit.bodyKey);
    if (modelId !== this.modelId) return false;
    const componentId = this.controller.state(modelId)?.report.bodies.find((b) => b.bodyId === bodyId)?.componentId;
    if (!componentId || !this.controller.dragStart(modelId, componentId, hit.point)) return false;
    this.grab = { point: hit.point, normal: this.viewport.viewDirection() };
    const s = this.store.getState();
    s.setSelectedComponent(componentId);
    s.setStatus({ state: "loading", message: "Dragging — mates are kept" });
    return true;
  }

  move(x: number, y: number): void {
    if (!this.grab) return;
    const r = this.viewport.ray(x, y);
    const target = rayPlane(r.origin, r.direction, this.grab.point, this.grab.normal);
    if (target) this.controller.dragMove(target);
  }

  async release(): Promise<void> {
    if (!this.grab) return;
    this.grab = null;
    await this.controller.dragEnd();
  }

  /** Cancel, or the tool being removed. */
  cancel(): void {
    if (!this.grab) return;
    this.grab = null;
    this.controller.dragCancel();
  }
}

/** Move mode is on only while an assembly is active; the tool only without a mate editor for it. */
export function dragToolWanted(moveMode: boolean, activeAssemblyId: string | null, mateEditorModelId: string | null): boolean {
  return moveMode && activeAssemblyId !== null && mateEditorModelId !== activeAssemblyId;
}
