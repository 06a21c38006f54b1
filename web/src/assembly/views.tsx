// The assembly editor's components: tree, mate editor, insert dialog and the
// exploded-view, bill-of-materials and interference panels. Each lays out
// the records of its plain module and calls the controller; none holds
// logic of its own beyond which menu or row is open.
import { useEffect, useMemo, useReducer, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from "react";
import { ArrowUpRight, Boxes, Check, ChevronDown, ChevronRight, CircleAlert, Eye, EyeOff, Link2, Loader2, Pencil, Pin, Plus, Redo2, Undo2, X } from "lucide-react";
import { useUi, useUiStoreApi } from "../store/hooks";
import type { KdmMesh } from "../mesh/kdm";
import type { AssemblyController } from "./controller";
import { MateEditorSession, offeredTypes, slotsOf, unitOf, takesLimit, valueField, flipLabel, kTwoComponents, needsTwoComponents, type MateEditorRequest, type Slot } from "./mate_editor";
import { BomPanelModel, bomFooter, bomRows, densityChoices, excludedLine, InterferencePanelModel, interferenceStatus, kNoInterference, kStructures, pairTexts, type Structure } from "./panels";
import { componentMenu, componentRows, footerText, mateMenu, mateRows, rowIndent, solveChip, toggleHiddenPairs, type MenuItem } from "./tree_model";
import { explodeStart, explodeText, fileSource, insertChoices, kExplodeNote, kInsertText, kInsertTitle } from "./tools";
import { asAssemblyState, mateLabel, type Box } from "./types";
import { kModalLayer } from "../overlay/overlay_places";

const kTone = { success: "text-green-700", neutral: "text-slate-600", warning: "text-amber-600", danger: "text-red-600" };

function useRefresh(): () => void {
  const [, bump] = useReducer((n: number) => n + 1, 0);
  return bump;
}

function Menu({ at, items, onPick, onClose }: { at: { x: number; y: number }; items: MenuItem[]; onPick: (item: MenuItem) => void; onClose: () => void }) {
  return (
    <div className="fixed inset-0 z-40" onClick={onClose} onContextMenu={(e) => (e.preventDefault(), onClose())}>
      <ul role="menu" style={{ left: at.x, top: at.y }} className="absolute rounded border border-slate-300 bg-white py-1 text-sm shadow">
        {items.map((item, i) =>
          "separator" in item ? (
            <li key={i} role="separator" className="my-1 border-t border-slate-200" />
          ) : (
            <li key={i} role="menuitem" tabIndex={-1} className={`cursor-default px-3 py-1 hover:bg-slate-100 ${item.danger ? "text-red-600" : ""}`} onClick={() => onPick(item)}>
              {item.label}
            </li>
          ),
        )}
      </ul>
    </div>
  );
}

function rowKeys(onClick: () => void) {
  return (e: KeyboardEvent) => {
    if (e.key === " " || e.key === "Enter") {
      e.preventDefault();
      onClick();
    }
  };
}

export interface AssemblyTreeProps {
  modelId: string;
  controller: AssemblyController;
  onInsert(): void;
  /** Fits the view to a body. */
  onFit(bodyKey: string): void;
  /** Highlights bodies in the viewport. */
  onHighlight(bodyKeys: string[]): void;
}

export function AssemblyTree(props: AssemblyTreeProps) {
  const { modelId, controller } = props;
  const store = useUiStoreApi();
  const state = asAssemblyState(useUi((s) => s.assemblies[modelId]));
  const hidden = useUi((s) => s.hiddenBodies);
  const selectedComponent = useUi((s) => s.selectedComponentId);
  const mateEditor = useUi((s) => s.mateEditor);
  const collapsed = useUi((s) => s.collapsed);
  const [selectedMate, setSelectedMate] = useState<string | null>(null);
  const [menu, setMenu] = useState<{ at: { x: number; y: number }; items: MenuItem[]; onEdit?: () => void; row?: { bodyKeys: string[]; hidden: boolean } } | null>(null);
  const press = useRef<ReturnType<typeof setTimeout> | null>(null);

  if (!state) {
    return (
      <section aria-label="Assembly" className="p-2 text-sm">
        <h2 className="font-semibold">Assembly</h2>
        <p>Loading assembly…</p>
      </section>
    );
  }
  const s = store.getState();
  const chip = solveChip(state.report.solve, state.report.revision);
  const components = componentRows(modelId, state, hidden, selectedComponent);
  const mates = mateRows(state, selectedMate, (mateEditor?.mateId as string | undefined) ?? null);
  const footer = footerText(state);
  const newMateOpen = mateEditor?.modelId === modelId && !mateEditor.mateId;
  const openMate = (mateId?: string) => s.openMateEditor(mateId ? { modelId, mateId } : { modelId });
  const longPress = (open: (x: number, y: number) => void) => ({
    onPointerDown: (e: PointerEvent) => {
      if (e.pointerType !== "touch") return;
      const { clientX, clientY } = e;
      press.current = setTimeout(() => open(clientX, clientY), 500);
    },
    onPointerUp: () => press.current && clearTimeout(press.current),
    onPointerLeave: () => press.current && clearTimeout(press.current),
  });
  const group = (key: string, title: string, count: number, body: ReactNode) => {
    const closed = collapsed[key] === true;
    return (
      <div role="group" aria-label={title}>
        <button className="flex w-full items-center gap-1 px-1 text-left text-xs font-semibold uppercase" aria-expanded={!closed} onClick={() => s.toggleCollapsed(key)}>
          {closed ? <ChevronRight className="h-3 w-3" /> : <ChevronDown className="h-3 w-3" />}
          {title} <span className="ml-auto font-normal">{count}</span>
        </button>
        {!closed && body}
      </div>
    );
  };

  return (
    <section aria-label="Assembly" className="flex h-full flex-col text-sm">
      <header className="flex items-center gap-1 border-b border-slate-200 p-1">
        <h2 className="flex-1 font-semibold">Assembly</h2>
        <button title="Undo" aria-label="Undo" aria-keyshortcuts="Control+Z" onClick={() => void controller.undo(modelId)}>
          <Undo2 className="h-4 w-4" />
        </button>
        <button title="Redo" aria-label="Redo" aria-keyshortcuts="Shift+Control+Z" onClick={() => void controller.redo(modelId)}>
          <Redo2 className="h-4 w-4" />
        </button>
        <button title="Insert component" aria-label="Insert component" onClick={props.onInsert}>
          <Plus className="h-4 w-4" />
        </button>
        <button title="Add mate" aria-label="Add mate" aria-pressed={newMateOpen} onClick={() => openMate()}>
          <Link2 className="h-4 w-4" />
        </button>
      </header>
      <div role="tree" className="min-h-0 flex-1 overflow-auto">
        <div role="treeitem" aria-level={1} className="flex items-center gap-1 px-1" style={{ paddingLeft: rowIndent(0) }}>
          <Boxes className="h-4 w-4" />
          <span className="flex-1 truncate">{state.document.name}</span>
          <span title={chip.tooltip} className={`rounded px-1 text-xs ${kTone[chip.tone]}`}>
            {chip.text}
          </span>
        </div>
        {group(
          "asm:components",
          "Components",
          components.length,
          components.map((row) => {
            const click = () => {
              s.setSelectedComponent(row.id);
              setSelectedMate(null);
              props.onHighlight(row.bodyKeys);
            };
            const open = (x: number, y: number) => {
              click();
              setMenu({ at: { x, y }, items: componentMenu(row), row });
            };
            return (
              <div
                key={row.id}
                role="treeitem"
                aria-level={2}
                aria-selected={row.selected}
                tabIndex={0}
                title={row.tooltip}
                style={{ paddingLeft: rowIndent(1), opacity: row.dimmed ? 0.55 : 1 }}
                className={`group flex items-center gap-1 ${row.selected ? "bg-blue-100" : ""} ${row.error ? "text-red-600" : ""}`}
                onClick={click}
                onDoubleClick={() => row.bodyKeys[0] && props.onFit(row.bodyKeys[0])}
                onContextMenu={(e) => (e.preventDefault(), open(e.clientX, e.clientY))}
                onKeyDown={rowKeys(click)}
                {...longPress(open)}
              >
                {row.fixed ? <Pin aria-label="Fixed" className="h-3 w-3" /> : <ArrowUpRight aria-label="Floating" className="h-3 w-3" />}
                <span className={`flex-1 truncate ${row.suppressed ? "line-through" : ""}`}>{row.name}</span>
                {row.dofText && <span title={row.dofTooltip ?? undefined} className="text-xs text-slate-500">{row.dofText}</span>}
                {row.error && <CircleAlert className="h-3 w-3" />}
                <button
                  aria-label={row.hidden ? "Show" : "Hide"}
                  title={row.hidden ? "Show" : "Hide"}
                  className={row.hidden ? "" : "invisible group-hover:visible"}
                  onClick={(e) => {
                    e.stopPropagation();
                    for (const [k, h] of toggleHiddenPairs(row)) s.setBodyHidden(k, h);
                  }}
                >
                  {row.hidden ? <EyeOff className="h-3 w-3" /> : <Eye className="h-3 w-3" />}
                </button>
              </div>
            );
          }),
        )}
        {group(
          "asm:mates",
          "Mates",
          mates.length,
          mates.length === 0 ? (
            <p className="px-2 text-xs text-slate-500">
              Select two faces or edges and choose <em>Mate</em> to position components.
            </p>
          ) : (
            mates.map((row, i) => {
              const mate = state.document.mates[i]!;
              const click = () => {
                setSelectedMate(row.id);
                s.setSelectedComponent(null);
                props.onHighlight(row.components.flatMap((c) => components.find((r) => r.id === c)?.bodyKeys ?? []));
              };
              const open = (x: number, y: number) => {
                click();
                setMenu({ at: { x, y }, items: mateMenu(mate), onEdit: () => openMate(row.id) });
              };
              return (
                <div
                  key={row.id}
                  role="treeitem"
                  aria-level={2}
                  aria-selected={row.selected}
                  tabIndex={0}
                  title={row.tooltip}
                  style={{ paddingLeft: rowIndent(1), opacity: row.dimmed ? 0.55 : 1 }}
                  className={`group flex items-center gap-1 ${row.selected ? "bg-blue-100" : ""} ${row.danger ? "text-red-600" : ""}`}
                  onClick={click}
                  onDoubleClick={() => openMate(row.id)}
                  onContextMenu={(e) => (e.preventDefault(), open(e.clientX, e.clientY))}
                  onKeyDown={rowKeys(click)}
                  {...longPress(open)}
                >
                  <Link2 className="h-3 w-3" />
                  <span className={`truncate ${mate.suppressed ? "line-through" : ""}`}>{row.name}</span>
                  <span className="flex-1 truncate text-xs text-slate-500">{row.parts}</span>
                  {row.tag.kind === "ok" ? (
                    <Check aria-label={row.tag.label} className="h-3 w-3 text-green-700" />
                  ) : row.tag.kind === "suppressed" ? (
                    <span className="text-xs">{row.tag.text}</span>
                  ) : (
                    <span title={row.tag.tooltip} className={`text-xs ${row.tag.kind === "redundant" ? "text-amber-600" : "text-red-600"}`}>
                      {row.tag.kind === "danger" && <CircleAlert className="inline h-3 w-3" />} {row.tag.text}
                    </span>
                  )}
                  <button aria-label="Edit mate" title="Edit mate" className="invisible group-hover:visible" onClick={(e) => (e.stopPropagation(), openMate(row.id))}>
                    <Pencil className="h-3 w-3" />
                  </button>
                </div>
              );
            })
          ),
        )}
      </div>
      <footer className="flex justify-between border-t border-slate-200 px-2 text-xs">
        <span>{footer.counts}</span>
        <span>{footer.dof}</span>
      </footer>
      {menu && (
        <Menu
          at={menu.at}
          items={menu.items}
          onClose={() => setMenu(null)}
          onPick={(item) => {
            setMenu(null);
            if ("ops" in item) void controller.apply(modelId, item.ops);
            else if ("action" in item) {
              if (item.action === "edit") menu.onEdit?.();
              else if (item.action === "fit" && menu.row?.bodyKeys[0]) props.onFit(menu.row.bodyKeys[0]);
              else if (item.action === "toggleHidden" && menu.row) for (const [k, h] of toggleHiddenPairs(menu.row)) s.setBodyHidden(k, h);
            }
          }}
        />
      )}
    </section>
  );
}

export interface MateEditorPanelProps {
  request: MateEditorRequest;
  controller: AssemblyController | null;
  meshOf(bodyKey: string): KdmMesh | null;
}

export function MateEditorPanel({ request, controller, meshOf }: MateEditorPanelProps) {
  const store = useUiStoreApi();
  const refresh = useRefresh();
  const session = useMemo(
    () => new MateEditorSession(request, { store, controller, meshOf, onChange: refresh }),
    // One editor per request: model and mate (or a new one).
    [request.modelId, request.mateId ?? "new", store, controller],
  );
  useEffect(() => () => session.dispose(), [session]);
  const f = session.form;
  const close = () => store.getState().closeMateEditor();
  const apply = async () => {
    if (await session.apply()) close();
  };
  const onEnter = (e: KeyboardEvent) => {
    if (e.key === "Enter" && session.enabled) void apply();
  };
  const unit = unitOf(f.type);
  const field = f.type ? valueField(f.type) : null;
  const flip = flipLabel(f.type);
  const types = offeredTypes(f.options);
  return (
    <section role="dialog" aria-label={session.dialogLabel} className="flex h-full flex-col gap-2 p-2 text-sm">
      <header className="flex items-center gap-1">
        <Link2 className="h-4 w-4" />
        <h2 className="flex-1 font-semibold">{session.title}</h2>
        <button aria-label="Cancel" title="Cancel" onClick={close}>
          <X className="h-4 w-4" />
        </button>
      </header>
      <h3 className="text-xs font-semibold uppercase">Entities</h3>
      {slotsOf(f.type).map((slot: Slot) => {
        const t = session.slotText(slot);
        const set = !!f.slots[slot];
        return (
          <div key={slot} className="flex items-center gap-1">
            <button data-testid={`mate-slot-${slot}`} className={`flex flex-1 items-start gap-2 rounded border p-1 text-left ${f.active === slot ? "border-blue-500" : "border-slate-300"}`} onClick={() => session.activate(slot)}>
              <span className={`flex h-5 w-5 items-center justify-center rounded-full border text-xs ${set ? "bg-blue-600 text-white" : ""}`}>{slot}</span>
              <span>
                {t.text}
                {t.detail && <small className="block text-slate-500">{t.detail}</small>}
              </span>
            </button>
            {set && (
              <button aria-label={`Clear ${slot.toUpperCase()}`} title={`Clear ${slot.toUpperCase()}`} onClick={() => session.clear(slot)}>
                <X className="h-3 w-3" />
              </button>
            )}
          </div>
        );
      })}
      {needsTwoComponents(f) && <p className="text-amber-600">{kTwoComponents}</p>}
      <h3 className="text-xs font-semibold uppercase">Mate type</h3>
      <div role="radiogroup" aria-label="Mate type" className="grid grid-cols-2 gap-1">
        {types.map((t) => (
          <label key={t} className={`flex items-center gap-1 rounded px-1 ${f.options?.types[0] === t && f.type !== t ? "outline outline-1 outline-blue-400" : ""}`}>
            <input type="radio" name="mate-type" checked={f.type === t} onChange={() => session.chooseType(t)} />
            {mateLabel(t)}
          </label>
        ))}
      </div>
      {session.suggestion() && <p className="text-xs text-slate-500">{session.suggestion()}</p>}
      {takesLimit(f.type) && (
        <div role="radiogroup" aria-label="Value or limit" className="flex gap-3">
          <label>
            <input type="radio" checked={!f.limit} onChange={() => session.edit({ limit: false })} /> Exact value
          </label>
          <label>
            <input type="radio" checked={f.limit} onChange={() => session.edit({ limit: true })} /> Limit (min / max)
          </label>
        </div>
      )}
      {unit && field && !(f.limit && takesLimit(f.type)) && (
        <label className="flex items-center gap-1">
          {field.label}
          <input autoFocus aria-label={field.aria} placeholder={field.placeholder} value={f.value} onChange={(e) => session.edit({ value: e.target.value })} onKeyDown={onEnter} className="w-24 rounded border px-1" />
          {unit}
        </label>
      )}
      {unit && f.limit && takesLimit(f.type) && (
        <div className="flex items-center gap-1">
          Range
          <input aria-label="Minimum" placeholder="min" value={f.min} onChange={(e) => session.edit({ min: e.target.value })} onKeyDown={onEnter} className="w-16 rounded border px-1" />
          <input aria-label="Maximum" placeholder="max" value={f.max} onChange={(e) => session.edit({ max: e.target.value })} onKeyDown={onEnter} className="w-16 rounded border px-1" />
          {unit}
        </div>
      )}
      {f.type === "gear" && (
        <label className="flex items-center gap-1">
          Ratio
          <input aria-label="Gear ratio (B turns ratio × A)" placeholder="teeth A / teeth B" value={f.ratio} onChange={(e) => session.edit({ ratio: e.target.value })} onKeyDown={onEnter} className="w-24 rounded border px-1" />
          B : A
        </label>
      )}
      {flip && (
        <label className="flex items-center gap-1">
          <input type="checkbox" checked={f.flip} onChange={(e) => session.edit({ flip: e.target.checked })} /> {flip}
        </label>
      )}
      {f.error && <p className="rounded bg-red-50 p-1 text-red-700">{f.error}</p>}
      <footer className="mt-auto flex justify-end gap-2">
        <button onClick={close}>Cancel</button>
        <button data-testid="mate-apply" disabled={!session.enabled} className="font-semibold" onClick={() => void apply()}>
          {f.busy && <Loader2 className="inline h-3 w-3 animate-spin" />} {session.applyLabel}
        </button>
      </footer>
    </section>
  );
}

export interface InsertDialogProps {
  modelId: string;
  controller: AssemblyController;
  /** The shell's component chooser, when it offers one; rejects with code "cancelled" when dismissed. */
  pickComponentFile?: () => Promise<string>;
  onClose(): void;
}

export function InsertDialog({ modelId, controller, pickComponentFile, onClose }: InsertDialogProps) {
  const models = useUi((s) => s.models);
  const [busy, setBusy] = useState(false);
  const insert = async (source: Parameters<AssemblyController["insertComponent"]>[1]) => {
    setBusy(true);
    const ok = await controller.insertComponent(modelId, source);
    setBusy(false);
    if (ok) onClose();
  };
  const browse = async () => {
    let path: string;
    try {
      path = await pickComponentFile!();
    } catch {
      return;
    }
    await insert(fileSource(path));
  };
  return (
    <div role="dialog" aria-modal="true" aria-label={kInsertTitle} className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`}>
      <div style={{ width: 440 }} className="rounded bg-white p-4 text-sm shadow-lg">
        <h2 className="mb-2 font-semibold">{kInsertTitle}</h2>
        <p className="mb-2">{kInsertText}</p>
        <h3 className="text-xs font-semibold uppercase">Open models</h3>
        {insertChoices(models, modelId).map((c) => (
          <button key={c.modelId} disabled={busy} className="block w-full rounded p-1 text-left hover:bg-slate-100" onClick={() => void insert(c.source)}>
            {c.name}
            <small className="block text-slate-500">{c.detail}</small>
          </button>
        ))}
        {pickComponentFile && (
          <button disabled={busy} onClick={() => void browse()}>
            {" Browse for a file…"}
          </button>
        )}
        <footer className="mt-3 flex justify-end">
          <button onClick={onClose}>Cancel</button>
        </footer>
      </div>
    </div>
  );
}

function Floating({ title, width, onClose, children }: { title: string; width: number; onClose: () => void; children: ReactNode }) {
  return (
    <section role="dialog" aria-label={title} style={{ width }} className="absolute top-2 right-2 z-20 rounded border border-slate-300 bg-white p-2 text-sm shadow">
      <header className="mb-1 flex items-center">
        <h2 className="flex-1 font-semibold">{title}</h2>
        <button aria-label="Close" title="Close" onClick={onClose}>
          <X className="h-4 w-4" />
        </button>
      </header>
      {children}
    </section>
  );
}

export function ExplodePanel({ modelId, controller, onClose }: { modelId: string; controller: AssemblyController; onClose: () => void }) {
  const [value, setValue] = useState(() => explodeStart(controller.explodeFactor(modelId)));
  useEffect(() => {
    controller.setExplode(modelId, value);
    // Only the panel's own changes set the factor; closing sets it to 0.
  }, [value]);
  useEffect(() => () => controller.setExplode(modelId, 0), [controller, modelId]);
  return (
    <Floating title="Exploded view" width={300} onClose={onClose}>
      <label className="flex items-center gap-2">
        Spread
        <input type="range" aria-label="Explode factor" min={0} max={2} step={0.05} value={value} onChange={(e) => setValue(Number(e.target.value))} />
        <span>{explodeText(value)}</span>
      </label>
      <p className="text-xs text-slate-500">{kExplodeNote}</p>
    </Floating>
  );
}

export interface BomPanelProps {
  modelId: string;
  controller: AssemblyController;
  saveTextFile?: (name: string, text: string) => Promise<unknown>;
  onClose(): void;
}

function download(name: string, text: string, type: string): void {
  const url = URL.createObjectURL(new Blob([text], { type }));
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

export function BomPanel({ modelId, controller, saveTextFile, onClose }: BomPanelProps) {
  const store = useUiStoreApi();
  const refresh = useRefresh();
  const revision = useUi((s) => asAssemblyState(s.assemblies[modelId])?.report.revision);
  const prefs = useUi((s) => s.prefs);
  const save = useRef(saveTextFile);
  save.current = saveTextFile;
  const model = useMemo(
    () =>
      new BomPanelModel(modelId, {
        store,
        bom: (m, d, st) => controller.bom(m, d, st),
        saveTextFile: saveTextFile ? (name, text) => save.current!(name, text) : undefined,
        download,
        clipboard: typeof navigator !== "undefined" && navigator.clipboard ? navigator.clipboard : null,
        onChange: refresh,
      }),
    // Whether the shell can save text files does not change while the panel is open.
    [modelId, store, controller, refresh],
  );
  useEffect(() => void model.refresh(), [model, revision, prefs.customDensity, prefs.material]);
  const answer = model.answer;
  return (
    <Floating title="Bill of materials" width={400} onClose={onClose}>
      <div className="mb-2 flex flex-wrap items-center gap-1">
        <select aria-label="Material for masses" value={model.densityId} onChange={(e) => void model.choose({ densityId: e.target.value }).then(refresh)}>
          {densityChoices(prefs).map((c) => (
            <option key={c.id} value={c.id}>
              {c.label}
            </option>
          ))}
        </select>
        <select aria-label="BOM structure" title="Top level, indented (sub-assembly contents) or flat (all parts)" value={model.structure} onChange={(e) => void model.choose({ structure: e.target.value as Structure }).then(refresh)}>
          {kStructures.map((s) => (
            <option key={s.id} value={s.id}>
              {s.label}
            </option>
          ))}
        </select>
        <button disabled={!answer} onClick={() => void model.copy()}>
          Copy CSV
        </button>
        <button disabled={!answer} onClick={() => void model.save()}>
          Save CSV…
        </button>
      </div>
      {!answer ? (
        <p>
          <Loader2 className="inline h-3 w-3 animate-spin" />
          {" Computing…"}
        </p>
      ) : (
        <>
          {/* Every cell keeps a gap to the next: the narrow panel sizes the columns to their texts. */}
          <table data-testid="bom-table" className="w-full text-left [&_td]:px-1 [&_th]:whitespace-nowrap [&_th]:px-1">
            <thead>
              <tr>
                <th>#</th>
                <th>Part</th>
                <th>Qty</th>
                <th>Volume</th>
                <th>Mass</th>
                <th>Material</th>
              </tr>
            </thead>
            <tbody>
              {bomRows(answer, model.choice()).map((r, i) => (
                <tr key={i}>
                  <td>{r.number}</td>
                  <td style={{ paddingLeft: `calc(0.25rem + ${r.indent}px)` }} title={r.tooltip}>
                    {r.name} <small className="rounded bg-slate-100 px-1">{r.tag}</small>
                  </td>
                  <td>{r.quantity}</td>
                  <td>{r.volume}</td>
                  <td>{r.mass}</td>
                  <td data-testid="bom-material">{r.material}</td>
                </tr>
              ))}
            </tbody>
            <tfoot>
              <tr className="font-semibold">
                <td />
                <td>{bomFooter(answer).label}</td>
                <td>{bomFooter(answer).quantity}</td>
                <td />
                <td>{bomFooter(answer).mass}</td>
                <td />
              </tr>
            </tfoot>
          </table>
          {excludedLine(answer) && <p className="text-xs text-slate-500">{excludedLine(answer)}</p>}
        </>
      )}
    </Floating>
  );
}

export interface InterferencePanelProps {
  modelId: string;
  controller: AssemblyController;
  viewport: { setBodyColor(key: string, colour: string): void; fitBox(box: Box): void };
  onClose(): void;
}

export function InterferencePanel({ modelId, controller, viewport, onClose }: InterferencePanelProps) {
  const store = useUiStoreApi();
  const refresh = useRefresh();
  const revision = useUi((s) => asAssemblyState(s.assemblies[modelId])?.report.revision);
  // The viewport adapter may be a new object on every render; the panel's model must not be.
  const view = useRef(viewport);
  view.current = viewport;
  const model = useMemo(
    () =>
      new InterferencePanelModel(modelId, {
        store,
        interference: (m) => controller.interference(m),
        setBodyColor: (k, c) => view.current.setBodyColor(k, c),
        fitBox: (b) => view.current.fitBox(b),
        onChange: refresh,
      }),
    [modelId, store, controller, refresh],
  );
  useEffect(() => void model.refresh(), [model, revision]);
  useEffect(() => () => model.close(), [model]);
  const answer = model.answer;
  return (
    <Floating title="Interference" width={300} onClose={onClose}>
      <div className="mb-1 flex items-center gap-2">
        <span className="flex-1">{interferenceStatus(answer)}</span>
        <button onClick={() => void model.check()}>
          {model.running && <Loader2 className="inline h-3 w-3 animate-spin" />} Check again
        </button>
      </div>
      {answer && answer.pairs.length === 0 && <p className="text-green-700">{kNoInterference}</p>}
      {answer && answer.pairs.length > 0 && (
        <ul data-testid="interference-list">
          {answer.pairs.map((p, i) => {
            const t = pairTexts(p);
            return (
              <li key={i}>
                <button aria-pressed={model.selected === i} className={`w-full rounded p-1 text-left ${model.selected === i ? "bg-red-50" : ""}`} onClick={() => model.click(i)}>
                  <span className="mr-1 inline-block h-2 w-2 rounded-full bg-red-600" />
                  {t.title}
                  <small className="block text-slate-500">{t.detail}</small>
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Floating>
  );
}
