// The history of the active part: part, material, parameters, references,
// the features with their status and the rollback bar. Every change is one
// operation through the part controller.
import { useEffect, useRef, useState, useSyncExternalStore, type KeyboardEvent, type PointerEvent as ReactPointerEvent } from "react";
import { ChevronDown, ChevronRight, Eye, EyeOff, Loader2, Pencil, Plus, Redo2, SlidersHorizontal, Undo2, TriangleAlert, Trash2 } from "lucide-react";
import { useUi } from "../../store/hooks";
import type { ShortcutLabel } from "../../store/defaults";
import { evaluateParameters } from "../../expr/parameters";
import { kAddableKinds, displayName, kindLabel } from "../catalogue";
import { featureBodies, reportFeatures, type PartStateRecord } from "../part_state";
import {
  dragPosition, dropOperation, externalNotice, featureMenu, footerText, kFeatureDragType, massText, materialText, materialTooltip, moveStep, parameterValueText,
  partRenameOperation, renameOperation, renamePlaceholder, rollbackDragText, rollbackKey, rollbackOperation, rollbackPosition, rollbackTooltip, rollbackValueText,
  rowTooltip, sketchShown, statusTag, type MenuEntry,
} from "../history";
import { rowHeight, indent, useActivePart, usePartController } from "./part_context";
import { kPartRow, regenBusy } from "../regen_busy";

/** The mark of a row whose regeneration keeps the user waiting. */
function BusyMark() {
  return <Loader2 role="status" aria-label="Rebuilding" className="h-3 w-3 shrink-0 animate-spin text-sky-600" />;
}

export interface HistoryPanelProps {
  onOpenParameters(): void;
  parametersOpen: boolean;
  onOpenAppearance(): void;
  /** The sketch export of the open flow, when the shell offers it. */
  exportSketch?: (modelId: string, sketchId: string) => void;
  /** Highlights the bodies a selected feature made or changed (an empty list clears it). */
  highlightBodies?: (bodyKeys: string[]) => void;
  /** The user's shortcut texts, for the tooltips that name them. */
  shortcutLabel?: ShortcutLabel;
}

