// The drawing workspace: the sheet canvas for the shown sheet, the tool hint,
// the sheet tabs, the warnings box and the dialogs they open.
import { useEffect, useState } from "react";
import { ChevronLeft, ChevronRight, Plus, Ruler, StickyNote, Trash2, TriangleAlert, X } from "lucide-react";
import { useUi } from "../store/hooks";
import { useDrawingApi } from "./api_context";
import type { CanvasReport, WorkspaceDialog } from "./controller";
import { shownSheet } from "./labels";
import { sheetOwnName, sheetTabs, warningLines } from "./panels";
import { SheetCanvas } from "./sheet_canvas";
import type { DrawingState } from "./state";
import { asSelection, asTool, kSelectTool, symbolOperation, toolHint, type SymbolForm } from "./tools";
import { NoteDialog, RenameSheetDialog, SymbolDialog } from "./dialogs";

type Open = WorkspaceDialog | { kind: "rename"; sheet: string };

export function DrawingWorkspace({ modelId, dark }: { modelId: string; dark?: boolean }) {
  const api = useDrawingApi();
  const state = useUi((s) => s.drawings[modelId] as DrawingState | undefined);
  const recorded = useUi((s) => s.drawingSheet[modelId]);
  const selection = asSelection(useUi((s) => s.drawingSelection));
  const tool = asTool(useUi((s) => s.drawingTool));
  const setTool = useUi((s) => s.setDrawingTool);
  const [dialog, setDialog] = useState<Open>(null);

  useEffect(() => {
    if (!state) void api.load(modelId);
  }, [api, modelId, state === undefined]);

  if (!state) {
    return (
      <div data-testid="drawing-workspace" className="absolute inset-0 flex items-center justify-center" style={{ background: dark ? "#24282f" : "#dfe3e8" }}>
        Projecting views…
      </div>
    );
  }
  const sheet = shownSheet(state, recorded);
  const hint = toolHint(tool);
  const report = (r: CanvasReport) => void api.canvasReport(modelId, r).then((d) => d && setDialog(d));
  const addSymbol = (form: SymbolForm) => {
    setDialog(null);
    void api.apply(modelId, [symbolOperation(form)], { label: "Could not add the symbol" });
  };

  return (
    <div data-testid="drawing-workspace" className="absolute inset-0">
      {sheet && <SheetCanvas modelId={modelId} state={state} sheet={sheet} selection={selection} tool={tool} dark={dark} onReport={report} />}
      {hint && (
        <div className="absolute top-2 left-1/2 flex -translate-x-1/2 items-center gap-2 rounded-full bg-white px-3 py-1 text-sm shadow">
          {tool.kind === "note" ? <StickyNote className="h-4 w-4" /> : <Ruler className="h-4 w-4" />}
          <span>{hint}</span>
          {tool.kind === "ordinate" && tool.refs.length >= 2 && <button onClick={() => void api.commitOrdinate(modelId)}>Finish</button>}
          <button aria-label="Cancel tool" onClick={() => setTool(kSelectTool)}>
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
      <div data-testid="sheet-tabs" role="tablist" aria-label="Sheets" className="absolute bottom-2 left-1/2 flex -translate-x-1/2 items-center gap-1 rounded bg-white px-1 shadow">
        {sheetTabs(state, sheet?.id).map((t) => (
          <span key={t.id} className="flex items-center">
            <button
              role="tab"
              aria-selected={t.selected}
              title="Double-click to rename"
              className={t.selected ? "font-semibold" : ""}
              onClick={() => api.showSheet(modelId, t.id)}
              onDoubleClick={() => setDialog({ kind: "rename", sheet: t.id })}
            >
              {t.label}
            </button>
            {t.controls && (
              <>
                <button aria-label="Move sheet left" disabled={!t.controls.left} onClick={() => void api.moveSheet(modelId, t.id, (sheet?.index ?? 0) - 1)}>
                  <ChevronLeft className="h-3 w-3" />
                </button>
                <button aria-label="Move sheet right" disabled={!t.controls.right} onClick={() => void api.moveSheet(modelId, t.id, (sheet?.index ?? 0) + 1)}>
                  <ChevronRight className="h-3 w-3" />
                </button>
                <button aria-label="Delete sheet" onClick={() => void api.deleteSheet(modelId, t.id)}>
                  <Trash2 className="h-3 w-3" />
                </button>
              </>
            )}
          </span>
        ))}
        <button aria-label="Add sheet" onClick={() => void api.addSheet(modelId)}>
          <Plus className="h-4 w-4" />
        </button>
      </div>
      {state.warnings.length > 0 && (
        <div className="absolute bottom-2 left-2 flex gap-2 rounded bg-amber-50 p-2 text-xs shadow" style={{ maxWidth: 420 }}>
          <TriangleAlert className="h-4 w-4 shrink-0" />
          <div>
            {warningLines(state.warnings).map((w, i) => (
              <div key={i}>{w}</div>
            ))}
          </div>
        </div>
      )}
      {dialog?.kind === "rename" && (
        <RenameSheetDialog
          initial={sheetOwnName(state, dialog.sheet)}
          onClose={() => setDialog(null)}
          onRename={(text) => {
            setDialog(null);
            void api.renameSheet(modelId, dialog.sheet, text);
          }}
        />
      )}
      {dialog?.kind === "note" && (
        <NoteDialog
          onClose={() => setDialog(null)}
          onAdd={(text) => {
            setDialog(null);
            void api.addNote(modelId, dialog.at, text);
          }}
        />
      )}
      {dialog?.kind === "symbol" && <SymbolDialog initial={dialog.form} onClose={() => setDialog(null)} onAdd={addSymbol} />}
    </div>
  );
}
