// The drawing tree: sheets, views, dimensions and annotations of the active
// drawing, selecting and deleting them.
import { useState } from "react";
import { ChevronRight, Ruler, Trash2, TriangleAlert } from "lucide-react";
import { useUi } from "../store/hooks";
import { useDrawingApi } from "./api_context";
import { sheetOfView } from "./labels";
import { treeGroups, treeHeader, type TreeRow } from "./panels";
import type { DrawingState } from "./state";
import { asSelection } from "./tools";

export function DrawingTree({ modelId }: { modelId: string }) {
  const api = useDrawingApi();
  const state = useUi((s) => s.drawings[modelId] as DrawingState | undefined);
  const selection = asSelection(useUi((s) => s.drawingSelection));
  const shown = useUi((s) => s.drawingSheet[modelId]);
  const touch = useUi((s) => s.touchMode);
  const setSelection = useUi((s) => s.setDrawingSelection);
  const setSheet = useUi((s) => s.setDrawingSheet);
  const [closed, setClosed] = useState<Record<string, boolean>>({});
  if (!state) return <div className="p-2 text-sm">Loading…</div>;
  const shownId = state.sheets.find((s) => s.id === shown)?.id ?? state.sheets[0]?.id;

  const choose = (row: TreeRow) => {
    const target = row.select;
    if (target.kind === "sheet") return setSheet(modelId, target.id);
    if (target.kind === "view") {
      const view = state.document.views.find((v) => v.id === target.id);
      if (view) setSheet(modelId, sheetOfView(state.document, view));
    }
    setSelection(target);
  };

  return (
    <div role="tree" aria-label="Drawing" className="flex flex-col gap-1 p-2 text-sm">
      <div className="text-xs font-semibold uppercase">Drawing</div>
      <div className="font-semibold">{state.document.name}</div>
      <div className="text-xs text-slate-500">{treeHeader(state)}</div>
      {treeGroups(state, selection, shownId).map((group) => (
        <div key={group.title}>
          <button className="flex w-full items-center gap-1 text-xs font-semibold" onClick={() => setClosed({ ...closed, [group.title]: !closed[group.title] })}>
            <ChevronRight className="h-3 w-3" style={{ transform: closed[group.title] ? undefined : "rotate(90deg)" }} />
            {group.title.toUpperCase()}
            <span className="ml-auto">{group.rows.length}</span>
          </button>
          {!closed[group.title] && (
            <>
              {group.rows.length === 0 && group.empty && <div className="pl-4 text-xs text-slate-500">{group.empty}</div>}
              {group.rows.map((row) => (
                <div
                  key={row.key}
                  role="treeitem"
                  aria-selected={row.selected}
                  className={`group flex items-center gap-1 pl-4 ${row.selected ? "bg-blue-100" : ""}`}
                  onClick={() => choose(row)}
                >
                  {group.title === "Dimensions" && (row.warning ? <TriangleAlert className="h-3 w-3" /> : <Ruler className="h-3 w-3" />)}
                  <span className="flex-1 truncate">{row.label}</span>
                  <span className="text-xs text-slate-500">{row.meta}</span>
                  <button
                    aria-label={`Delete ${row.label}`}
                    className={touch ? "" : "invisible group-hover:visible"}
                    onClick={(e) => {
                      e.stopPropagation();
                      void api.apply(modelId, [row.remove], row.removeTitle ? { label: row.removeTitle } : {});
                    }}
                  >
                    <Trash2 className="h-3 w-3" />
                  </button>
                </div>
              ))}
            </>
          )}
        </div>
      ))}
    </div>
  );
}
