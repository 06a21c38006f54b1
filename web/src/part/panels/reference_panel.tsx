// The panel of the edited reference image: name, visibility, plane,
// placement fields, opacity, display mode, and the move and calibrate modes.
import { useEffect, useState } from "react";
import { X } from "lucide-react";
import { useUi } from "../../store/hooks";
import { formatLength } from "../../units/display_units";
import { calibrate, calibrationPrompt, fieldPatch, kPlaneChoices, type ReferenceRecord, type Vec2 } from "../references";
import { useActivePart, usePartController } from "./part_context";

export function ReferencePanel() {
  const edit = useUi((s) => s.referenceEdit);
  const setEdit = useUi((s) => s.setReferenceEdit);
  const touch = useUi((s) => s.touchMode);
  const prefs = useUi((s) => s.prefs);
  const part = useActivePart();
  const controller = usePartController();
  const [real, setReal] = useState("");
  const [error, setError] = useState<string | null>(null);
  const ref = (part?.state?.document.references ?? []).find((r) => r.id === edit?.referenceId) as ReferenceRecord | undefined;
  useEffect(() => {
    if (edit && part?.state && !ref) setEdit(null);
  }, [edit, part?.state, ref, setEdit]);
  if (!edit || !ref || !part || edit.modelId !== part.modelId) return null;
  const send = (patch: Record<string, unknown> | null) => {
    if (patch && controller) void controller.apply(part.modelId, [{ op: "update_reference", id: ref.id, patch }]);
  };
  const mode = edit.mode === "calibrate" ? "calibrate" : "move";
  const points = (Array.isArray(edit.points) ? edit.points : []) as Vec2[];
  const placement = ref.placement;
  const r3 = (v: number | undefined) => String(Math.round((v ?? 0) * 1000) / 1000);
  const numberField = (label: string, field: "u" | "v" | "width" | "angle" | "offset", value: number | undefined, suffix?: string) => (
    <label className="flex items-center gap-1 text-xs">
      {label}
      <input
        aria-label={label}
        key={`${field}:${value}`}
        defaultValue={r3(value)}
        className="w-20 border px-1"
        onBlur={(e) => send(fieldPatch(ref, field, e.target.value))}
        onKeyDown={(e) => e.key === "Enter" && send(fieldPatch(ref, field, e.currentTarget.value))}
      />
      {suffix}
    </label>
  );
  const picked = points.length === 2 ? Math.hypot(points[1]![0] - points[0]![0], points[1]![1] - points[0]![1]) : 0;
  const applyCalibration = () => {
    const result = calibrate(placement, points[0]!, points[1]!, Number(real));
    if (!result.ok) return setError(result.error);
    setError(null);
    send(result.patch);
    setReal("");
    setEdit({ ...edit, mode: "move", points: [] });
  };
  return (
    <section role="region" aria-label="Reference image" style={{ width: touch ? 310 : 280 }} className="rounded border bg-white p-2 text-sm shadow">
      <header className="mb-1 flex items-center gap-1">
        <input aria-label="Reference name" key={ref.name} defaultValue={ref.name ?? ""} className="min-w-0 flex-1 border px-1" onBlur={(e) => e.target.value.trim() && e.target.value !== ref.name && send({ name: e.target.value.trim() })} />
        <button className="text-xs" onClick={() => send({ visible: ref.visible === false ? null : false })}>
          {ref.visible === false ? "Show" : "Hide"}
        </button>
        <button aria-label="Close" onClick={() => setEdit(null)}>
          <X className="h-4 w-4" />
        </button>
      </header>
      <label className="block text-xs">
        Plane
        <select aria-label="Plane" value={ref.plane.base ?? "custom"} onChange={(e) => e.target.value !== "custom" && send({ plane: { base: e.target.value } })}>
          {kPlaneChoices.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
          {!ref.plane.base && <option value="custom">Face / custom</option>}
        </select>
      </label>
      {numberField("Offset", "offset", typeof ref.plane.offset === "number" ? ref.plane.offset : 0)}
      <div className="text-xs font-semibold">Center</div>
      <div className="flex gap-1">
        {numberField("U", "u", placement.origin?.[0])}
        {numberField("V", "v", placement.origin?.[1])}
      </div>
      <div className="text-xs font-semibold">Size</div>
      <div className="flex gap-1">
        {numberField("Width", "width", placement.width)}
        {numberField("Angle", "angle", placement.rotation ?? 0, "°")}
      </div>
      <label className="block text-xs">
        Opacity
        <input
          type="range"
          aria-label="Opacity"
          min={0.05}
          max={1}
          step={0.05}
          defaultValue={ref.opacity ?? 1}
          key={ref.opacity}
          onPointerUp={(e) => send({ opacity: Number(e.currentTarget.value) })}
          onKeyUp={(e) => send({ opacity: Number(e.currentTarget.value) })}
        />
        {`${Math.round((ref.opacity ?? 1) * 100)}%`}
      </label>
      <div role="radiogroup" aria-label="Display" className="flex gap-1 text-xs">
        <button role="radio" aria-checked={ref.mode !== "depth"} onClick={() => send({ mode: null })}>Behind model</button>
        <button role="radio" aria-checked={ref.mode === "depth"} onClick={() => send({ mode: "depth" })}>In 3D (depth)</button>
      </div>
      <div className="my-1 flex gap-1 text-xs">
        <button aria-pressed={mode === "move"} onClick={() => setEdit({ ...edit, mode: "move", points: [] })}>Move</button>
        <button aria-pressed={mode === "calibrate"} onClick={() => setEdit({ ...edit, mode: "calibrate", points: [] })}>Calibrate</button>
        <button className="text-red-700" onClick={() => (controller && void controller.apply(part.modelId, [{ op: "remove_reference", id: ref.id }]), setEdit(null))}>
          Delete reference
        </button>
      </div>
      {mode === "move" ? (
        <p className="text-xs text-slate-500">Drag the image to move it, a corner to scale, the round knob to rotate.</p>
      ) : points.length < 2 ? (
        <>
          <p className="text-xs">{calibrationPrompt(points.length)}</p>
          {points.length === 0 && ref.calibration && <p className="text-xs text-slate-500">{`Last calibration: ${formatLength(ref.calibration.distance, { unit: prefs.units, decimals: prefs.decimals })}.`}</p>}
        </>
      ) : (
        <div className="text-xs">
          <p>{`Picked distance ${formatLength(picked, { unit: prefs.units, decimals: prefs.decimals })}. Enter the real distance:`}</p>
          <input autoFocus aria-label="Real distance (mm)" placeholder="mm" value={real} onChange={(e) => setReal(e.target.value)} onKeyDown={(e) => e.key === "Enter" && Number(real) > 0 && applyCalibration()} className="w-20 border px-1" />
          <button disabled={!(Number(real) > 0)} onClick={applyCalibration}>Apply</button>
          <button onClick={() => setEdit({ ...edit, points: [] })}>Redo</button>
          {error && <p className="text-red-600">{error}</p>}
        </div>
      )}
    </section>
  );
}
