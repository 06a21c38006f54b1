// Opening and closing a sketch session: the plane and frame it starts with,
// the box the viewport frames once the frame is known, and what the page
// does after the part accepted the sketch.
import { evaluateValue, type StoredValue } from "../../expr/expressions";
import { evaluateParameters, type Parameter } from "../../expr/parameters";
import { splitBodyKey } from "../../store/body_keys";
import type { EntityRef, SketchSession, UiState, UiStore } from "../../store/ui_store";
import { SketchController } from "./controller";
import { panelTitle, type SessionActions } from "./panel_texts";
import { baseFrame, explicitFrame, faceFrame, offsetFrame, planeToModel, type P2, type P3, type PlaneFrame, type SketchEntity } from "../geometry";
import { readFrame, shellServices, type SketchServices } from "./services";
import { keyPoints, num, pt } from "./snapping";

/** A planar face selected in the viewport: its model, body, picked point and normal. */
export interface SelectedFace {
  modelId: string;
  bodyId: string;
  point: P3;
  normal: P3;
}

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);
const r3 = (x: number) => {
  const v = Math.round(x * 1000) / 1000;
  return Object.is(v, -0) ? 0 : v;
};

/** The edited sketch's plane, else the session's, else the selected face of this model, else XY. */
export function sessionPlane(session: SketchSession, feature: Record<string, unknown> | null, face: SelectedFace | null): unknown {
  if (feature && feature.plane !== undefined) return structuredClone(feature.plane);
  if (session.plane !== undefined && session.plane !== null) return structuredClone(session.plane);
  if (!session.featureId && face && face.modelId === session.modelId) {
    return { face: { near: [face.point.map(r3)] }, body: face.bodyId };
  }
  return { base: "XY" };
}

/** The frame of a sketch in the regeneration report's sketch records. */
export function reportedFrame(report: unknown, sketchId: string): PlaneFrame | null {
  const sketches = isObject(report) ? report.sketches : undefined;
  if (!Array.isArray(sketches)) return null;
  const record = sketches.find((s) => isObject(s) && s.id === sketchId);
  return isObject(record) ? readFrame(record.frame) : null;
}

/**
 * The frame the session starts with: the reported one of an edited sketch,
 * the selected face's, or one computed from a base or explicit plane; null
 * for a face or reference plane until the first solve answers one.
 */
export function sessionFrame(args: {
  plane: unknown;
  featureId: string | null | undefined;
  report: unknown;
  face: SelectedFace | null;
  parameters: Parameter[];
}): PlaneFrame | null {
  if (args.featureId) {
    const f = reportedFrame(args.report, args.featureId);
    if (f) return f;
  }
  const plane = isObject(args.plane) ? args.plane : {};
  if (!args.featureId && args.face && plane.face !== undefined) return faceFrame(args.face.point, args.face.normal);
  return planeFrame(plane, args.parameters);
}

/** The frame of a base or explicit plane with its offset; null for faces and reference planes. */
export function planeFrame(plane: Record<string, unknown>, parameters: Parameter[]): PlaneFrame | null {
  const table = evaluateParameters(parameters);
  const value = (v: unknown): number => {
    if (v === undefined || v === null) return 0;
    try {
      const x = evaluateValue(v as StoredValue, (name) => table.values.get(name));
      return Number.isFinite(x) ? x : 0;
    } catch {
      return 0;
    }
  };
  const vector = (v: unknown): P3 | null => (Array.isArray(v) && v.length === 3 ? [value(v[0]), value(v[1]), value(v[2])] : null);
  const offset = value(plane.offset);
  const base = typeof plane.base === "string" ? plane.base : isObject(plane.base) ? Object.keys(plane.base)[0] : undefined;
  if (base === "XY" || base === "XZ" || base === "YZ") return baseFrame(base, offset);
  const origin = vector(plane.origin);
  const normal = vector(plane.normal);
  if (origin && normal) {
    try {
      return offsetFrame(explicitFrame(origin, normal, vector(plane.xDir) ?? undefined), offset);
    } catch {
      return null;
    }
  }
  return null;
}

