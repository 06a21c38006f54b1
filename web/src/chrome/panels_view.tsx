// The model browser, inspector and section panel on screen; what they show
// comes from panels.ts and the store.
import { useEffect, useMemo, useRef, useState } from "react";
import { LongPress } from "./long_press";
import { useStore } from "zustand";
import { Box, ChevronDown, ChevronRight, Copy, Eye, EyeOff, Maximize, TriangleAlert, X } from "lucide-react";
import type { ModelSummary } from "../bridge/model_source";
import { isModelDirty, type EntityRef, type UiStore } from "../store/ui_store";
import { formatLength, formatMass, formatVolume, type DisplayFormat } from "../units/display_units";
import { durationText } from "../flows/flows";
import { selectionText, entityLabel } from "../flows/status_texts";
import { PointerMenu } from "./pointer_menu";
import { menuAction, type PointerMenuItem } from "./ribbon";
import { chosenDensity, entityTitle, faceSection, geometryRows, geometrySource, initialMaterial, kMaterialChoices, measuredTarget, type GeometryQueries, type GeometryRow } from "./panels";
import { MeasureRunner, type MeasureResult, type MeasureState } from "../panels/analysis/measure";
import { figureText } from "../panels/analysis/mass";
import { splitBodyKey } from "../store/body_keys";
import { browserEmpty, browserFooter, browserRows, densityText, extentsText, listedIds, massRows, modelArrived, offsetField, offsetRange, rangeText, sliderRange, shownWarnings, sourceRow, typedOffset, unitsRow, warningTip } from "./panels";
import type { FeatureLike } from "../part/catalogue";

/** The features of a part's stored state, for naming them in its warnings; none for other models. */
const featuresOfPart = (part: { document?: { features?: unknown } } | undefined): FeatureLike[] =>
  Array.isArray(part?.document?.features) ? (part.document.features as FeatureLike[]) : [];

function Highlight({ text, match }: { text: string; match: [number, number] | null }) {
  if (!match) return <>{text}</>;
  return (
    <>
      {text.slice(0, match[0])}
      <mark>{text.slice(match[0], match[1])}</mark>
      {text.slice(match[1])}
    </>
  );
}

export interface BrowserActions {
  select(entities: EntityRef[], toggle: boolean): void;
  fitBody(key: string): void;
  fitModel(modelId: string): void;
  closeModel(modelId: string): void;
  isolate(key: string): void;
  showAll(modelId?: string): void;
  topology(key: string): { faceIds: ArrayLike<number>; edgeIds: ArrayLike<number> } | null;
  hide(): void;
}

