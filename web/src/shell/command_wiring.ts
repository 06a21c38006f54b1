// Where the editors' commands and panels meet the command catalogue: the
// feature kinds of the Model tab, the assembly and drawing commands handed in
// by their workspaces, the open sketch's tools and actions, the one tool panel
// over the viewport, and the OK / Cancel targets of the open form or sketch.
import type { Command, CommandMap, FeatureKindInfo } from "../commands/catalogue";
import type { SketchAction } from "../commands/sketch_commands";
import type { ConfirmTarget } from "../overlay/confirm_target";
import type { ChromeStore } from "../chrome/chrome_store";
import type { UiStore } from "../store/ui_store";
import { featureCommands } from "../part/catalogue";
import { keepTool, type ToolPanel } from "./tool_panels";

/** The feature kinds the Model tab and the palette offer, in menu order; their keys come from the keymap. */
export function featureKindInfos(): FeatureKindInfo[] {
  return featureCommands().map((c) => ({ kind: c.id.slice("part.feature.".length), label: c.title, hint: c.hint, keywords: [...c.keywords] }));
}

type Listener = () => void;

/**
 * The commands other editors hand in, and the built catalogue for views that
 * look commands up by id (the view toolbar). Changes are announced so the
 * catalogue is built again.
 */
export class CommandWiring {
  private assembly: Command[] = [];
  private drawing: Command[] = [];
  private built: CommandMap = new Map();
  private listeners = new Set<Listener>();
  private builtListeners = new Set<Listener>();

  subscribe(l: Listener): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
  private emit(): void {
    for (const l of [...this.listeners]) l();
  }

  assemblyCommands(): Command[] {
    return this.assembly;
  }
  drawingCommands(): Command[] {
    return this.drawing;
  }
  setAssemblyCommands = (commands: readonly Command[]): void => {
    this.assembly = [...commands];
    this.emit();
  };
  setDrawingCommands = (commands: readonly Command[]): void => {
    this.drawing = [...commands];
    this.emit();
  };

  /** The catalogue as last built; the view toolbar reads it. Its listeners are apart, so a build never starts another. */
  commands(): CommandMap {
    return this.built;
  }
  setCommands(map: CommandMap): void {
    if (map === this.built) return;
    this.built = map;
    for (const l of [...this.builtListeners]) l();
  }
  subscribeCommands(l: Listener): () => void {
    this.builtListeners.add(l);
    return () => this.builtListeners.delete(l);
  }

  /** Follows the open sketch: the catalogue is built again when the sketch or its tool changes, not on every pointer move. */
  followSketch(sketch: SketchStoreLike): () => void {
    let inner: (() => void) | null = null;
    let tool: string | null = null;
    const attach = () => {
      inner?.();
      const c = sketch.getState().controller;
      tool = c?.getState().tool.tool ?? null;
      inner = c
        ? c.subscribe(() => {
            const now = c.getState().tool.tool;
            if (now === tool) return;
            tool = now;
            this.emit();
          })
        : null;
      this.emit();
    };
    attach();
    const outer = sketch.subscribe(attach);
    return () => {
      outer();
      inner?.();
    };
  }
}

/** What the catalogue needs of a sketch controller. */
export interface SketchControllerLike {
  getState(): { tool: { tool: string }; frame: { normal: [number, number, number] } | null };
  subscribe(l: () => void): () => void;
  setTool(tool: never): void;
  finishSpline(): Promise<void>;
  /** The Enter key: the active tool's (a spline finishes, offset with "Both" offsets to both sides). */
  enter(): Promise<void>;
  toggleConstruction(): Promise<void>;
  undo(): Promise<void>;
  redo(): Promise<void>;
  deleteSelection(): Promise<unknown>;
  escape(): Promise<void>;
}

export interface SketchStoreLike {
  getState(): { controller: SketchControllerLike | null; commit?: (() => void) | null; cancel?: (() => void) | null };
  subscribe(l: () => void): () => void;
}

/** The open sketch's tools and actions as the catalogue runs them; nothing happens without a sketch. */
export function sketchEditorOf(sketch: SketchStoreLike): { activeTool(): string | null; setTool(tool: string): void; act(action: SketchAction): void } {
  const run = (p: Promise<unknown> | undefined) => void p?.catch(() => undefined);
  return {
    activeTool: () => sketch.getState().controller?.getState().tool.tool ?? null,
    setTool: (tool) => sketch.getState().controller?.setTool(tool as never),
    act: (action) => {
      const s = sketch.getState();
      const c = s.controller;
      if (!c) return;
      switch (action) {
        case "finish": return run(c.enter());
        case "construction": return run(c.toggleConstruction());
        case "undo": return run(c.undo());
        case "redo": return run(c.redo());
        case "delete": return run(c.deleteSelection());
        case "escape": return run(c.escape());
        case "commit": return s.commit?.();
        case "cancel": return s.cancel?.();
      }
    },
  };
}

