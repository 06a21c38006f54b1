// Where the drawing editor meets the window: the controller the shell makes,
// the workspace over the viewport area, the tree and the inspector in the
// side panes, and the drawing commands with the two dialogs they open.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import type { ModelSource, ModelSummary } from "../bridge/model_source";
import { useUi, useUiStoreApi } from "../store/hooks";
import type { UiStore } from "../store/ui_store";
import { DrawingApiProvider, useDrawingApi } from "./api_context";
import { buildDrawingCommands, newDrawingSource, type DrawingCommand, type NewDrawingSource } from "./commands";
import { DrawingController } from "./controller";
import { DrawingExportDialog, NewDrawingDialog } from "./dialogs";
import { DrawingInspector } from "./inspector";
import type { DrawingState } from "./state";
import { asSelection, asTool } from "./tools";
import { DrawingTree } from "./tree";
import { DrawingWorkspace } from "./workspace";
import type { AskChangedFile } from "../flows/save_export";

/** Adds the models the shell has open but the store lacks, without changing the active one. */
export async function syncOpenModels(store: UiStore, listModels: () => Promise<ModelSummary[]>): Promise<void> {
  for (const m of await listModels()) {
    if (!store.getState().models.some((x) => x.modelId === m.modelId)) store.getState().updateModel(m);
  }
}

export function useDrawingController(
  source: ModelSource,
  store: UiStore,
  onSaved?: (summary: ModelSummary, path: string) => void,
  askChangedFile?: AskChangedFile,
): DrawingController {
  const controller = useMemo(
    () =>
      new DrawingController({
        source,
        store,
        syncModels: () => syncOpenModels(store, source.listModels),
        onSaved: (s, p) => onSaved?.(s, p),
        ...(askChangedFile ? { askChangedFile } : {}),
      }),
    [source, store, askChangedFile],
  );
  useEffect(() => controller.listen(), [controller]);
  return controller;
}

export function DrawingProvider({ controller, children }: { controller: DrawingController; children: ReactNode }) {
  return <DrawingApiProvider controller={controller}>{children}</DrawingApiProvider>;
}

const useActiveDrawing = () =>
  useUi((s) => {
    const m = s.models.find((x) => x.modelId === s.activeModelId);
    return m?.kind === "drawing" ? m.modelId : null;
  });

/** The workspace over the viewport area while a drawing is active. */
export function DrawingMain() {
  const api = useDrawingApi();
  const id = useActiveDrawing();
  const dark = useUi((s) => s.prefs.theme === "dark");
  if (!api.enabled || !id) return null;
  return <DrawingWorkspace key={id} modelId={id} dark={dark} />;
}

export function DrawingLeft() {
  const api = useDrawingApi();
  const id = useActiveDrawing();
  if (!api.enabled || !id) return null;
  return (
    <div style={{ minHeight: 180, flex: 3 }} className="overflow-auto">
      <DrawingTree key={id} modelId={id} />
    </div>
  );
}

export function DrawingRight({ onHide }: { onHide(): void }) {
  const api = useDrawingApi();
  const id = useActiveDrawing();
  if (!api.enabled || !id) return null;
  return <DrawingInspector key={id} modelId={id} onHide={onHide} />;
}

/** The drawing commands of the window's situation, and the dialogs they open (render `dialogs`). */
export function useDrawingCommands(options: { viewportReady: boolean; opening: boolean; showInspector(): void }): { commands: DrawingCommand[]; dialogs: ReactNode } {
  const api = useDrawingApi();
  const store = useUiStoreApi();
  const id = useActiveDrawing();
  const models = useUi((s) => s.models);
  const activeModelId = useUi((s) => s.activeModelId);
  const drawings = useUi((s) => s.drawings);
  const selection = asSelection(useUi((s) => s.drawingSelection));
  const tool = asTool(useUi((s) => s.drawingTool));
  const shownSheetId = useUi((s) => (id ? s.drawingSheet[id] : undefined));
  const [creating, setCreating] = useState<NewDrawingSource | null>(null);
  const [exporting, setExporting] = useState<string | null>(null);
  const commands = useMemo(() => {
    if (!api.enabled) return [];
    return buildDrawingCommands(
      {
        drawingId: id,
        state: id ? (drawings[id] as DrawingState | undefined) : undefined,
        shownSheetId,
        selection,
        tool,
        viewportReady: options.viewportReady,
        opening: options.opening,
        newSource: newDrawingSource(models, activeModelId, drawings),
      },
      {
        controller: api,
        setTool: (t) => store.getState().setDrawingTool(t),
        clearSelection: () => store.getState().setDrawingSelection(null),
        showSheet: (sheet) => id && store.getState().setDrawingSheet(id, sheet),
        openNewDrawing: setCreating,
        openExport: setExporting,
        showInspector: options.showInspector,
      },
    );
  }, [api, store, id, models, activeModelId, drawings, shownSheetId, selection, tool, options.viewportReady, options.opening, options.showInspector]);
  const exportName = exporting ? (models.find((m) => m.modelId === exporting)?.name ?? "") : "";
  const dialogs = (
    <>
      {creating && (
        <NewDrawingDialog
          sourceName={creating.name}
          sourceId={creating.modelId}
          sourceKind={creating.kind}
          onClose={() => setCreating(null)}
          onCreate={(request) => void api.newDrawing(request)}
        />
      )}
      {exporting && <DrawingExportDialog drawingName={exportName} onClose={() => setExporting(null)} onExport={(f) => void api.exportDrawing(exporting, f)} />}
    </>
  );
  return { commands, dialogs };
}