export function ModelBrowser({ store, actions }: { store: UiStore; actions: BrowserActions }) {
  const models = useStore(store, (s) => s.models);
  const active = useStore(store, (s) => s.activeModelId);
  const collapsed = useStore(store, (s) => s.collapsed);
  const selection = useStore(store, (s) => s.selection);
  const hidden = useStore(store, (s) => s.hiddenBodies);
  const bodyColors = useStore(store, (s) => s.bodyColors);
  const hover = useStore(store, (s) => s.hover);
  const [filter, setFilter] = useState("");
  const listed = useRef<string[]>(models.map((m) => m.modelId));
  useEffect(() => {
    if (modelArrived(listed.current, models)) setFilter("");
    listed.current = models.map((m) => m.modelId);
  }, [models]);
  const [open, setOpen] = useState<Record<string, "faces" | "edges" | "body">>({});
  const [menu, setMenu] = useState<{ at: { x: number; y: number }; items: PointerMenuItem[] } | null>(null);
  // A long press on touch opens the row's context menu, as a right click does.
  const longPress = useMemo(
    () => new LongPress((at) => document.elementFromPoint(at.x, at.y)?.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: at.x, clientY: at.y }))),
    [],
  );
  const rows = browserRows(models, filter, collapsed, selection, hidden, hover);
  const empty = browserEmpty(models, rows, filter);
  const footer = browserFooter(models, hidden);
  const s = store.getState();
  return (
    <div className="flex h-full flex-col text-sm">
      <div className="flex items-center justify-between px-2 py-1 font-semibold">
        Model
        <button aria-label="Hide model browser" title="Hide model browser" onClick={actions.hide}><X className="h-4 w-4" /></button>
      </div>
      <div className="flex px-2">
        <input
          className="w-full rounded border border-slate-300 px-1"
          placeholder="Filter bodies"
          aria-label="Filter bodies"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Escape") {
              setFilter("");
              e.currentTarget.blur();
            }
          }}
        />
        {filter && <button aria-label="Clear filter" onClick={() => setFilter("")}>×</button>}
      </div>
      <div
        className="min-h-0 flex-1 overflow-y-auto"
        role="tree"
        onPointerDown={(e) => longPress.down(e)}
        onPointerMove={(e) => longPress.move(e)}
        onPointerUp={() => longPress.up()}
        onPointerCancel={() => longPress.cancel()}
        onClickCapture={(e) => {
          if (longPress.takeClick()) e.stopPropagation();
        }}
      >
        {empty?.map((line) => <p key={line} className="px-2 text-slate-500">{line}</p>)}
        {rows.map((row) => (
          <div key={row.model.modelId} role="treeitem" aria-expanded={row.expanded}>
            <div
              className={`flex items-center gap-1 px-1 ${row.model.modelId === active && models.length > 1 ? "font-semibold" : ""}`}
              title={row.model.sourcePath ?? undefined}
              onContextMenu={(e) => {
                e.preventDefault();
                setMenu({
                  at: { x: e.clientX, y: e.clientY },
                  items: [
                    menuAction("Zoom to fit", () => actions.fitModel(row.model.modelId)),
                    menuAction("Show all bodies", () => actions.showAll(row.model.modelId)),
                    { kind: "separator" },
                    menuAction("Close model", () => actions.closeModel(row.model.modelId), true),
                  ],
                });
              }}
              onClick={() => {
                s.setActiveModel(row.model.modelId);
                s.toggleCollapsed(row.model.modelId);
              }}
            >
              {row.expanded ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
              <Box className="h-3 w-3" />
              <span className="flex-1 truncate"><Highlight text={row.model.name} match={row.match} /></span>
              {(row.model.warnings?.length ?? 0) > 0 && (
                <span title={warningTip(row.model, featuresOfPart(s.parts[row.model.modelId]))} className="flex items-center text-amber-600"><TriangleAlert className="h-3 w-3" />{row.model.warnings!.length}</span>
              )}
              <button aria-label="Close model" title="Close model" onClick={(e) => (e.stopPropagation(), actions.closeModel(row.model.modelId))}><X className="h-3 w-3" /></button>
            </div>
            {row.expanded &&
              row.bodies.map((b) => {
                const topo = open[b.key] ? actions.topology(b.key) : null;
                return (
                  <div key={b.key} className={`pl-5 ${b.hidden ? "opacity-50" : ""}`}>
                    <div
                      className={`flex items-center gap-1 ${b.state === "selected" ? "bg-blue-100" : b.hovered ? "bg-slate-100" : ""}`}
                      onMouseEnter={() => s.setHover({ bodyId: b.key, kind: "body" })}
                      onMouseLeave={() => s.setHover(null)}
                      title={b.state === "contains" ? "Contains selection" : undefined}
                      onClick={(e) => actions.select([{ bodyId: b.key, kind: "body" }], e.ctrlKey || e.metaKey || e.shiftKey)}
                      onDoubleClick={() => actions.fitBody(b.key)}
                      onContextMenu={(e) => {
                        e.preventDefault();
                        setMenu({
                          at: { x: e.clientX, y: e.clientY },
                          items: [
                            menuAction("Zoom to fit", () => actions.fitBody(b.key)),
                            menuAction(b.hidden ? "Show" : "Hide", () => s.setBodyHidden(b.key, !b.hidden)),
                            menuAction("Isolate", () => actions.isolate(b.key)),
                            menuAction("Show all", () => actions.showAll()),
                            { kind: "separator" },
                            menuAction("Close model", () => actions.closeModel(row.model.modelId), true),
                          ],
                        });
                      }}
                    >
                      <button aria-label={open[b.key] ? "Collapse body" : "Expand body"} onClick={(e) => (e.stopPropagation(), setOpen((o) => (o[b.key] ? (({ [b.key]: _, ...rest }) => rest)(o) : { ...o, [b.key]: "body" })))}>
                        {open[b.key] ? <ChevronDown className="h-3 w-3" /> : <ChevronRight className="h-3 w-3" />}
                      </button>
                      <span className="h-3 w-3 rounded-sm" style={{ background: bodyColors[b.key] ?? "#9aa5b1" }} />
                      <span className={`flex-1 truncate ${b.state === "contains" ? "italic" : ""}`}><Highlight text={b.body.name} match={b.match} /></span>
                      <button aria-label="Zoom to body" title="Zoom to body" onClick={(e) => (e.stopPropagation(), actions.fitBody(b.key))}><Maximize className="h-3 w-3" /></button>
                      <button aria-label={b.hidden ? "Show body" : "Hide body"} title={b.hidden ? "Show body" : "Hide body"} onClick={(e) => (e.stopPropagation(), s.setBodyHidden(b.key, !b.hidden))}>
                        {b.hidden ? <EyeOff className="h-3 w-3" /> : <Eye className="h-3 w-3" />}
                      </button>
                    </div>
                    {topo && (
                      <div className="pl-4 text-xs">
                        {(["faces", "edges"] as const).map((group) => {
                          const ids = group === "faces" ? topo.faceIds : topo.edgeIds;
                          const listed = open[b.key] === group ? listedIds(ids) : null;
                          return (
                            <div key={group}>
                              <button onClick={() => setOpen((o) => ({ ...o, [b.key]: o[b.key] === group ? "body" : group }))}>{`${group === "faces" ? "Faces" : "Edges"} (${ids.length})`}</button>
                              {listed && (
                                <div className="flex flex-wrap gap-1 pl-2">
                                  {listed.ids.map((id) => (
                                    <button
                                      key={id}
                                      onClick={(e) => actions.select([{ bodyId: b.key, kind: group === "faces" ? "face" : "edge", id }], e.ctrlKey || e.metaKey || e.shiftKey)}
                                      onMouseEnter={() => s.setHover({ bodyId: b.key, kind: group === "faces" ? "face" : "edge", id })}
                                      onMouseLeave={() => s.setHover(null)}
                                    >
                                      {id}
                                    </button>
                                  ))}
                                  {listed.more && <span>{listed.more}</span>}
                                </div>
                              )}
                            </div>
                          );
                        })}
                      </div>
                    )}
                  </div>
                );
              })}
          </div>
        ))}
      </div>
      {menu && <PointerMenu items={menu.items} at={menu.at} shortcutOf={() => ""} onClose={() => setMenu(null)} />}
      <div className="flex items-center gap-2 border-t border-slate-200 px-2 py-1 text-xs text-slate-500">
        {footer.text}
        {footer.hidden && <button className="ml-auto" onClick={() => actions.showAll()}>{footer.hidden}</button>}
      </div>
    </div>
  );
}

