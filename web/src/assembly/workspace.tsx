// The assembly editor in the window: the tree (or the mate editor) in the
// left pane while an assembly is active, the insert dialog, and the one
// floating assembly panel. The commands are handed to the window's catalogue
// through `onCommands` whenever they change.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import type { ModelSource } from "../bridge/model_source";
import type { KdmMesh } from "../mesh/kdm";
import { useUi, useUiStoreApi } from "../store/hooks";
import type { Vec3 } from "../viewport/scene_math";
import { assemblyCommands, selectedComponent, type AssemblyCommand } from "./commands";
import { installDragTool, type DragEngine } from "./drag_viewport";
import { dragToolWanted } from "./tools";
import type { AssemblyLink } from "./link";
import type { Box } from "./types";
import { AssemblyTree, BomPanel, ExplodePanel, InsertDialog, InterferencePanel, MateEditorPanel } from "./views";

/** What the workspace needs of the 3-D viewport. */
export interface AssemblyWorkspaceViewport {
  getMesh(key: string): KdmMesh | null;
  fitBody(key: string): void;
  setBodyColor(key: string, colour: string): void;
  viewDirection(): Vec3;
  setViewDirection(direction: Vec3, options: { fit?: boolean; fitBox?: Box }): void;
  /** Picking and pointer hand-over for move mode; without them move mode drags nothing. */
  pickPoint?: DragEngine["pickPoint"];
  pointerRay?: DragEngine["pointerRay"];
  setPointerInterceptor?: DragEngine["setPointerInterceptor"];
  getPointerInterceptor?: DragEngine["getPointerInterceptor"];
}

const asDragEngine = (v: AssemblyWorkspaceViewport): DragEngine | null =>
  v.pickPoint && v.pointerRay && v.setPointerInterceptor && v.getPointerInterceptor ? (v as DragEngine) : null;

type Panel = "bom" | "interference" | "explode";

export interface AssemblyWorkspaceProps {
  link: AssemblyLink;
  viewport: AssemblyWorkspaceViewport;
  source: Partial<ModelSource>;
  opening?: boolean;
  onCommands?(commands: AssemblyCommand[]): void;
  /** The open panel when the window keeps it (its one tool-panel place), and how a panel opens or closes there. */
  panel?: Panel | null;
  onPanel?(panel: Panel | null): void;
}