/** The box framed when the frame becomes known: all key points, circles with their bounding square, padded. */
export function framingBox(entities: readonly SketchEntity[]): { min: P2; max: P2 } {
  const lo: P2 = [Infinity, Infinity];
  const hi: P2 = [-Infinity, -Infinity];
  const grow = (p: P2, r = 0) => {
    lo[0] = Math.min(lo[0], p[0] - r);
    lo[1] = Math.min(lo[1], p[1] - r);
    hi[0] = Math.max(hi[0], p[0] + r);
    hi[1] = Math.max(hi[1], p[1] + r);
  };
  for (const e of entities) {
    for (const k of keyPoints(e)) grow(k.at);
    if (e.type === "circle") grow(pt(e.center), Math.abs(num(e.radius)));
  }
  if (!Number.isFinite(lo[0])) {
    lo[0] = -50;
    lo[1] = -40;
    hi[0] = 50;
    hi[1] = 40;
  }
  const pad = 0.25 * Math.max(hi[0] - lo[0], hi[1] - lo[1]) + 5;
  return { min: [lo[0] - pad, lo[1] - pad], max: [hi[0] + pad, hi[1] + pad] };
}

/** The framing box of the sketch plane in model space: the corners of the padded plane box. */
export function framingBox3(frame: PlaneFrame, entities: readonly SketchEntity[]): { min: P3; max: P3 } {
  const { min, max } = framingBox(entities);
  const lo: P3 = [Infinity, Infinity, Infinity];
  const hi: P3 = [-Infinity, -Infinity, -Infinity];
  for (const [u, v] of [[min[0], min[1]], [max[0], min[1]], [min[0], max[1]], [max[0], max[1]]] as const) {
    const p = planeToModel(frame, u, v);
    for (let i = 0; i < 3; i++) {
      lo[i] = Math.min(lo[i]!, p[i]!);
      hi[i] = Math.max(hi[i]!, p[i]!);
    }
  }
  return { min: lo, max: hi };
}

/** The id of the sketch the commit produced: the edited one, or the first new sketch of the returned document. */
export function committedSketchId(before: ReadonlyArray<{ id?: unknown }>, result: unknown, featureId: string | null | undefined): string | null {
  if (featureId) return featureId;
  const doc = isObject(result) && isObject(result.document) ? result.document : null;
  const features = doc && Array.isArray(doc.features) ? doc.features : [];
  const known = new Set(before.map((f) => f.id));
  const added = features.find((f) => isObject(f) && f.type === "sketch" && typeof f.id === "string" && !known.has(f.id));
  return added ? ((added as { id: string }).id) : null;
}

/**
 * After the part accepted the sketch: close the session and select the
 * sketch; then open the follow-up feature editor (extrude and revolve get the
 * new sketch), or without one offer the sketch-ready hint when the sketch has
 * regions that no feature uses yet.
 */
export function finishSession(store: UiStore, session: SketchSession, result: unknown, before: ReadonlyArray<{ id?: unknown }>, regions: number): void {
  const s = store.getState();
  const sketchId = committedSketchId(before, result, session.featureId);
  s.closeSketch();
  // A sketch confirmed while another document is shown (from the leave question) selects nothing there.
  const shown = s.activeModelId === null || s.activeModelId === session.modelId;
  if (sketchId && shown) s.setSelectedFeature(sketchId);
  const then = typeof session.then === "string" ? session.then : null;
  if (then) {
    s.openFeatureEditor({
      modelId: session.modelId,
      type: then,
      initial: sketchId && (then === "extrude" || then === "revolve") ? { sketch: sketchId } : null,
    });
    return;
  }
  const doc = isObject(result) && isObject(result.document) ? result.document : null;
  const features = doc && Array.isArray(doc.features) ? (doc.features as Array<Record<string, unknown>>) : [];
  const used = features.some((f) => f.suppressed !== true && f.sketch === sketchId);
  if (sketchId && regions > 0 && !used) s.setSketchHint({ modelId: session.modelId, sketchId });
}

export interface SessionSource {
  solveSketch(modelId: string, sketch: unknown, dragged?: unknown): Promise<unknown>;
  editSketch?(modelId: string, sketch: unknown, edits: unknown[]): Promise<unknown>;
  applyOperations(modelId: string, ops: unknown[], options?: { dryRun?: boolean; strict?: boolean }): Promise<unknown>;
}

/** The part controller's commit in its simplest form: strict, errors kept for the form, and the new part state stored. */
export function applyThroughSource(store: UiStore, source: Pick<SessionSource, "applyOperations">, modelId: string): SketchServices["apply"] {
  return async (ops) => {
    const result = await source.applyOperations(modelId, ops, { strict: true });
    if (isObject(result) && isObject(result.document)) {
      store.getState().setPart(modelId, { document: result.document as Record<string, unknown>, report: result.report });
    }
    return result;
  };
}