function Section({ title, meta, children }: { title: string; meta?: string; children: React.ReactNode }) {
  const [open, setOpen] = useState(true);
  return (
    <section className="border-b border-slate-200 px-2 py-1">
      <button className="flex w-full justify-between font-semibold" aria-expanded={open} onClick={() => setOpen(!open)}>
        {title}
        {meta && <span className="text-xs font-normal text-slate-500">{meta}</span>}
      </button>
      {open && <div className="text-xs">{children}</div>}
    </section>
  );
}

function CopyButton({ label, text }: { label: string; text: string }) {
  const [copied, setCopied] = useState(false);
  return (
    <button
      aria-label={`Copy ${label}`}
      data-tip="Copy value"
      className="ml-1 text-slate-400"
      onClick={() =>
        void navigator.clipboard?.writeText(text).then(() => {
          setCopied(true);
          setTimeout(() => setCopied(false), 1100);
        }, () => undefined)
      }
    >
      {/* An inline icon: the window's fonts need not hold a copy sign. */}
      {copied ? "Copied" : <Copy aria-hidden="true" className="inline h-3 w-3 align-[-2px]" />}
    </button>
  );
}

function Rows({ rows }: { rows: ReadonlyArray<GeometryRow> }) {
  return (
    <table className="w-full">
      <tbody>
        {rows.map(([k, v, copy, emphasis]) => (
          <tr key={k}>
            <td className="pr-2 text-slate-500">{k}</td>
            <td className={`[overflow-wrap:anywhere] ${emphasis ? "font-semibold" : ""}`}>
              {v}
              {copy && <CopyButton label={k} text={copy} />}
            </td>
          </tr>
        ))}
      </tbody>
    </table>
  );
}

