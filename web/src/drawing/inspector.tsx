// The drawing inspector: the selected view, dimension, annotation or edge,
// the sheet defaults, the shown sheet and the title block. Every change is
// one `apply` without an error title of its own.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ChevronRight, EyeOff, X } from "lucide-react";
import { useUi } from "../store/hooks";
import { useDrawingApi } from "./api_context";
import { annotationLabel, firstSheetId, kCharacteristics, kOrientations, kOrientationNames, kSheetSizes, readScale, scaleLabel, sheetLabel, sheetOfView, shownSheet, viewTitle } from "./labels";
import {
  annotationTextPatch, bomColumnTicked, bomColumnsPatch, datumsPatch, decimalsPatch, dimensionLine, dimensionTitle, edgeLines, explodePatch,
  fcfTolerancePatch, kFitShows, kTitleBlockFields, kToleranceKinds, noteHeightPatch, optionalTextPatch, titleBlockOp, toleranceKindPatch,
  toleranceMemberPatch, viewFlags, viewScalePatch,
} from "./panels";
import type { DocAnnotation, DocDimension, DocView, DrawingState, Rec } from "./state";
import { asSelection, dimensionGdtForm, edgeIdOf, findEdge, symbolOperation, type SymbolForm } from "./tools";
import { SymbolDialog } from "./dialogs";

/** A text field with its own copy: commits on blur when changed, Enter leaves it, Escape restores it. */
function TextField(props: { label: string; value: string; placeholder?: string; rows?: number; onCommit(text: string): void }) {
  const [text, setText] = useState(props.value);
  useEffect(() => setText(props.value), [props.value]);
  const commit = () => {
    if (text !== props.value) props.onCommit(text);
  };
  const keys = (e: React.KeyboardEvent<HTMLInputElement | HTMLTextAreaElement>) => {
    if (e.key === "Enter" && !props.rows) (e.target as HTMLElement).blur();
    if (e.key === "Escape") {
      setText(props.value);
      e.stopPropagation();
    }
  };
  return (
    <label className="flex flex-col text-xs">
      {props.label}
      {props.rows ? (
        <textarea rows={props.rows} value={text} placeholder={props.placeholder} onChange={(e) => setText(e.target.value)} onBlur={commit} onKeyDown={keys} />
      ) : (
        <input value={text} placeholder={props.placeholder} onChange={(e) => setText(e.target.value)} onBlur={commit} onKeyDown={keys} />
      )}
    </label>
  );
}

