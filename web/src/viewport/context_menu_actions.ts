// What the viewport's context menu knows and does: its context built from
// the engine and the store, and each entry's action.
import type { DisplayMode, EntityRef, UiStore } from "../store/ui_store";
import { lookupBodyKey } from "../store/body_keys";
import type { MenuContext } from "./controls";
import type { SelectionFilter } from "./selection";
import type { Vec3 } from "./scene_math";

export const kDisplayModeLabels: ReadonlyArray<{ id: DisplayMode; label: string }> = [
  { id: "shaded-edges", label: "Shaded with edges" },
  { id: "shaded", label: "Shaded" },
  { id: "hidden-lines", label: "Hidden lines removed" },
  { id: "wireframe", label: "Wireframe" },
  { id: "zebra", label: "Zebra stripes" },
  { id: "curvature", label: "Curvature map" },
];

/** What the menu needs of the engine. */
export interface MenuEngine {
  getSelection(): EntityRef[];
  setSelection(refs: readonly EntityRef[]): number;
  toggleSelection(ref: EntityRef): void;
  clearSelection(): void;
  getSelectionFilter(): SelectionFilter;
  pickAll(x: number, y: number, tolerance?: number): EntityRef[];
  getFaceSample(ref: EntityRef): { point: Vec3; normal: Vec3; planar: boolean } | null;
  fitAll(): void;
  fitBody(key: string): void;
  previousView(): boolean;
  normalTo(direction: Vec3 | null): void;
  setView(name: "front" | "right" | "top" | "iso", o: { fit: boolean }): void;
}

export interface MenuEvent {
  ref: EntityRef | null;
  x: number;
  y: number;
  pointerType: string;
}

export function menuContext(e: MenuEvent, engine: MenuEngine, store: UiStore): MenuContext {
  const s = store.getState();
  const tolerance = e.pointerType === "touch" || e.pointerType === "pen" ? 16 : undefined;
  return {
    ref: e.ref,
    filter: engine.getSelectionFilter(),
    selection: engine.getSelection(),
    bodyName: (key) => lookupBodyKey(s.models, key)?.body.name ?? key,
    canSketchOn: (key) => lookupBodyKey(s.models, key)?.model.kind === "part" && s.sketchSession === null,
    planarFace: (ref) => engine.getFaceSample(ref)?.planar === true,
    bodyHidden: (key) => !!s.hiddenBodies[key],
    anyHidden: Object.keys(s.hiddenBodies).length > 0,
    candidates: e.ref ? engine.pickAll(e.x, e.y, tolerance).length : 0,
    displayModes: kDisplayModeLabels.map((m) => ({ id: m.id, label: m.label, checked: s.view.displayMode === m.id, disabled: false })),
  };
}

export interface MenuHooks {
  /** Shows the "select other" list for the candidates at the client point. */
  selectOther?: (candidates: EntityRef[], e: MenuEvent) => void;
  /** Opens a new sketch on a planar face of a part. */
  sketchOnFace?: (face: EntityRef) => void;
}

/** Runs one entry of the menu opened at `e`. */
export function runMenuAction(id: string, e: MenuEvent, engine: MenuEngine, store: UiStore, hooks: MenuHooks = {}): void {
  const s = store.getState();
  const target: EntityRef | null = e.ref && engine.getSelectionFilter() === "body" ? { bodyId: e.ref.bodyId, kind: "body" } : e.ref;
  const body = target?.bodyId ?? null;
  if (id.startsWith("display.")) {
    s.setView({ displayMode: id.slice("display.".length) as DisplayMode });
    return;
  }
  switch (id) {
    case "view.fit":
    case "view.fitAll":
      engine.fitAll();
      return;
    case "view.previous":
      engine.previousView();
      return;
    case "view.normal":
      engine.normalTo(null);
      return;
    case "view.front":
    case "view.right":
    case "view.top":
    case "view.iso":
      engine.setView(id.slice(5) as "front", { fit: true });
      return;
    case "view.normalToFace": {
      const sample = target ? engine.getFaceSample(target) : null;
      if (sample) engine.normalTo(sample.normal);
      return;
    }
    case "selection.clear":
      engine.clearSelection();
      return;
    case "selection.select":
      if (target) engine.setSelection([target]);
      return;
    case "selection.add":
    case "selection.remove":
      if (target) engine.toggleSelection(target);
      return;
    case "selection.body":
      if (body) engine.setSelection([{ bodyId: body, kind: "body" }]);
      return;
    case "selection.other":
      hooks.selectOther?.(engine.pickAll(e.x, e.y, e.pointerType === "mouse" ? undefined : 16), e);
      return;
    case "sketch.onFace":
      if (target) {
        engine.setSelection([target]);
        const owner = lookupBodyKey(s.models, target.bodyId);
        if (owner) s.setActiveModel(owner.model.modelId);
        hooks.sketchOnFace?.(target);
      }
      return;
    case "body.zoom":
      if (body) engine.fitBody(body);
      return;
    case "body.hide":
    case "body.show":
      if (body) s.setBodyHidden(body, id === "body.hide");
      return;
    case "body.isolate":
      if (!body) return;
      for (const m of s.models) for (const b of m.bodies) s.setBodyHidden(`${m.modelId}/${b.bodyId}`, `${m.modelId}/${b.bodyId}` !== body);
      return;
    case "bodies.showAll":
      for (const key of Object.keys(s.hiddenBodies)) s.setBodyHidden(key, false);
      return;
  }
}
