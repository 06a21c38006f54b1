// The parameters panel: one row per parameter with its value field, slider
// or expression line, the options menu, rename, slider range and the add form.
import { useMemo, useState } from "react";
import { X } from "lucide-react";
import { useUi } from "../../store/hooks";
import { isPlainNumber } from "../../expr/expressions";
import { evaluateParameters, setParameterOp, sliderRange, type Parameter } from "../../expr/parameters";
import { parseValueText } from "../../expr/expressions";
import { deleteEntry, drivenValueLine, newParameterName, parameterNameError, renameParameter, SliderDrag, sliderValueText, usedBy } from "../history";
import { addParameterOperation, parameterUnitLabel, rangeFieldText, sliderRangeOperation, type ParameterUnit } from "../parameter_entry";
import type { PartDocument } from "../part_state";
import { useActivePart, usePartController } from "./part_context";
import { useParameterField } from "./parameter_field";

export function ParametersPanel({ onClose }: { onClose(): void }) {
  const part = useActivePart();
  const controller = usePartController();
  const touch = useUi((s) => s.touchMode);
  const [adding, setAdding] = useState(false);
  if (!part || !part.state) return null;
  const doc = part.state.document;
  const params = doc.parameters ?? [];
  const evaluated = evaluateParameters(params);
  return (
    <section aria-label={`Parameters · ${part.name}`} style={{ width: touch ? 360 : 300 }} className="rounded border border-slate-300 bg-white text-sm shadow">
      <header className="flex items-center border-b px-2 py-1">
        <h2 className="flex-1 font-semibold">{`Parameters · ${part.name}`}</h2>
        <button aria-label="Close" onClick={onClose}>
          <X className="h-4 w-4" />
        </button>
      </header>
      <div className="max-h-96 overflow-auto p-2">
        {params.length === 0 && !adding && (
          <p className="text-xs text-slate-600">
            No parameters yet. Parameters are named values (like <code>width</code>) that features can use in expressions.
          </p>
        )}
        {params.map((p) => (
          <ParameterRow key={p.name} p={p} doc={doc} modelId={part.modelId} value={evaluated.values.get(p.name)} error={evaluated.errors.get(p.name)} />
        ))}
        {adding ? (
          <AddForm doc={doc} onDone={() => setAdding(false)} apply={(op) => controller!.apply(part.modelId, [op], { quiet: true })} />
        ) : (
          <button disabled={!controller} className="mt-1 rounded border px-2 text-xs disabled:opacity-40" onClick={() => setAdding(true)}>
            Add parameter
          </button>
        )}
      </div>
      <footer className="border-t px-2 py-1 text-xs text-slate-500">Drag a slider to preview; release to apply (one undo step). Values accept expressions.</footer>
    </section>
  );
}

function ParameterRow({ p, doc, modelId, value, error }: { p: Parameter; doc: PartDocument; modelId: string; value: number | undefined; error: string | undefined }) {
  const controller = usePartController();
  const display = useUi((s) => s.prefs.units);
  const field = useParameterField(p, modelId);
  const [live, setLive] = useState<number | null>(null);
  const [menu, setMenu] = useState(false);
  const [range, setRange] = useState(false);
  const [rename, setRename] = useState(false);
  const used = usedBy(doc, p.name);
  const drag = useMemo(
    () =>
      new SliderDrag(() => (typeof p.value === "number" ? p.value : Number(p.value)), {
        preview: (v) => void controller?.preview(modelId, [setParameterOp(p.name, { value: v })]),
        apply: (v) => void controller?.apply(modelId, [setParameterOp(p.name, { value: v })]),
        endPreview: () => void controller?.endPreview(modelId),
        requestFrame: (fn) => requestAnimationFrame(fn),
        cancelFrame: (id) => cancelAnimationFrame(id),
        onLive: setLive,
      }),
    [controller, modelId, p.name, p.value],
  );
  const numeric = isPlainNumber(p.value) && value !== undefined;
  const r = numeric ? sliderRange(value!, p) : null;
  const del = deleteEntry(used);
  return (
    <div className="mb-2" onContextMenu={(e) => (e.preventDefault(), setMenu(true))}>
      <div className="group flex items-center gap-1">
        {rename ? (
          <ParameterRename doc={doc} p={p} onDone={() => setRename(false)} apply={(ops) => controller?.apply(modelId, ops)} />
        ) : (
          <button className="font-mono" title={`${p.description || p.name}\n${used > 0 ? `Used by ${used} item${used === 1 ? "" : "s"} · double-click to rename` : "Double-click to rename"}`} onDoubleClick={() => setRename(true)}>
            {p.name}
          </button>
        )}
        <input aria-label={`${p.name} value`} className="min-w-0 flex-1 rounded border px-1" {...field.input} />
        <span className="text-xs">{field.unit}</span>
        <button aria-label="Parameter options" className="invisible px-1 group-hover:visible" onClick={() => setMenu((m) => !m)}>
          ⋯
        </button>
      </div>
      {menu && (
        <div role="menu" className="rounded border bg-white text-xs shadow" onMouseLeave={() => setMenu(false)}>
          <button role="menuitem" className="block w-full px-2 text-left" onClick={() => (setMenu(false), setRename(true))}>Rename…</button>
          <button role="menuitem" className="block w-full px-2 text-left" onClick={() => (setMenu(false), setRange(true))}>Slider range…</button>
          <div className="px-2 text-slate-500">Unit</div>
          {(
            [
              ["mm", "Length (mm)"],
              ["deg", "Angle (°)"],
              ["", "Unitless (count, ratio)"],
            ] as const
          ).map(([u, label]) => (
            <button key={u} role="menuitemradio" aria-checked={(p.unit ?? "mm") === u} className="block w-full px-2 text-left" onClick={() => (setMenu(false), void controller?.apply(modelId, [setParameterOp(p.name, { unit: u })]))}>
              {(p.unit ?? "mm") === u ? "✓ " : ""}
              {label}
            </button>
          ))}
          <hr />
          <button role="menuitem" disabled={del.disabled} className="block w-full px-2 text-left text-red-700 disabled:opacity-40" onClick={() => (setMenu(false), void controller?.apply(modelId, [{ op: "delete_parameter", name: p.name }]))}>
            {del.label}
          </button>
        </div>
      )}
      {range && r && <RangeForm p={p} min={p.min ?? r.min} max={p.max ?? r.max} onDone={() => setRange(false)} apply={(op) => void controller?.apply(modelId, [op])} />}
      {field.error ? (
        <div className="text-xs text-red-600">{field.error}</div>
      ) : error ? (
        <div className="text-xs text-red-600">{error}</div>
      ) : r ? (
        <div className="flex items-center gap-1">
          <input
            type="range"
            aria-label={`${p.name} slider`}
            min={r.min}
            max={r.max}
            step={r.step}
            value={live ?? value}
            className="flex-1"
            onPointerDown={() => drag.pointerDown()}
            onPointerUp={() => drag.pointerUp()}
            onChange={(e) => drag.change(Number(e.target.value))}
            onBlur={() => drag.finish()}
          />
          <span className={`w-20 text-right text-xs ${live !== null ? "font-semibold" : ""}`}>{sliderValueText(live ?? value, p.unit, display)}</span>
        </div>
      ) : (
        <div className="text-xs text-slate-500">{drivenValueLine(value, p.unit, display)}</div>
      )}
    </div>
  );
}