export function HistoryPanel(props: HistoryPanelProps) {
  const part = useActivePart();
  const controller = usePartController();
  const touch = useUi((s) => s.touchMode);
  const selected = useUi((s) => s.selectedFeatureId);
  const editor = useUi((s) => s.featureEditor);
  const visibility = useUi((s) => s.sketchVisibility);
  const renameRequest = useUi((s) => s.renameFeatureId);
  // The sketch editor above takes the column while it is open: its palette needs the room.
  const sketching = useUi((s) => s.sketchSession !== null);
  const externalEdit = useUi((s) => s.externalEdit);
  const referenceEdit = useUi((s) => s.referenceEdit);
  const prefs = useUi((s) => s.prefs);
  const actions = useUi((s) => s);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [partRename, setPartRename] = useState(false);
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [addOpen, setAddOpen] = useState(false);
  const [groups, setGroups] = useState({ parameters: true, references: true });
  const [drop, setDrop] = useState<{ id: string; top: boolean } | null>(null);
  const [dragBar, setDragBar] = useState<number | null>(null);
  const [now, setNow] = useState(Date.now());
  const rows = useRef<Map<string, HTMLElement>>(new Map());
  const longPress = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    if (!externalEdit) return;
    const t = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(t);
  }, [externalEdit]);
  useEffect(() => {
    if (!menu && !addOpen) return;
    const close = (e: Event) => {
      if (e instanceof KeyboardEvent && e.key !== "Escape") return;
      if (!(e instanceof KeyboardEvent) && (e.target as HTMLElement | null)?.closest?.('[role="menu"]')) return;
      setMenu(null);
      setAddOpen(false);
    };
    window.addEventListener("pointerdown", close);
    window.addEventListener("keydown", close);
    return () => {
      window.removeEventListener("pointerdown", close);
      window.removeEventListener("keydown", close);
    };
  }, [menu, addOpen]);
  useEffect(() => {
    if (renameRequest) {
      setRenaming(renameRequest);
      actions.requestRename(null);
    }
  }, [renameRequest, actions]);

  const busyRows = () => regenBusy.rows(part?.modelId ?? "");
  // The same rows for a render outside the window (the panel's tests render it to markup).
  const busyRowIds = useSyncExternalStore((l) => regenBusy.subscribe(l), busyRows, busyRows);

  if (!part) return null;
  if (!part.state) {
    return (
      <section aria-label="History" className="p-2 text-sm">
        <h2 className="font-semibold">History</h2>
        <p>Loading part…</p>
      </section>
    );
  }
  const { modelId } = part;
  const state: PartStateRecord = part.state;
  const doc = state.document;
  const features = Array.isArray(doc.features) ? doc.features : [];
  const records = new Map(reportFeatures(state.report).map((f) => [f.id, f]));
  const position = rollbackPosition(doc);
  const apply = (op: Record<string, unknown> | null) => {
    if (op && controller) void controller.apply(modelId, [op]);
  };
  const params = doc.parameters ?? [];
  const evaluated = evaluateParameters(params);
  const references = Array.isArray(doc.references) ? doc.references : [];
  const refErrors = new Map((state.report.references ?? []).map((r) => [r.id, r.error]));
  const notice = externalEdit && externalEdit.modelId === modelId ? externalNotice(externalEdit, now) : null;
  const flashing = notice && Array.isArray(externalEdit?.featureIds) && now - (externalEdit!.at as number) < 4000 ? new Set(externalEdit!.featureIds as string[]) : new Set<string>();
  const footer = footerText(doc, state.report);
  const h = rowHeight(touch);
  const mass = massText(state.report);

  const select = (id: string) => {
    actions.setSelectedFeature(id);
    props.highlightBodies?.((featureBodies(doc, state.report).get(id) ?? []).map((b) => `${modelId}/${b}`));
  };

  const runMenu = (entry: MenuEntry, id: string) => {
    setMenu(null);
    const f = features.find((x) => x.id === id)!;
    const index = features.indexOf(f);
    switch (entry.action) {
      case "edit":
        return actions.openFeatureEditor({ modelId, type: f.type ?? "", featureId: id });
      case "rename":
        return setRenaming(id);
      case "suppress":
        return apply({ op: "suppress_feature", id, suppressed: !f.suppressed });
      case "toggle-sketch":
        return actions.setSketchVisible(`${modelId}:${id}`, !sketchShown(features, f, visibility, modelId));
      case "move-up":
        return apply(moveStep(features, id, -1));
      case "move-down":
        return apply(moveStep(features, id, 1));
      case "rollback-here":
        return apply(rollbackOperation(doc, index + 1));
      case "rollback-above":
        return apply(rollbackOperation(doc, index));
      case "rollback-end":
        return apply(rollbackOperation(doc, features.length));
      case "export-dxf":
        return props.exportSketch?.(modelId, id);
      case "delete":
        actions.setSelectedFeature(id);
        return actions.requestDelete(id);
    }
  };

  const onRowKey = (e: KeyboardEvent, id: string) => {
    if (renaming) return;
    const f = features.find((x) => x.id === id)!;
    if (e.key === "Enter") actions.openFeatureEditor({ modelId, type: f.type ?? "", featureId: id });
    else if (e.key === "F2") setRenaming(id);
    else if (e.key === "Delete" || e.key === "Backspace") actions.requestDelete(id);
    else if (e.altKey && e.key === "ArrowUp") apply(moveStep(features, id, -1));
    else if (e.altKey && e.key === "ArrowDown") apply(moveStep(features, id, 1));
    else return;
    e.preventDefault();
  };

  const barPointer = (e: ReactPointerEvent<HTMLDivElement>) => {
    const middles = features.map((f) => {
      const r = rows.current.get(f.id)?.getBoundingClientRect();
      return r ? r.top + r.height / 2 : 0;
    });
    setDragBar(dragPosition(middles, e.clientY));
  };

  const bar = (
    <div
      key="rollback-bar"
      role="slider"
      tabIndex={0}
      aria-label="Rollback bar"
      aria-valuemin={0}
      aria-valuemax={features.length}
      aria-valuenow={position}
      aria-valuetext={rollbackValueText(position, features.length)}
      // The window's own tooltip, which goes when a question opens over the page (a native one stays).
      data-tip={rollbackTooltip(position, features.length)}
      data-tip-note="Drag, or focus and use ↑ ↓"
      className={`mx-2 my-0.5 h-1.5 cursor-row-resize rounded ${dragBar !== null && dragBar !== position ? "bg-sky-300" : "bg-sky-600"}`}
      onPointerDown={(e) => {
        if (e.button !== 0) return;
        e.currentTarget.setPointerCapture(e.pointerId);
        setDragBar(position);
      }}
      onPointerMove={(e) => dragBar !== null && barPointer(e)}
      onPointerUp={() => {
        if (dragBar !== null) apply(rollbackOperation(doc, dragBar));
        setDragBar(null);
      }}
      onPointerCancel={() => setDragBar(null)}
      onKeyDown={(e) => {
        const p = rollbackKey(e.key, position, features.length);
        if (p === null) return;
        e.preventDefault();
        apply(rollbackOperation(doc, p));
      }}
    >
      {dragBar !== null && dragBar !== position && <span className="ml-2 text-xs">{rollbackDragText(dragBar, position)}</span>}
    </div>
  );

  const featureRows: React.ReactNode[] = [];
  features.forEach((f, i) => {
    if (i === position) featureRows.push(bar);
    const record = records.get(f.id);
    const tag = statusTag(f, record, features);
    const below = i >= position;
    const shown = f.type === "sketch" ? sketchShown(features, f, visibility, modelId) : null;
    const isSelected = selected === f.id || editor?.featureId === f.id;
    featureRows.push(
      <div
        key={f.id}
        ref={(el) => {
          if (el) rows.current.set(f.id, el);
          else rows.current.delete(f.id);
        }}
        role="treeitem"
        aria-selected={isSelected}
        tabIndex={0}
        draggable={renaming !== f.id}
        title={rowTooltip(features, f, record)}
        style={{ height: h, paddingLeft: indent(1), opacity: f.suppressed || below ? 0.55 : 1 }}
        className={`group flex items-center gap-1 text-sm ${isSelected ? "bg-sky-100" : ""} ${flashing.has(f.id) ? "bg-amber-100" : ""} ${record?.status === "error" ? "text-red-700" : record?.status === "skipped" || below ? "text-slate-500" : ""} ${drop?.id === f.id ? (drop.top ? "border-t-2 border-sky-500" : "border-b-2 border-sky-500") : ""}`}
        onClick={() => select(f.id)}
        onPointerDown={(e) => {
          if (!touch || e.pointerType !== "touch") return;
          const at = { x: e.clientX, y: e.clientY };
          longPress.current = setTimeout(() => {
            select(f.id);
            setMenu({ id: f.id, ...at });
          }, 500);
        }}
        onPointerUp={() => longPress.current && clearTimeout(longPress.current)}
        onPointerLeave={() => longPress.current && clearTimeout(longPress.current)}
        onDoubleClick={() => actions.openFeatureEditor({ modelId, type: f.type ?? "", featureId: f.id })}
        onContextMenu={(e) => {
          e.preventDefault();
          select(f.id);
          setMenu({ id: f.id, x: e.clientX, y: e.clientY });
        }}
        onKeyDown={(e) => onRowKey(e, f.id)}
        onDragStart={(e) => {
          e.dataTransfer.setData(kFeatureDragType, f.id);
          e.dataTransfer.setData("text/plain", f.id);
        }}
        onDragOver={(e) => {
          e.preventDefault();
          const r = e.currentTarget.getBoundingClientRect();
          setDrop({ id: f.id, top: e.clientY < r.top + r.height / 2 });
        }}
        onDragLeave={() => setDrop((d) => (d?.id === f.id ? null : d))}
        onDrop={(e) => {
          e.preventDefault();
          const dragged = e.dataTransfer.getData(kFeatureDragType);
          const r = e.currentTarget.getBoundingClientRect();
          apply(dropOperation(features, dragged, f.id, e.clientY < r.top + r.height / 2));
          setDrop(null);
        }}
        onDragEnd={() => setDrop(null)}
      >
        {renaming === f.id ? (
          <RenameField
            initial={f.name ?? ""}
            placeholder={renamePlaceholder(features, f)}
            label="Feature name"
            onDone={(text) => {
              setRenaming(null);
              if (text !== null) apply(renameOperation(f, text));
            }}
          />
        ) : (
          <span className={`flex-1 truncate ${f.suppressed ? "line-through" : ""}`}>{displayName(features, f)}</span>
        )}
        {busyRowIds.includes(f.id) && <BusyMark />}
        {tag && (
          <span className={`text-xs ${tag.text === "warning" ? "text-amber-700" : ""}`} aria-label={"label" in tag ? tag.label : undefined}>
            {(tag.text === "error" || tag.text === "warning") && <TriangleAlert className="inline h-3 w-3" />} {tag.text}
          </span>
        )}
        <span className={`flex gap-1 ${touch ? "" : "invisible group-hover:visible"}`}>
          {f.type === "sketch" && !f.suppressed ? (
            <button aria-label={shown ? "Hide sketch" : "Show sketch"} onClick={(e) => (e.stopPropagation(), actions.setSketchVisible(`${modelId}:${f.id}`, !shown))}>
              {shown ? <Eye className="h-3 w-3" /> : <EyeOff className="h-3 w-3" />}
            </button>
          ) : (
            <button aria-label={f.suppressed ? "Unsuppress" : "Suppress"} onClick={(e) => (e.stopPropagation(), apply({ op: "suppress_feature", id: f.id, suppressed: !f.suppressed }))}>
              {f.suppressed ? <EyeOff className="h-3 w-3" /> : <Eye className="h-3 w-3" />}
            </button>
          )}
          <button aria-label="Edit feature" onClick={(e) => (e.stopPropagation(), actions.openFeatureEditor({ modelId, type: f.type ?? "", featureId: f.id }))}>
            <Pencil className="h-3 w-3" />
          </button>
        </span>
      </div>,
    );
  });
  if (position >= features.length && features.length > 0) featureRows.push(bar);

  const errorCount = params.filter((p) => evaluated.errors.has(p.name)).length;
  const menuFeature = menu ? features.find((f) => f.id === menu.id) : undefined;

  return (
    <section aria-label="History" className={`flex ${sketching ? "max-h-[20%]" : "max-h-[60%]"} min-h-0 shrink-0 flex-col text-sm`}>
      <header className="flex items-center gap-1 border-b border-slate-300 px-2 py-1">
        <h2 className="flex-1 font-semibold">History</h2>
        <button aria-label="Undo" title={withShortcut("Undo", props.shortcutLabel?.(prefs.keymap, "edit.undo"))} onClick={() => void controller?.undo(modelId)}>
          <Undo2 className="h-4 w-4" />
        </button>
        <button aria-label="Redo" title={withShortcut("Redo", props.shortcutLabel?.(prefs.keymap, "edit.redo"))} onClick={() => void controller?.redo(modelId)}>
          <Redo2 className="h-4 w-4" />
        </button>
        <button aria-label="Add feature" aria-haspopup="menu" onPointerDown={(e) => e.stopPropagation()} onClick={() => setAddOpen((o) => !o)}>
          <Plus className="h-4 w-4" />
        </button>
      </header>
      {addOpen && (
        <div role="menu" aria-label="Add feature" className="absolute z-20 mt-8 max-h-96 overflow-auto rounded border bg-white shadow">
          <div className="px-2 text-xs text-slate-500">Add feature</div>
          {kAddableKinds.map((kind) => (
            <button key={kind} role="menuitem" className="block w-full px-2 text-left hover:bg-slate-100" onClick={() => (setAddOpen(false), actions.openFeatureEditor({ modelId, type: kind }))}>
              {kindLabel(kind)}
            </button>
          ))}
        </div>
      )}
      {notice && (
        <div role="status" className="bg-amber-50 px-2 py-1 text-xs">
          <b>{notice.author}</b> {notice.text}
        </div>
      )}
      <div role="tree" aria-label="Feature history" className="min-h-0 flex-1 overflow-auto">
        <div role="treeitem" aria-selected={false} style={{ height: h, paddingLeft: indent(0) }} className="flex items-center gap-1 font-medium" onDoubleClick={() => setPartRename(true)}>
          {partRename ? (
            <RenameField
              initial={doc.name ?? part.name}
              placeholder="Part name"
              label="Part name"
              onDone={(text) => {
                setPartRename(false);
                if (text !== null) apply(partRenameOperation(doc.name ?? part.name, text));
              }}
            />
          ) : (
            <span className="flex-1 truncate">{doc.name ?? part.name}</span>
          )}
          {busyRowIds.includes(kPartRow) && <BusyMark />}
          <span className="text-xs text-slate-500" title="Regeneration revision">{`r${state.report.revision}`}</span>
        </div>
        <div role="treeitem" aria-selected={false} tabIndex={0} title={materialTooltip(doc)} style={{ height: h, paddingLeft: indent(1) }} className="flex items-center gap-1" onClick={props.onOpenAppearance} onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && props.onOpenAppearance()}>
          <span className="h-2.5 w-2.5 rounded-full" style={{ background: firstBodyColour(state) ?? "transparent" }} />
          <span className="flex-1 truncate">{materialText(doc, state.report)}</span>
          {mass && <span className="text-xs text-slate-500">{mass}</span>}
        </div>
        <div role="treeitem" aria-expanded={groups.parameters} aria-selected={false} style={{ height: h, paddingLeft: indent(1) }} className="group flex items-center gap-1">
          <button aria-label="Toggle parameters" onClick={() => setGroups((g) => ({ ...g, parameters: !g.parameters }))}>
            {groups.parameters ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
          </button>
          <span className="flex-1">Parameters</span>
          <span className="text-xs text-slate-500">{params.length}</span>
          {errorCount > 0 && (
            <span className="text-red-600" title={`${errorCount} parameter error${errorCount === 1 ? "" : "s"}`}>
              <TriangleAlert className="h-3 w-3" />
            </span>
          )}
          <button
            onClick={props.onOpenParameters}
            aria-pressed={props.parametersOpen}
            aria-label={props.parametersOpen ? "Hide parameters panel" : "Open parameters panel (sliders)"}
            title={props.parametersOpen ? "Hide parameters panel" : "Open parameters panel (sliders)"}
            className={props.parametersOpen || touch ? "" : "invisible group-hover:visible"}
          >
            <SlidersHorizontal className="h-3 w-3" />
          </button>
        </div>
        {groups.parameters &&
          params.map((p) => (
            <div
              key={p.name}
              role="treeitem"
              aria-selected={false}
              tabIndex={0}
              title={`${p.description || p.name}${typeof p.value === "string" ? `\n= ${p.value}` : ""}`}
              style={{ height: h, paddingLeft: indent(2) }}
              className="flex items-center gap-2"
              onClick={props.onOpenParameters}
              onKeyDown={(e) => (e.key === "Enter" || e.key === " ") && props.onOpenParameters()}
            >
              <span className="flex-1 font-mono">{p.name}</span>
              {evaluated.errors.has(p.name) ? (
                <span className="text-red-600" title={evaluated.errors.get(p.name)}>
                  <TriangleAlert className="h-3 w-3" />
                </span>
              ) : (
                <span className="text-xs">{parameterValueText(evaluated.values.get(p.name), p.unit, prefs.units)}</span>
              )}
            </div>
          ))}
        {references.length > 0 && (
          <div role="treeitem" aria-expanded={groups.references} aria-selected={false} style={{ height: h, paddingLeft: indent(1) }} className="flex items-center gap-1">
            <button aria-label="Toggle references" onClick={() => setGroups((g) => ({ ...g, references: !g.references }))}>
              {groups.references ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
            </button>
            <span className="flex-1">References</span>
            <span className="text-xs text-slate-500">{references.length}</span>
          </div>
        )}
        {groups.references &&
          references.map((r) => {
            const hidden = r.visible === false;
            const image = (r.image ?? {}) as { path?: string };
            return (
              <div
                key={r.id}
                role="treeitem"
                aria-selected={referenceEdit?.referenceId === r.id}
                tabIndex={0}
                title={image.path ?? "Embedded image"}
                style={{ height: h, paddingLeft: indent(2), opacity: hidden ? 0.55 : 1 }}
                className={`group flex items-center gap-1 ${referenceEdit?.referenceId === r.id ? "bg-sky-100" : ""}`}
                onClick={() => actions.setReferenceEdit({ modelId, referenceId: r.id, mode: "move", points: [] })}
              >
                <span className="flex-1 truncate">{String(r.name ?? r.id)}</span>
                {refErrors.get(r.id) && (
                  <span className="text-red-600" title={String(refErrors.get(r.id))}>
                    <TriangleAlert className="h-3 w-3" />
                  </span>
                )}
                <button aria-label={hidden ? "Show reference" : "Hide reference"} onClick={(e) => (e.stopPropagation(), apply({ op: "update_reference", id: r.id, patch: { visible: hidden ? null : false } }))}>
                  {hidden ? <EyeOff className="h-3 w-3" /> : <Eye className="h-3 w-3" />}
                </button>
                <button aria-label="Delete reference" onClick={(e) => (e.stopPropagation(), apply({ op: "remove_reference", id: r.id }))}>
                  <Trash2 className="h-3 w-3" />
                </button>
              </div>
            );
          })}
        {features.length === 0 ? (
          <div className="p-2 text-slate-600">
            <p>No features yet.</p>
            <p>
              Start with a <em>Sketch</em>, a <em>Box</em> or a <em>Cylinder</em> from the Model tab.
            </p>
          </div>
        ) : (
          featureRows
        )}
      </div>
      <footer className="flex gap-2 border-t border-slate-300 px-2 py-1 text-xs">
        <span>{footer.count}</span>
        {footer.errors ? <span className="text-red-600">{footer.errors}</span> : <span>{footer.time}</span>}
      </footer>
      {menu && menuFeature && (
        <div role="menu" className="fixed z-30 rounded border bg-white py-1 text-sm shadow" style={{ left: menu.x, top: menu.y }}>
          {featureMenu(doc, menuFeature, !!props.exportSketch, sketchShown(features, menuFeature, visibility, modelId)).map((entry, i) =>
            entry === "-" ? (
              <hr key={`sep${i}`} />
            ) : (
              <button key={entry.action} role="menuitem" disabled={entry.disabled} className={`flex w-full gap-4 px-3 text-left disabled:opacity-40 ${entry.danger ? "text-red-700" : ""}`} onClick={() => runMenu(entry, menu.id)}>
                <span className="flex-1">{entry.label}</span>
                {entry.shortcut && <span className="text-slate-400">{entry.shortcut}</span>}
              </button>
            ),
          )}
        </div>
      )}
    </section>
  );
}

/** "Undo (Ctrl+Z)", or the action alone when the user gave it no shortcut. */
function withShortcut(action: string, shortcut: string | null | undefined): string {
  return shortcut ? `${action} (${shortcut})` : action;
}

function firstBodyColour(state: PartStateRecord): string | null {
  for (const b of state.report.bodies ?? []) {
    const c = (b.appearance as { color?: unknown } | undefined)?.color;
    if (typeof c === "string") return c;
  }
  return null;
}

export function RenameField(props: { initial: string; placeholder: string; label: string; onDone(text: string | null): void }) {
  const ref = useRef<HTMLInputElement>(null);
  const done = useRef(false);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  const finish = (text: string | null) => {
    if (done.current) return;
    done.current = true;
    props.onDone(text);
  };
  return (
    <input
      ref={ref}
      aria-label={props.label}
      defaultValue={props.initial}
      placeholder={props.placeholder}
      className="min-w-0 flex-1 border px-1"
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === "Enter") finish(e.currentTarget.value);
        if (e.key === "Escape") finish(null);
      }}
      onBlur={(e) => finish(e.currentTarget.value)}
    />
  );
}
