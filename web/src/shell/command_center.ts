// Where the command catalogue meets the window: the situation it reads,
// taken from the page's store and the chrome's store, and what each effect
// does through the viewport, the flows and the shell.
import { errorText } from "../bridge/errors";
import type { HostApi } from "../bridge/host";
import type { Command, Effect, FeatureKindInfo, Situation } from "../commands/catalogue";
import type { ChromeStore } from "../chrome/chrome_store";
import { kNavPresets } from "../store/defaults";
import type { EntityRef, UiStore } from "../store/ui_store";
import { kPresetNames } from "../viewport/bindings";
import type { StandardView } from "../viewport/view_math";
import type { Log } from "../flows/desktop_host";
import { closeAll, quitFlow, requestCloseModel, type ShellDeps } from "../flows/flows";
import type { SaveExportFlow } from "../flows/save_export";
import { chooseTool, startSection } from "./tool_panels";
import { featureToDelete, type FeatureRecord } from "../flows/delete_feature";
import { userMayActOnActive } from "../flows/assistant_switch";
import { sketchCommands, type SketchAction } from "../commands/sketch_commands";
import type { KdmMesh } from "../mesh/kdm";
import { faceShape, kNormalToRefusal, normalToPlan } from "../commands/normal_to";
import { bodyKey } from "../store/body_keys";

/** The few viewport operations the commands use. */
export interface CommandViewport {
  setView(name: StandardView, opts?: { fit?: boolean }): void;
  fitAll(animate?: boolean): void;
  fitBody(key: string, animate?: boolean): void;
  turnView(yawDeg: number, pitchDeg: number, rollDeg: number, animate?: boolean): void;
  panStep(fx: number, fy: number): void;
  zoomStep(f: number): void;
  normalTo(direction: [number, number, number] | null, animate?: boolean): void;
  normalToAxis(axis: [number, number, number]): void;
  normalToTwoFaces(a: [number, number, number], b: [number, number, number], animate?: boolean): void;
  getMesh(key: string): KdmMesh | null;
  previousView(): boolean;
  goHome(): void;
  setHomeView(on: boolean): void;
  viewDirection(): [number, number, number];
}

export interface CommandSource {
  undo(modelId: string): Promise<unknown>;
  redo(modelId: string): Promise<unknown>;
  rebuildPart(modelId: string, force?: boolean): Promise<unknown>;
  applyAssemblyOperations(modelId: string, ops: unknown[]): Promise<unknown>;
}

export interface CommandCenterDeps {
  store: UiStore;
  chrome: ChromeStore;
  host: HostApi;
  log: Log;
  viewport(): CommandViewport | null;
  open(path: string | null): Promise<void>;
  opening(): boolean;
  /** Tells when an open starts, learns its name or ends: the commands an open holds back are offered again at its end. */
  openingChanges?: { subscribe(listener: () => void): () => void };
  recent(): Array<{ path: string; name: string; blocked?: string | null }>;
  shell: ShellDeps;
  files: SaveExportFlow | null;
  source: CommandSource;
  supports: Situation["supports"];
  featureKinds: FeatureKindInfo[];
  /** The normal of the plane of the sketch being edited, when one is. */
  sketchNormal?(): [number, number, number] | null;
  /** Whether a form or sketch has registered its OK / Cancel corner. */
  confirmTarget?(): boolean;
  /** The registered form commits on Enter. */
  confirmOnEnter?(): boolean;
  /** The open sketch editor's tools and actions (built with the sketch editor). */
  sketchEditor?: { activeTool(): string | null; setTool(tool: string): void; act(action: SketchAction): void };
  /** The commands the assembly and drawing workspaces hand in, in their own order. */
  assemblyCommands?(): Command[];
  drawingCommands?(): Command[];
  /** Components are being dragged in the active assembly. */
  movingComponents?(): boolean;
  /** Runs a command of the catalogue by id (the repeat of the remembered one). */
  repeat?(id: string): void;
  /** Hooks of the editors and panels built elsewhere; a missing one leaves its command doing nothing. */
  hooks?: Partial<{
    newPart(): void;
    openFeature(kind: string): void;
    importDxf(): void;
    placeReference(): void;
    confirmCommand(): void;
    capture(): void;
    orientationMenu(): void;
    toolbox(): void;
    selectOther(): boolean;
    /** The entities under the pointer, nearest first (the viewport's picking). */
    entitiesUnderPointer(x: number, y: number): EntityRef[];
    hideUnderPointer(): void;
    showUnderPointer(): boolean;
    toggleVisibility(): void;
    focusFilterBar(): void;
    confirmToPointer(): void;
    signOut(): Promise<unknown>;
    endMoving(): void;
    /** Cancels the form or sketch registered for confirmation; false when none is. */
    cancelCommand(): boolean;
  }>;
}