export function useAssemblyWorkspace({ link, viewport, source, opening = false, onCommands, panel: shownPanel, onPanel }: AssemblyWorkspaceProps) {
  const store = useUiStoreApi();
  const controller = link.controller;
  const activeId = useUi((s) => {
    const m = s.models.find((x) => x.modelId === s.activeModelId);
    return m?.kind === "assembly" ? m.modelId : null;
  });
  const mateEditor = useUi((s) => s.mateEditor);
  // Primitive selections: a selector that builds a new object on every call would never settle.
  const selectedId = useUi((s) => selectedComponent(s)?.id ?? null);
  const selectedFixed = useUi((s) => selectedComponent(s)?.fixed ?? false);
  const selected = useMemo(() => (selectedId ? { id: selectedId, fixed: selectedFixed } : null), [selectedId, selectedFixed]);
  const [insertFor, setInsertFor] = useState<string | null>(null);
  const [ownPanel, setOwnPanel] = useState<Panel | null>(null);
  const panel = onPanel ? (shownPanel ?? null) : ownPanel;
  const setPanel = useMemo(
    () => (next: Panel | null | ((current: Panel | null) => Panel | null)) => {
      if (!onPanel) return setOwnPanel(next);
      onPanel(typeof next === "function" ? next(shownPanel ?? null) : next);
    },
    [onPanel, shownPanel],
  );
  // The link holds the one move state; the window's Escape ends it there too.
  const move = useSyncExternalStore(link.onMoveMode, link.moveMode);

  // A request for another model than the active one is closed; panels end with the active assembly.
  useEffect(() => {
    if (mateEditor && mateEditor.modelId !== activeId) store.getState().closeMateEditor();
    if (!activeId) {
      if (!onPanel) setOwnPanel(null);
      setInsertFor(null);
      link.setMoveMode(false);
    }
  }, [mateEditor, activeId, store, link]);

  // Move mode hands plain presses on the active assembly's components to the drag tool.
  const mateEditorModel = mateEditor?.modelId ?? null;
  useEffect(() => {
    const engine = asDragEngine(viewport);
    if (!engine || !activeId || !dragToolWanted(move, activeId, mateEditorModel)) return;
    return installDragTool(engine, activeId, controller, store);
  }, [viewport, move, activeId, mateEditorModel, controller, store]);

  const commands = useMemo(
    () =>
      assemblyCommands(
        { activeAssemblyId: activeId, viewportReady: true, opening, moveMode: move, panels: { bom: panel === "bom", interference: panel === "interference", explode: panel === "explode" }, selected },
        {
          newAssembly: () => void controller.newAssembly(),
          openInsert: () => activeId && setInsertFor(activeId),
          openMateEditor: () => activeId && store.getState().openMateEditor({ modelId: activeId }),
          toggleMove: () => link.setMoveMode(!link.moveMode()),
          toggleFixed: (id, fixed) => activeId && void controller.apply(activeId, [{ op: "update_component", id, patch: { fixed } }]),
          rebuild: () => activeId && void controller.apply(activeId, [{ op: "rebuild" }]),
          togglePanel: (p) => setPanel((current) => (current === p ? null : p)),
        },
      ),
    [activeId, opening, move, panel, setPanel, selected, controller, link, store],
  );
  useEffect(() => onCommands?.(commands), [commands, onCommands]);

  const left = activeId ? (
    mateEditor && mateEditor.modelId === activeId ? (
      <MateEditorPanel
        key={`${mateEditor.modelId}:${(mateEditor.mateId as string | undefined) ?? "new"}`}
        request={{ modelId: mateEditor.modelId, mateId: (mateEditor.mateId as string | undefined) ?? null, type: (mateEditor.type as string | undefined) ?? null }}
        controller={controller.available ? controller : null}
        meshOf={(key) => viewport.getMesh(key)}
      />
    ) : (
      <AssemblyTree
        modelId={activeId}
        controller={controller}
        onInsert={() => setInsertFor(activeId)}
        onFit={(key) => viewport.fitBody(key)}
        onHighlight={(keys) => store.getState().setSelection(keys.map((k) => ({ bodyId: k, kind: "body" as const })))}
      />
    )
  ) : null;

  const overlay = activeId ? (
    <>
      {insertFor === activeId && <InsertDialog modelId={activeId} controller={controller} pickComponentFile={source.pickComponentFile} onClose={() => setInsertFor(null)} />}
      {panel === "explode" && <ExplodePanel modelId={activeId} controller={controller} onClose={() => setPanel(null)} />}
      {panel === "bom" && <BomPanel modelId={activeId} controller={controller} saveTextFile={source.saveTextFile} onClose={() => setPanel(null)} />}
      {panel === "interference" && (
        <InterferencePanel
          modelId={activeId}
          controller={controller}
          viewport={{ setBodyColor: (k, c) => viewport.setBodyColor(k, c), fitBox: (box) => viewport.setViewDirection(viewport.viewDirection(), { fit: true, fitBox: box }) }}
          onClose={() => setPanel(null)}
        />
      )}
    </>
  ) : null;

  return { left, overlay, commands };
}

/** The workspace placed into the window's left pane and viewport through portals, so the window's layout stays as it is. */
export function AssemblyWorkspace(props: AssemblyWorkspaceProps & { leftHost: HTMLElement | null; viewportHost: HTMLElement | null }) {
  const { left, overlay } = useAssemblyWorkspace(props);
  return (
    <>
      {props.leftHost && left && createPortal(left, props.leftHost)}
      {props.viewportHost && overlay && createPortal(overlay, props.viewportHost)}
    </>
  );
}