function RangeForm(props: { p: Parameter; min: number; max: number; onDone(): void; apply(op: Record<string, unknown>): void }) {
  const display = useUi((s) => s.prefs.units);
  const [min, setMin] = useState(() => rangeFieldText(props.min, props.p.unit, display));
  const [max, setMax] = useState(() => rangeFieldText(props.max, props.p.unit, display));
  const op = sliderRangeOperation(props.p, min, max, display);
  const unit = parameterUnitLabel(props.p.unit, display);
  return (
    <div className="rounded border p-1 text-xs" onKeyDown={(e) => e.key === "Escape" && props.onDone()}>
      <div>Range</div>
      <input aria-label="Slider minimum" value={min} onChange={(e) => setMin(e.target.value)} className="w-16 border" /> {unit}
      <input aria-label="Slider maximum" value={max} onChange={(e) => setMax(e.target.value)} className="w-16 border" /> {unit}
      <button disabled={!op} onClick={() => (op && props.apply(op), props.onDone())}>Set</button>
      <button onClick={props.onDone}>Close</button>
    </div>
  );
}

function ParameterRename(props: { doc: PartDocument; p: Parameter; onDone(): void; apply(ops: Record<string, unknown>[]): void }) {
  const [name, setName] = useState(props.p.name);
  const error = parameterNameError(name, props.doc.parameters ?? [], props.p.name);
  return (
    <span>
      <input
        autoFocus
        aria-label="Parameter name"
        value={name}
        className="w-24 border font-mono"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") props.onDone();
          if (e.key === "Enter" && !error) {
            if (name !== props.p.name) props.apply(renameParameter(props.doc, props.p.name, name));
            props.onDone();
          }
        }}
      />
      {error && <span className="block text-xs text-red-600">{error}</span>}
    </span>
  );
}

function AddForm(props: { doc: PartDocument; onDone(): void; apply(op: Record<string, unknown>): Promise<{ ok: boolean; error?: { message: string } }> }) {
  const params = props.doc.parameters ?? [];
  const [name, setName] = useState(() => newParameterName(params));
  const [value, setValue] = useState("10");
  const display = useUi((s) => s.prefs.units);
  const [unit, setUnit] = useState<ParameterUnit>("mm");
  const [rejected, setRejected] = useState<string | null>(null);
  const error = parameterNameError(name, params);
  const add = async () => {
    if (error) return;
    const read = addParameterOperation(name, value, unit, display);
    if ("error" in read) return setRejected(read.error);
    const result = await props.apply(read.op);
    if (result.ok) props.onDone();
    else setRejected(result.error?.message || "Rejected");
  };
  const keys = (e: React.KeyboardEvent) => {
    if (e.key === "Enter") void add();
    if (e.key === "Escape") props.onDone();
  };
  return (
    <div className="rounded border p-1 text-xs">
      <input aria-label="New parameter name" value={name} onChange={(e) => setName(e.target.value)} onKeyDown={keys} className="w-full border font-mono" />
      <span className="flex items-center gap-1">
        <input aria-label="New parameter value" value={value} onChange={(e) => setValue(e.target.value)} onKeyDown={keys} className="min-w-0 flex-1 border" />
        <span>{parameterUnitLabel(unit, display)}</span>
      </span>
      <select aria-label="Unit" value={unit} onChange={(e) => setUnit(e.target.value as "mm")}>
        <option value="mm">Length (mm)</option>
        <option value="deg">Angle (°)</option>
        <option value="">Unitless</option>
      </select>
      {(error || rejected) && <div className="text-red-600">{error ?? rejected}</div>}
      <button onClick={props.onDone}>Cancel</button>
      <button disabled={!!error} onClick={() => void add()}>
        Add
      </button>
    </div>
  );
}

export { parseValueText };