export function situationOf(d: CommandCenterDeps): Situation {
  const s = d.store.getState();
  const c = d.chrome.getState();
  return {
    viewportReady: d.viewport() !== null,
    opening: d.opening(),
    models: s.models.map((m) => ({ modelId: m.modelId, name: m.name, kind: m.kind })),
    activeModelId: s.activeModelId,
    recent: d.recent(),
    displayMode: s.view.displayMode,
    projection: s.view.projection,
    navPreset: s.view.navPreset,
    navPresets: kNavPresets.map((id) => ({ id, label: kPresetNames[id].name, summary: kPresetNames[id].summary })),
    silhouettes: s.prefs.silhouettes,
    arrowStepDeg: s.prefs.arrowStepDeg,
    selection: s.selection,
    selectedFeature: selectedFeature(d),
    selectionFilter: s.selectionFilter,
    lastFilter: c.lastFilter,
    tool: c.tool,
    leftPanel: c.leftPanel,
    rightPanel: c.rightPanel,
    renderMode: !!s.renderMode,
    fullScreen: c.fullScreen,
    homeView: c.homeView,
    navTool: c.navTool,
    magnifier: c.magnifier,
    pointerMenu: c.dialog?.kind === "orientation" || c.dialog?.kind === "toolbox",
    touchMode: s.touchMode,
    sketching: s.sketchSession ? { featureId: s.sketchSession.featureId ?? null } : null,
    commandOpen: !!(s.featureEditor || s.sketchSession || s.mateEditor),
    confirmOnEnter: d.confirmOnEnter ? d.confirmOnEnter() : !!s.featureEditor,
    confirmTarget: d.confirmTarget ? d.confirmTarget() : !!(s.featureEditor || s.sketchSession || s.mateEditor),
    movingComponents: d.movingComponents?.() ?? false,
    lastRepeatable: c.lastRepeatable,
    signedIn: c.signedIn,
    accountConfigured: c.accountConfigured,
    supports: d.supports,
    featureKinds: d.featureKinds,
    assemblyCommands: d.assemblyCommands?.() ?? [],
    drawingCommands: d.drawingCommands?.() ?? [],
    sketchCommands: sketchCommands({
      activeTool: d.sketchEditor?.activeTool() ?? null,
      setTool: (tool) => d.sketchEditor?.setTool(tool),
      act: (action) => {
        // Escape in a sketch first leaves the viewport's magnifier or navigation tool.
        const chrome = d.chrome.getState();
        if (action === "escape" && chrome.magnifier) chrome.set({ magnifier: false });
        else if (action === "escape" && chrome.navTool) chrome.set({ navTool: null });
        else d.sketchEditor?.act(action);
      },
    }),
    effect: (e) => runEffect(d, e),
  };
}

function selectedFeature(d: CommandCenterDeps): { id: string; kind: string } | null {
  const s = d.store.getState();
  if (!s.selectedFeatureId || !s.activeModelId) return null;
  const feature = s.parts[s.activeModelId]?.document.features?.find((f) => f.id === s.selectedFeatureId);
  return { id: s.selectedFeatureId, kind: typeof feature?.type === "string" ? feature.type : "" };
}

/** Reports a failed shell call as an error toast; a dismissed chooser says nothing. */
function reported(d: CommandCenterDeps, title: string, p: Promise<unknown>): Promise<unknown> {
  return p.catch((error: unknown) => {
    if ((error as { code?: unknown })?.code === "cancelled") return;
    d.store.getState().pushToast({ kind: "error", title, message: errorText(error) });
  });
}

async function toggleFullScreen(d: CommandCenterDeps): Promise<void> {
  try {
    const on = await d.host.isFullscreen();
    await d.host.setFullscreen(!on);
    d.chrome.getState().set({ fullScreen: await d.host.isFullscreen() });
  } catch (error) {
    d.log("warning", `full screen: ${errorText(error)}`);
  }
}