export interface StartedSession {
  controller: SketchController;
  session: SketchSession;
  isNew: boolean;
  title: string;
  /** Confirms the sketch; true when the part accepted it and the session closed. */
  commit(): Promise<boolean>;
  /** Leaves without saving: at once when nothing changed, else after the panel's question. */
  cancel(): void;
  /** Leaves without saving, changes and all (the question's answer). */
  discard(): void;
  parameters(): Parameter[];
}

function partOf(store: UiStore, modelId: string) {
  const part = store.getState().parts[modelId];
  const features = (part?.document.features ?? []) as Array<Record<string, unknown>>;
  const parameters = (Array.isArray(part?.document.parameters) ? part.document.parameters : []) as Parameter[];
  return { part, features, parameters };
}

/** Builds the controller of the store's session over the shell's commands; `services` replaces them (browser use). */
export function startSession(store: UiStore, source: SessionSource, session: SketchSession, face: SelectedFace | null = session.face ?? null, services?: SketchServices): StartedSession {
  const { part, features, parameters } = partOf(store, session.modelId);
  const stored = session.featureId ? features.find((f) => f.id === session.featureId) : undefined;
  const feature = stored ? ({ ...(isObject(stored.sketch) ? stored.sketch : stored), id: stored.id } as Record<string, unknown>) : null;
  const plane = sessionPlane(session, feature, face);
  const frame = sessionFrame({ plane, featureId: session.featureId, report: part?.report, face, parameters });
  const controller = new SketchController({
    services: services ?? shellServices(source, session.modelId, applyThroughSource(store, source, session.modelId)),
    feature,
    plane,
    frame,
    provisionalFrame: !feature && face !== null && isObject(plane) && plane.face !== undefined,
  });
  const name = stored ? String(stored.name ?? stored.id) : `Sketch ${features.filter((f) => f.type === "sketch").length + 1}`;
  return {
    controller,
    session,
    isNew: !stored,
    title: panelTitle(!stored, name),
    parameters: () => partOf(store, session.modelId).parameters,
    commit: async () => {
      const result = await controller.commit(session.after);
      if (result === null) return false;
      finishSession(store, session, result, features, controller.getState().regions);
      return true;
    },
    cancel: () => {
      if (controller.mayLeave()) store.getState().closeSketch();
    },
    discard: () => store.getState().closeSketch(),
  };
}

/** What the session registers with the viewport's confirmation corner. */
export interface ConfirmationTarget {
  label: string;
  kind: "sketch";
  ok(): void;
  cancel(): void;
  enterCommits: false;
  readonly busy: boolean;
}

export function confirmationTarget(started: StartedSession): ConfirmationTarget {
  return {
    label: started.title,
    kind: "sketch",
    ok: () => void started.commit(),
    cancel: started.cancel,
    enterCommits: false,
    get busy() {
      return started.controller.getState().committing;
    },
  };
}

/** The point picked on a selected face and its normal; null when the face is not planar. */
export type PlanarFaceInfo = (ref: EntityRef) => { point: P3; normal: P3 } | null;

/** The face the "Sketch on face" button offers: one planar face of a part selected, and no session or feature editor open. */
export function sketchOnFaceOffer(state: Pick<UiState, "selection" | "models" | "sketchSession" | "featureEditor">, faceInfo: PlanarFaceInfo): SelectedFace | null {
  if (state.sketchSession || state.featureEditor || state.selection.length !== 1) return null;
  const ref = state.selection[0]!;
  if (ref.kind !== "face") return null;
  const { modelId, bodyId } = splitBodyKey(ref.bodyId);
  if (state.models.find((m) => m.modelId === modelId)?.kind !== "part") return null;
  const info = faceInfo(ref);
  return info ? { modelId, bodyId, point: info.point, normal: info.normal } : null;
}

/** Activates the face's model and opens a new sketch on the face. */
export function openSketchOnFace(store: UiStore, face: SelectedFace): void {
  const s = store.getState();
  s.setActiveModel(face.modelId);
  s.openSketch({ modelId: face.modelId, featureId: null, face });
}

/** The palette's actions of a running session; `closeViewportTool` closes an open magnifier or navigation tool. */
export function sessionActions(started: StartedSession, closeViewportTool: () => boolean = () => false): SessionActions {
  const c = started.controller;
  return {
    setTool: (tool) => c.setTool(tool),
    finishSpline: () => void c.finishSpline(),
    toggleConstruction: () => void c.toggleConstruction(),
    undo: () => void c.undo(),
    redo: () => void c.redo(),
    deleteSelection: () => void c.deleteSelection(),
    commit: () => void started.commit(),
    cancel: started.cancel,
    closeViewportTool,
    escape: () => void c.escape(),
  };
}