function Select(props: { label: string; value: string; options: ReadonlyArray<readonly [string, string]>; onChange(value: string): void }) {
  return (
    <label className="flex flex-col text-xs">
      {props.label}
      <select value={props.value} onChange={(e) => props.onChange(e.target.value)}>
        {props.options.map(([value, label]) => (
          <option key={value} value={value}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

function Check(props: { label: string; checked: boolean; onChange(on: boolean): void }) {
  return (
    <label className="flex items-center gap-1 text-xs">
      <input type="checkbox" checked={props.checked} onChange={(e) => props.onChange(e.target.checked)} />
      {props.label}
    </label>
  );
}

function Section(props: { title: string; initiallyOpen: boolean; children: ReactNode }) {
  const [open, setOpen] = useState(props.initiallyOpen);
  return (
    <section className="border-b border-slate-200 p-2">
      <button className="flex w-full items-center gap-1 text-xs font-semibold" onClick={() => setOpen(!open)}>
        <ChevronRight className="h-3 w-3" style={{ transform: open ? "rotate(90deg)" : undefined }} />
        {props.title}
      </button>
      {open && <div className="mt-2 flex flex-col gap-2">{props.children}</div>}
    </section>
  );
}

const sizes = kSheetSizes.map((s) => [s, s] as const);
const orientations = kOrientations.map((o) => [o, kOrientationNames[o]] as const);

export function DrawingInspector({ modelId, onHide }: { modelId: string; onHide(): void }) {
  const api = useDrawingApi();
  const state = useUi((s) => s.drawings[modelId] as DrawingState | undefined);
  const selection = asSelection(useUi((s) => s.drawingSelection));
  const recorded = useUi((s) => s.drawingSheet[modelId]);
  const setSelection = useUi((s) => s.setDrawingSelection);
  const [gdt, setGdt] = useState<SymbolForm | null>(null);
  // The sheet sections start open only when nothing was selected as they first appeared.
  const sheetsOpen = useRef(selection === null);
  if (!state) return null;
  const doc = state.document;
  const send = (ops: Rec[]) => void api.apply(modelId, ops);
  const several = state.sheets.length > 1;
  const sheetOptions = state.sheets.map((s) => [s.id, sheetLabel(s)] as const);

  let selected: ReactNode = null;
  if (selection?.kind === "view") {
    const v = doc.views.find((x) => x.id === selection.id);
    if (v) selected = <ViewSection key={`v:${v.id}`} v={v} state={state} several={several} sheetOptions={sheetOptions} send={send} showSheet={(id) => api.showSheet(modelId, id)} />;
  } else if (selection?.kind === "dimension") {
    const d = doc.dimensions.find((x) => x.id === selection.id);
    if (d) selected = <DimensionSection key={`d:${d.id}`} d={d} state={state} send={send} openGdt={() => setGdt(dimensionGdtForm(d))} />;
  } else if (selection?.kind === "annotation") {
    const a = doc.annotations.find((x) => x.id === selection.id);
    if (a) selected = <AnnotationSection key={`a:${a.id}`} a={a} state={state} several={several} sheetOptions={sheetOptions} send={send} />;
  } else if (selection?.kind === "edge") {
    const lines = edgeLines(findEdge(state, selection.view, edgeIdOf(selection.ref)));
    selected = (
      <Section key={`e:${selection.view}:${selection.ref}`} title={`Edge ${selection.ref}`} initiallyOpen>
        {lines.map((l, i) => (
          <div key={i} className="text-xs">
            {l}
          </div>
        ))}
      </Section>
    );
  }

  const defaults = doc.sheet;
  const shown = shownSheet(state, recorded);
  const override = doc.sheets?.find((s) => s.id === shown?.id);
  const updateSheet = (patch: Rec, sheet?: string) => send([{ op: "update_sheet", ...(sheet ? { sheet } : {}), patch }]);

  return (
    <div className="flex h-full flex-col overflow-auto text-sm">
      <header className="flex items-center gap-1 border-b border-slate-200 p-2 font-semibold">
        Inspector
        <span className="ml-auto" />
        {selection && (
          <button aria-label="Clear selection" onClick={() => setSelection(null)}>
            <X className="h-4 w-4" />
          </button>
        )}
        <button aria-label="Hide inspector" onClick={onHide}>
          <EyeOff className="h-4 w-4" />
        </button>
      </header>
      {selected}
      <Section title={several ? "Sheet defaults" : "Sheet"} initiallyOpen={sheetsOpen.current}>
        <Select label="Size" value={defaults.size ?? "A3"} options={sizes} onChange={(size) => updateSheet({ size })} />
        <Select label="Orientation" value={defaults.orientation ?? "landscape"} options={[["landscape", "Landscape"], ["portrait", "Portrait"]]} onChange={(orientation) => updateSheet({ orientation })} />
        <Select
          label="Projection"
          value={defaults.projection ?? "first-angle"}
          options={[["first-angle", "First angle (ISO)"], ["third-angle", "Third angle (ASME)"]]}
          onChange={(projection) => updateSheet({ projection })}
        />
        <TextField label="Scale" value={scaleLabel(defaults.scale)} onCommit={(t) => {
          const scale = readScale(t);
          if (scale !== null) updateSheet({ scale });
        }} />
      </Section>
      {several && shown && (
        <Section title={`This sheet · ${sheetLabel(shown)}`} initiallyOpen={sheetsOpen.current}>
          <TextField label="Name" value={override?.name ?? ""} placeholder={`Sheet ${shown.index + 1}`} onCommit={(t) => updateSheet({ name: t.trim() === "" ? null : t.trim() }, shown.id)} />
          <Select
            label="Size"
            value={override?.size ?? ""}
            options={[["", `Drawing default (${defaults.size ?? "A3"})`], ...sizes]}
            onChange={(size) => updateSheet({ size: size === "" ? null : size }, shown.id)}
          />
          <Select
            label="Orientation"
            value={override?.orientation ?? ""}
            options={[["", "Drawing default"], ["landscape", "Landscape"], ["portrait", "Portrait"]]}
            onChange={(o) => updateSheet({ orientation: o === "" ? null : o }, shown.id)}
          />
          <TextField
            label="Scale"
            value={override?.scale !== undefined ? scaleLabel(override.scale) : ""}
            placeholder={`Default (${scaleLabel(defaults.scale)})`}
            onCommit={(t) => {
              const patch = viewScalePatch(t);
              if (patch) updateSheet(patch, shown.id);
            }}
          />
        </Section>
      )}
      <Section title="Title block" initiallyOpen={sheetsOpen.current}>
        {kTitleBlockFields.map(([key, label]) => (
          <TextField key={key} label={label} value={String(doc.titleBlock?.[key] ?? "")} onCommit={(t) => send([titleBlockOp(key, t)])} />
        ))}
      </Section>
      {gdt && (
        <SymbolDialog
          initial={gdt}
          onClose={() => setGdt(null)}
          onAdd={(form) => {
            setGdt(null);
            send([symbolOperation(form)]);
          }}
        />
      )}
    </div>
  );
}

function ViewSection(props: {
  v: DocView;
  state: DrawingState;
  several: boolean;
  sheetOptions: ReadonlyArray<readonly [string, string]>;
  send(ops: Rec[]): void;
  showSheet(id: string): void;
}) {
  const { v, state, send } = props;
  const doc = state.document;
  const update = (patch: Rec | null) => patch && send([{ op: "update_view", id: v.id, patch }]);
  const flags = viewFlags(v);
  const standard = (v.type ?? "standard") === "standard";
  return (
    <Section title={`View · ${viewTitle(v)}`} initiallyOpen>
      {standard && <Select label="Orientation" value={v.orientation ?? "front"} options={orientations} onChange={(orientation) => update({ orientation })} />}
      <TextField label="Scale" value={v.scale !== undefined ? scaleLabel(v.scale) : ""} placeholder={`Sheet (${scaleLabel(doc.sheet.scale)})`} onCommit={(t) => update(viewScalePatch(t))} />
      <TextField label="Label" value={v.label ?? ""} placeholder="Automatic" onCommit={(t) => update(optionalTextPatch("label", t))} />
      {props.several && (
        <Select
          label="Sheet"
          value={sheetOfView(doc, v)}
          options={props.sheetOptions}
          onChange={(sheet) => {
            send([{ op: "move_view", id: v.id, sheet }]);
            props.showSheet(sheet);
          }}
        />
      )}
      {state.sourceKind === "assembly" && standard && (
        <TextField label="Explode" value={v.explode !== undefined ? String(v.explode) : ""} placeholder="0 (assembled)" onCommit={(t) => update(explodePatch(t))} />
      )}
      <Check label="Hidden lines" checked={flags.showHidden} onChange={(showHidden) => update({ showHidden })} />
      <Check label="Tangent edges" checked={flags.showTangent} onChange={(showTangent) => update({ showTangent })} />
      <Check label="Centerlines & center marks" checked={flags.showCenterlines} onChange={(showCenterlines) => update({ showCenterlines })} />
      <div className="flex gap-2">
        <button onClick={() => send([{ op: "auto_dimension", views: [v.id] }])}>Auto dimension</button>
        <button onClick={() => send([{ op: "remove_view", id: v.id }])}> Delete</button>
      </div>
    </Section>
  );
}

function DimensionSection(props: { d: DocDimension; state: DrawingState; send(ops: Rec[]): void; openGdt(): void }) {
  const { d, state, send } = props;
  const update = (patch: Rec | null) => patch && send([{ op: "update_dimension", id: d.id, patch }]);
  const error = state.sheets.flatMap((s) => s.dimensions).find((x) => x.id === d.id)?.error;
  const tolerance = (d.tolerance ?? null) as Rec | null;
  const kind = typeof tolerance?.type === "string" ? tolerance.type : "";
  const member = (m: "value" | "upper" | "lower" | "fit" | "show") => (t: string) => tolerance && update(toleranceMemberPatch(tolerance, m, t));
  const num = (key: string) => (typeof tolerance?.[key] === "number" ? String(tolerance[key]) : "");
  return (
    <Section title={dimensionTitle(d, state)} initiallyOpen>
      <div className="text-xs">{dimensionLine(d, state)}</div>
      {error && <div className="rounded bg-amber-50 p-1 text-xs">{error}</div>}
      <TextField label="Text" value={d.text ?? ""} placeholder="<> = value, e.g. 2X <> THRU" onCommit={(t) => update(optionalTextPatch("text", t))} />
      <TextField label="Decimals" value={d.decimals !== undefined ? String(d.decimals) : ""} placeholder="2" onCommit={(t) => update(decimalsPatch(t))} />
      <Select label="Tolerance" value={kind} options={kToleranceKinds.map((k) => [k.value, k.label] as const)} onChange={(v) => update(toleranceKindPatch(v))} />
      {kind === "symmetric" && <TextField label="± value" value={num("value")} onCommit={member("value")} />}
      {(kind === "deviation" || kind === "limits") && (
        <>
          <TextField label="Upper" value={num("upper")} placeholder="+0.1" onCommit={member("upper")} />
          <TextField label="Lower" value={num("lower")} placeholder="-0.05" onCommit={member("lower")} />
        </>
      )}
      {kind === "fit" && (
        <>
          <TextField label="Fit" value={String(tolerance?.fit ?? "")} placeholder="H7, g6 or H7/g6" onCommit={member("fit")} />
          <Select label="Show" value={String(tolerance?.show ?? "class")} options={kFitShows} onChange={member("show")} />
        </>
      )}
      <div className="text-xs">Refs: {(d.refs ?? []).join(", ")}</div>
      <div className="flex gap-2">
        <button onClick={props.openGdt}>Geometric tolerance…</button>
        {d.position !== undefined && <button onClick={() => update({ position: null })}>Auto place</button>}
        <button onClick={() => send([{ op: "remove_dimension", id: d.id }])}> Delete</button>
      </div>
    </Section>
  );
}

const kTextFieldLabels: Record<string, string> = { note: "Text", hole_callout: "Text", datum: "Letter", surface_finish: "Requirement", balloon: "Item" };

function AnnotationSection(props: { a: DocAnnotation; state: DrawingState; several: boolean; sheetOptions: ReadonlyArray<readonly [string, string]>; send(ops: Rec[]): void }) {
  const { a, send } = props;
  const update = (patch: Rec | null) => patch && send([{ op: "update_annotation", id: a.id, patch }]);
  const textLabel = kTextFieldLabels[a.type];
  return (
    <Section title={annotationLabel(a)} initiallyOpen>
      {textLabel && (
        <TextField
          label={textLabel}
          value={a.text ?? ""}
          rows={a.type === "note" ? 3 : undefined}
          placeholder={a.type === "hole_callout" ? "Automatic (<> = Ø…)" : a.type === "balloon" ? "From the BOM" : undefined}
          onCommit={(t) => update(annotationTextPatch(t))}
        />
      )}
      {a.type === "feature_control_frame" && (
        <>
          <Select label="Characteristic" value={String(a.characteristic ?? "flatness")} options={kCharacteristics.map((c) => [c.value, c.label] as const)} onChange={(characteristic) => update({ characteristic })} />
          <TextField label="Tolerance" value={a.tolerance !== undefined ? String(a.tolerance) : ""} onCommit={(t) => update(fcfTolerancePatch(t))} />
          <Check label="Ø (cylindrical zone)" checked={a.diameter === true} onChange={(on) => update({ diameter: on ? true : null })} />
          <Select label="Modifier" value={String(a.modifier ?? "")} options={[["", "None"], ["M", "Ⓜ MMC"], ["L", "Ⓛ LMC"]]} onChange={(m) => update({ modifier: m === "" ? null : m })} />
          <TextField label="Datums" value={Array.isArray(a.datums) ? a.datums.join(", ") : ""} placeholder="A, B" onCommit={(t) => update(datumsPatch(t))} />
        </>
      )}
      {a.type === "surface_finish" && (
        <Select
          label="Process"
          value={String(a.process ?? "any")}
          options={[["any", "Any process"], ["removal", "Material removal"], ["no_removal", "No removal"]]}
          onChange={(process) => update({ process })}
        />
      )}
      {a.type === "bom_table" && (
        <>
          <Select label="Rows" value={String(a.structure ?? "top")} options={[["top", "Top level"], ["indented", "Indented"], ["flat", "Parts only"]]} onChange={(structure) => update({ structure })} />
          {(
            [
              ["file", "File column"],
              ["volume", "Volume column"],
              ["mass", "Mass column (steel 7.85 g/cm³ unless set)"],
            ] as const
          ).map(([column, label]) => (
            <Check key={column} label={label} checked={bomColumnTicked(a, column)} onChange={(on) => update(bomColumnsPatch(a, column, on))} />
          ))}
          {props.several && (
            <Select label="Sheet" value={a.sheet ?? firstSheetId(props.state.document)} options={props.sheetOptions} onChange={(sheet) => update({ sheet })} />
          )}
        </>
      )}
      {a.type === "note" && <TextField label="Height (mm)" value={a.height !== undefined ? String(a.height) : ""} placeholder="3.5" onCommit={(t) => update(noteHeightPatch(t))} />}
      <button onClick={() => send([{ op: "remove_annotation", id: a.id }])}> Delete</button>
    </Section>
  );
}