export function runEffect(d: CommandCenterDeps, e: Effect): unknown {
  const ui = d.store.getState();
  const chrome = d.chrome.getState();
  const vp = d.viewport();
  const h = d.hooks ?? {};
  switch (e[0]) {
    case "open": return d.open(e[1]);
    case "close": return requestCloseModel(d.shell, e[1]);
    case "closeAll": return closeAll(d.shell);
    case "quit": return quitFlow(d.shell);
    case "view": return vp?.setView(e[1], { fit: true });
    case "fit": return vp?.fitAll();
    case "display": return ui.setView({ displayMode: e[1] });
    case "projection": return ui.setView({ projection: e[1] });
    case "section": {
      const on = chrome.tool !== "section";
      chrome.set({ tool: on ? "section" : null });
      if (on) {
        const boxes = ui.models.flatMap((m) => (m.bbox ? [m.bbox] : []));
        const look = vp?.viewDirection() ?? [0, 0, -1];
        ui.setSection({ ...startSection(ui.section.source, boxes, [-look[0], -look[1], -look[2]]), enabled: true });
      } else ui.setSection({ enabled: false });
      return;
    }
    case "tool": {
      const kind = ui.models.find((m) => m.modelId === ui.activeModelId)?.kind ?? null;
      return chrome.set({ tool: chooseTool(chrome.tool as never, e[1] as never, kind) });
    }
    case "render": return ui.setRenderMode(ui.renderMode ? null : { environment: "studio" });
    case "silhouettes": return ui.setPrefs({ silhouettes: !ui.prefs.silhouettes });
    case "panel": return chrome.set(e[1] === "left" ? { leftPanel: !chrome.leftPanel } : { rightPanel: !chrome.rightPanel });
    case "touchMode": return ui.setTouchMode(!ui.touchMode, true);
    case "navPreset": {
      ui.setView({ navPreset: e[1] });
      return ui.setPrefs({ navPreset: e[1] });
    }
    case "filter": {
      if (e[1] !== "any") chrome.set({ lastFilter: e[1] });
      return ui.setSelectionFilter(e[1]);
    }
    case "clearSelection": return ui.setSelection([]);
    case "selectAll": {
      const active = ui.models.find((m) => m.modelId === ui.activeModelId);
      return active && ui.setSelection(active.bodies.map((b) => ({ bodyId: bodyKey(active.modelId, b.bodyId), kind: "body" as const })));
    }
    case "aiDialog": return chrome.toggleDialog({ kind: "ai" });
    case "shortcuts": return chrome.toggleDialog({ kind: "shortcuts" });
    case "palette": return chrome.toggleDialog({ kind: "palette" });
    case "preferences": return chrome.toggleDialog({ kind: "settings", tab: "general" });
    case "licenses": return chrome.toggleDialog({ kind: "licenses" });
    case "signIn": return chrome.toggleDialog({ kind: "signIn" });
    case "about": return chrome.toggleDialog({ kind: "about" });
    case "signOut": return h.signOut ? h.signOut().then(() => chrome.set({ signedIn: false })) : Promise.reject(new Error("no account service"));
    case "turn": return vp?.turnView(e[1], e[2], e[3]);
    case "pan": return vp?.panStep(e[1], e[2]);
    case "zoom": return vp?.zoomStep(e[1]);
    case "normalTo": {
      if (!vp) return;
      const faces = ui.selection.filter((x) => x.kind === "face" && typeof x.id === "number").map((x) => {
        const mesh = vp.getMesh(x.bodyId);
        return mesh ? faceShape(mesh, x.id!) : ({ kind: "other" } as const);
      });
      const plan = normalToPlan(faces, d.sketchNormal?.() ?? null);
      if (plan.kind === "twoFaces") return vp.normalToTwoFaces(plan.a, plan.b);
      if (plan.kind === "axis") return vp.normalToAxis(plan.axis);
      if (plan.kind === "direction") return vp.normalTo(plan.direction);
      return ui.pushToast(kNormalToRefusal);
    }
    case "previousView": return vp ? vp.previousView() : false;
    case "zoomToSelection": {
      const first = ui.selection[0];
      return first && vp?.fitBody(first.bodyId);
    }
    case "navTool": return chrome.set({ navTool: chrome.navTool === e[1] ? null : e[1] });
    case "magnifier": return chrome.set({ magnifier: !chrome.magnifier });
    case "closeMagnifier": return chrome.set({ magnifier: false });
    case "closePointerMenu": return chrome.closeDialog();
    case "cancelCommand": {
      // The registered form or sketch cancels itself, so its preview and filter end with it.
      if (h.cancelCommand?.()) return;
      if (ui.featureEditor) ui.closeFeatureEditor();
      else if (ui.sketchSession) ui.askLeaveSketch({ modelId: ui.sketchSession.modelId, closing: false, resolve: () => undefined });
      else if (ui.mateEditor) ui.closeMateEditor();
      return;
    }
    case "endMoving": return h.endMoving?.();
    case "home": return vp?.goHome();
    case "setHome": {
      vp?.setHomeView(true);
      return chrome.set({ homeView: true });
    }
    case "fullScreen": return toggleFullScreen(d);
    case "activate": return ui.setActiveModel(e[1]);
    case "status": return ui.setStatus({ state: "idle", message: e[1], kernelMs: null, clientMs: null });
    case "rebuild": {
      const [, m, force] = e;
      return reported(d, `Could not rebuild ${m.name}`, m.kind === "assembly" ? d.source.applyAssemblyOperations(m.modelId, [{ op: "rebuild" }]) : d.source.rebuildPart(m.modelId, force));
    }
    case "save": return d.files?.save(e[1].modelId, e[2]);
    case "exportDialog": return chrome.set({ dialog: { kind: "export", modelId: e[1].modelId } });
    case "export": return d.files?.exportModel(e[1].modelId, e[2]);
    case "exportSketchDxf": {
      const feature = ui.parts[e[1]]?.document.features?.find((f) => f.id === e[2]);
      return d.files?.exportSketchDxf(e[1], e[2], typeof feature?.name === "string" ? feature.name : null);
    }
    case "convert": return d.files?.convertToPart(e[1].modelId);
    case "undo": return userMayActOnActive(d.store, "Undo") ? reported(d, "Could not undo", d.source.undo(e[1].modelId)) : undefined;
    case "redo": return userMayActOnActive(d.store, "Redo") ? reported(d, "Could not redo", d.source.redo(e[1].modelId)) : undefined;
    case "rename": {
      chrome.set({ leftPanel: true });
      return ui.requestRename(e[1]);
    }
    case "delete": {
      if (!userMayActOnActive(d.store, "Delete")) return;
      const part = ui.activeModelId ? ui.parts[ui.activeModelId] : undefined;
      const features = (part?.document.features ?? []).filter((f): f is FeatureRecord => typeof f.id === "string");
      const made = (part?.report as { features?: Array<{ id?: unknown; bodies?: unknown }> } | undefined)?.features ?? [];
      const bodiesOf = (id: string) => {
        const entry = Array.isArray(made) ? made.find((r) => r?.id === id) : undefined;
        return Array.isArray(entry?.bodies) ? entry.bodies.filter((b): b is string => typeof b === "string") : [];
      };
      const id = featureToDelete(d.store, features, bodiesOf);
      return id ? ui.requestDelete(id) : undefined;
    }
    case "repeat": {
      const id = chrome.lastRepeatable?.id;
      return id ? d.repeat?.(id) : undefined;
    }
    case "toast": return ui.pushToast(e[1]);
    case "newPart": return h.newPart?.();
    case "feature": return h.openFeature ? h.openFeature(e[1]) : ui.activeModelId && ui.openFeatureEditor({ modelId: ui.activeModelId, type: e[1] });
    case "importDxf": return h.importDxf?.();
    case "reference": return h.placeReference?.();
    case "confirm": return h.confirmCommand?.();
    case "capture": return h.capture?.();
    case "orientationMenu": return h.orientationMenu?.();
    case "toolbox": return h.toolbox?.();
    case "selectOther": return h.selectOther ? h.selectOther() : false;
    case "hideUnderPointer": return h.hideUnderPointer?.();
    case "showUnderPointer": return h.showUnderPointer ? h.showUnderPointer() : false;
    case "toggleVisibility": {
      if (h.toggleVisibility) return h.toggleVisibility();
      for (const e2 of ui.selection) ui.setBodyHidden(e2.bodyId, !ui.hiddenBodies[e2.bodyId]);
      return;
    }
    case "filterBar": return h.focusFilterBar?.();
    case "confirmToPointer": return h.confirmToPointer?.();
  }
}