const kAxisColours = ["text-red-600", "text-green-600", "text-blue-600"];

function BoxTable({ min, max, f }: { min: [number, number, number]; max: [number, number, number]; f: DisplayFormat }) {
  const n = (mm: number) => formatLength(mm, f).replace(` ${f.unit}`, "");
  return (
    <div className="mt-1">
      <table className="w-full text-right">
        <thead>
          <tr className="text-slate-500"><th /><th>Min</th><th>Max</th><th>Size</th></tr>
        </thead>
        <tbody>
          {[0, 1, 2].map((i) => (
            <tr key={i}>
              <td className={`text-left font-semibold ${kAxisColours[i]}`}>{"XYZ"[i]}</td>
              <td>{n(min[i]!)}</td>
              <td>{n(max[i]!)}</td>
              <td>{n(max[i]! - min[i]!)}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="flex justify-between"><span className="text-slate-500">Extents</span><span>{extentsText(min, max, f).shown}</span></div>
    </div>
  );
}

export interface InspectorProps {
  store: UiStore;
  kernelName?: string;
  geometry?: GeometryQueries | null;
  /** The measurement of one face or edge (exact through the shell when it offers one). */
  measure?: ((selection: readonly EntityRef[]) => Promise<MeasureResult>) | null;
  /** The core's exact mass properties of one body (the Mass properties card's source), when the shell offers them. */
  exactMass?: ((modelId: string, bodyId: string | null) => Promise<unknown>) | null;
  onHide: () => void;
}

/** The core's exact surface area of the one selected body, once it has answered for the body's revision. */
function useExactBodyArea(selection: readonly EntityRef[], models: readonly ModelSummary[], exactMass: InspectorProps["exactMass"]): { key: string; area: number } | null {
  const one = selection.length === 1 && selection[0]!.kind === "body" ? selection[0]!.bodyId : null;
  const { modelId, bodyId } = splitBodyKey(one ?? "");
  const revision = models.find((m) => m.modelId === modelId)?.revision ?? 0;
  const wanted = one ? `${one}@${revision}` : "";
  const [answer, setAnswer] = useState<{ wanted: string; area: number | null } | null>(null);
  useEffect(() => {
    if (!exactMass || !wanted) return;
    let current = true;
    const take = (value: unknown) => {
      const a = (value && typeof value === "object" ? value : {}) as { area?: unknown; exact?: unknown };
      const area = a.exact !== false && typeof a.area === "number" && Number.isFinite(a.area) ? a.area : null;
      if (current) setAnswer({ wanted, area });
    };
    exactMass(modelId, bodyId).then(take, () => take(null));
    return () => void (current = false);
    // The key names the body and its revision.
  }, [exactMass, wanted]);
  return one && answer && answer.wanted === wanted && answer.area !== null ? { key: one, area: answer.area } : null;
}

export function Inspector({ store, kernelName, geometry, measure, exactMass = null, onHide }: InspectorProps) {
  const s = useStore(store, (x) => x);
  const exactArea = useExactBodyArea(s.selection, s.models, exactMass);
  const [measured, setMeasured] = useState<MeasureState>({ kind: "idle" });
  const runner = useMemo(() => new MeasureRunner(measure ?? null, setMeasured), [measure]);
  useEffect(() => () => runner.cancel(), [runner]);
  useEffect(() => runner.update(measuredTarget(s.selection), s.models), [runner, s.selection, s.models]);
  // The selector starts at the preference and never writes it back.
  const [material, setMaterial] = useState(() => initialMaterial(s.prefs.material));
  const model: ModelSummary | undefined = s.models.find((m) => m.modelId === s.activeModelId);
  const f: DisplayFormat = { unit: s.prefs.units, decimals: s.prefs.decimals };
  const header = (
    <div className="flex items-center justify-between px-2 py-1 font-semibold">
      Inspector
      <button aria-label="Hide inspector" title="Hide inspector" onClick={onHide}><X className="h-4 w-4" /></button>
    </div>
  );
  if (!model) {
    return (
      <div className="text-sm">
        {header}
        <p className="px-2">Nothing to inspect yet.</p>
        <p className="px-2 text-slate-500">Open a model to see its properties.</p>
      </div>
    );
  }
  const selected = [...new Set(s.selection.map((e) => e.bodyId))];
  const bodies = selected.length ? model.bodies.filter((b) => selected.includes(`${model.modelId}/${b.bodyId}`)) : model.bodies;
  const mass = massRows(bodies.map((b) => ({ name: b.name, material: b.material ?? null, mass: b.mass ?? null, volume: b.volume ?? null })), chosenDensity(material, s.prefs.customDensity));
  // The geometry rows take a body's volume from its record, as the mass properties below do, and its area
  // from the core's mass properties, as the Mass properties card does.
  const queries: GeometryQueries | null = geometry
    ? {
        ...geometry,
        bodyRecord: (key) => {
          const { modelId, bodyId } = splitBodyKey(key);
          const record = s.models.find((m) => m.modelId === modelId)?.bodies.find((b) => b.bodyId === bodyId);
          const area = exactArea?.key === key ? exactArea.area : null;
          return record || area !== null ? { ...record, area } : null;
        },
      }
    : null;
  const source = geometrySource(s.selection, measured, queries?.bodyRecord, queries ?? undefined);
  const bbox = model.bbox;
  const warnings = shownWarnings(model, featuresOfPart(s.parts[model.modelId]));
  return (
    <div className="h-full overflow-y-auto text-sm">
      {header}
      <Section title="Selection" meta={String(s.selection.length)}>
        {s.selection.length === 0 ? (
          <p>Click a face, edge or vertex in the viewport, or a body in the browser.</p>
        ) : s.selection.length === 1 ? (
          <p>{queries ? entityTitle(s.selection[0]!, queries, f, source.measured) : entityLabel(s.models, s.selection[0]!)}</p>
        ) : (
          <p>{selectionText(s.models, s.selection)}</p>
        )}
      </Section>
      {geometry && s.selection.length > 0 && (
        <Section title="Geometry" meta={source.meta}>
          <Rows rows={geometryRows(s.selection, queries ?? geometry, f, source.measured)} />
        </Section>
      )}
      {(mass.volume > 0 || mass.fromRecords) && (
        <Section title="Mass properties" meta={selected.length ? `${selected.length} selected` : "Model"}>
          {!mass.fromRecords && (
            <label className="flex items-center justify-between text-xs">
              <span className="text-slate-500">Estimate with</span>
              <select aria-label="Material" value={material} onChange={(e) => setMaterial(e.target.value)}>
                {kMaterialChoices.map((m) => <option key={m.id} value={m.id}>{m.name}</option>)}
              </select>
            </label>
          )}
          <Rows
            rows={[
              // Without records the part has no material (as its history says); the choice above only estimates.
              ["Material", mass.fromRecords ? (mass.material ?? "—") : "No material"] as GeometryRow,
              ["Density", densityText(mass.density)],
              ["Mass", figureText(formatMass(mass.mass), bodies)],
              ["Volume", figureText(formatVolume(mass.volume, f), bodies)],
            ]}
          />
          {bbox && <BoxTable min={bbox.min} max={bbox.max} f={f} />}
          {mass.note && <p className="text-amber-700">{mass.note}</p>}
        </Section>
      )}
      <Section title="Model info">
        <Rows
          rows={[
            ["Name", model.name],
            ...(model.kind === "part" ? [["Type", `Parametric part · revision ${model.revision ?? 0}`] as [string, string]] : []),
            ["Source", sourceRow(model)],
            ["Units", unitsRow(s.prefs.units)],
            ["Bodies", String(model.bodies.length)],
            ["Kernel load", durationText(model.loadMs)],
            ...(s.status.clientMs !== null ? [["Viewer load", durationText(s.status.clientMs)] as [string, string]] : []),
            ...(kernelName ? [["Kernel", kernelName] as [string, string]] : []),
            ...(model.kind === "part" && isModelDirty(model) ? [["State", "Unsaved changes"] as [string, string]] : []),
          ]}
        />
        <p className="mt-1 font-semibold">{`Warnings ${warnings.length}`}</p>
        {warnings.length === 0 ? <p>{model.kind === "imported" ? "No import warnings." : "No warnings."}</p> : <ul className="list-disc pl-4">{warnings.map((w, i) => <li key={i}>{w}</li>)}</ul>}
      </Section>
    </div>
  );
}

type FaceSample = (ref: EntityRef) => { point: [number, number, number]; normal: [number, number, number]; planar: boolean } | null;

export function SectionPanel({ store, towardsCamera, faceSample, onClose, onOff }: { store: UiStore; towardsCamera: () => [number, number, number]; faceSample?: FaceSample; onClose: () => void; onOff: () => void }) {
  const section = useStore(store, (s) => s.section);
  const selection = useStore(store, (s) => s.selection);
  const atFace = faceSample ? faceSection(selection, faceSample) : null;
  const models = useStore(store, (s) => s.models);
  const prefs = useStore(store, (s) => s.prefs);
  const f: DisplayFormat = { unit: prefs.units, decimals: prefs.decimals };
  const [text, setText] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const boxes = models.flatMap((m) => (m.bbox ? [m.bbox] : []));
  const range = offsetRange(boxes, section.normal);
  const slider = range ? sliderRange(range) : null;
  const set = store.getState().setSection;
  const axis = (a: "x" | "y" | "z") => {
    const k = a === "x" ? 0 : a === "y" ? 1 : 2;
    const normal: [number, number, number] = [0, 0, 0];
    normal[k] = 1;
    const r = offsetRange(boxes, normal);
    set({ source: a, normal, offset: r ? (r.min + r.max) / 2 : 0, flip: towardsCamera()[k]! < 0, enabled: true });
  };
  const commit = () => {
    if (text === null) return;
    const v = typedOffset(text, prefs.units);
    if ("mm" in v) {
      set({ offset: v.mm });
      setText(null);
      setError(null);
    } else setError(v.error);
  };
  return (
    <div role="region" aria-label="Section view" className="absolute top-2 left-2 z-10 w-64 rounded border border-slate-300 bg-white p-2 text-sm shadow">
      <div className="flex items-center justify-between font-semibold">
        Section view
        <button aria-label="Close panel (keeps the section)" title="Close panel (keeps the section)" onClick={onClose}><X className="h-4 w-4" /></button>
      </div>
      <div className="my-1 flex gap-1">
        {(["x", "y", "z"] as const).map((a) => (
          <button key={a} title={`Plane perpendicular to ${a.toUpperCase()}`} aria-pressed={section.source === a} className={section.source === a ? "font-semibold underline" : ""} onClick={() => axis(a)}>{a}</button>
        ))}
        <button title={atFace ? "Cut at the selected planar face" : "Select a planar face first"} disabled={!atFace} aria-pressed={section.source === "face"} className={section.source === "face" ? "font-semibold underline" : "disabled:opacity-40"} onClick={() => atFace && set(atFace)}>Face</button>
      </div>
      <label className="block">
        Offset
        {range && <span className="ml-2 text-xs text-slate-500">{rangeText(range, f)}</span>}
        {slider && (
          <input type="range" className="w-full" min={slider.min} max={slider.max} step={slider.step} value={section.offset} onChange={(e) => set({ offset: Number(e.target.value) })} />
        )}
        <input
          className="w-full rounded border border-slate-300 px-1"
          value={text ?? offsetField(section.offset, prefs.units)}
          onChange={(e) => setText(e.target.value)}
          onBlur={commit}
          onKeyDown={(e) => e.key === "Enter" && commit()}
        />
      </label>
      {error && <p className="text-xs text-red-700">{error}</p>}
      <label className="flex items-center gap-1"><input type="checkbox" checked={section.flip} onChange={(e) => set({ flip: e.target.checked })} /> Flip side</label>
      <p className="mt-1 text-xs text-slate-500">Drag the arrow in the viewport to move the plane.</p>
      <button onClick={onOff}>Turn off</button>
    </div>
  );
}