/** The normal of the plane of the open sketch, once its frame is known. */
export function sketchNormalOf(sketch: SketchStoreLike): [number, number, number] | null {
  const n = sketch.getState().controller?.getState().frame?.normal;
  return n ? [n[0], n[1], n[2]] : null;
}

/** What the catalogue needs of the confirmation registry. */
export interface ConfirmRegistryLike {
  readonly target: ConfirmTarget | null;
}

/** The catalogue's view of the registered form or sketch: whether one waits, whether Enter commits it, and its OK and Cancel. */
export function confirmDeps(registry: ConfirmRegistryLike) {
  return {
    confirmTarget: () => registry.target !== null,
    confirmOnEnter: () => registry.target?.enterCommits === true,
    hooks: {
      confirmCommand: () => registry.target?.ok(),
      cancelCommand: () => {
        const target = registry.target;
        target?.cancel();
        return !!target;
      },
    },
  };
}

const kPartTools = ["parameters", "appearance"] as const;
export type PartToolName = (typeof kPartTools)[number] | null;

/** The part panel open in the one tool-panel place, if the open tool is one. */
export function partToolOf(tool: string | null): PartToolName {
  return (kPartTools as readonly string[]).includes(tool ?? "") ? (tool as PartToolName) : null;
}

const kAssemblyPanels = ["bom", "interference", "explode"] as const;
export type AssemblyPanelName = (typeof kAssemblyPanels)[number];

export function assemblyPanelOf(tool: string | null): AssemblyPanelName | null {
  return (kAssemblyPanels as readonly string[]).includes(tool ?? "") ? (tool as AssemblyPanelName) : null;
}

/**
 * A panel's own open or close: opening replaces the open tool; closing only
 * closes when that panel is the open one, so a late close of a panel that was
 * already replaced leaves the other panel standing.
 */
export function setToolPanel(chrome: ChromeStore, panel: ToolPanel, open: boolean): void {
  const current = chrome.getState().tool;
  if (open) chrome.getState().set({ tool: panel });
  else if (current === panel) chrome.getState().set({ tool: null });
}

/** How a family of panels (the part's, the assembly's) opens and closes in the one tool-panel place. */
export function panelSetter<T extends ToolPanel>(chrome: ChromeStore, of: (tool: string | null) => T | null): (next: T | null) => void {
  return (next) => {
    const current = of(chrome.getState().tool);
    if (next) chrome.getState().set({ tool: next });
    else if (current) chrome.getState().set({ tool: null });
  };
}

/**
 * Keeps the one tool panel in step with the window: it closes when its
 * condition ends (its model kind went away, or no model is open); a started
 * reference-image placement opens "reference", closing "reference" ends the
 * placement, and opening a sketch closes "reference".
 */
export function followToolConditions(store: UiStore, chrome: ChromeStore): () => void {
  let placing = store.getState().referenceEdit !== null;
  let sketching = store.getState().sketchSession !== null;
  const check = () => {
    const s = store.getState();
    const tool = chrome.getState().tool as ToolPanel | null;
    const nowPlacing = s.referenceEdit !== null;
    const nowSketching = s.sketchSession !== null;
    const started = nowPlacing && !placing;
    const ended = !nowPlacing && placing;
    const sketchOpened = nowSketching && !sketching;
    placing = nowPlacing;
    sketching = nowSketching;
    if (started && tool !== "reference") return chrome.getState().set({ tool: "reference" });
    if (tool === "reference" && (sketchOpened || ended)) return chrome.getState().set({ tool: null });
    if (tool !== "reference" && nowPlacing && !started) return s.setReferenceEdit(null);
    if (!tool || tool === "section") return;
    const kind = s.models.find((m) => m.modelId === s.activeModelId)?.kind ?? null;
    const kept = keepTool(tool, kind);
    if (kept !== tool) chrome.getState().set({ tool: kept });
  };
  check();
  const a = store.subscribe(check);
  const b = chrome.subscribe(check);
  return () => {
    a();
    b();
  };
}
