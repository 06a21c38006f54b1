// The floating Measure panel and the Mass properties panel: thin views over
// the measurement runner and the mass rules.
import { useEffect, useMemo, useState } from "react";
import { useUi } from "../../store/hooks";
import type { DisplayUnit } from "../../units/display_units";
import { densityOf, exactFigureRows, exactRows, exactTarget, materialChoices, massBodies, massView } from "./mass";
import { annotationOf, approximateFooter, distanceRows, measurementCopyText, MeasureRunner, sideCaption, sideRows, type MeasureResult, type MeasureState } from "./measure";
import type { EntityRef } from "../../store/ui_store";

type V3 = [number, number, number];

export interface MeasureViewport {
  setMeasureAnnotation(a: { segments: V3[]; points: V3[] } | null): void;
  projectToScreen?(p: V3): { x: number; y: number; z: number };
  on?(name: string, fn: (payload: unknown) => void): () => void;
}

/** Where the floating label goes: 8 pixels above the anchor, hidden outside the depth range. */
export function labelPlacement(screen: { x: number; y: number; z: number }): { left: number; top: number } | null {
  if (!(screen.z >= -1 && screen.z <= 1)) return null;
  return { left: screen.x, top: screen.y - 8 };
}

/** The orange tag of the measurement, following the camera. */
export function MeasureLabel({ viewport, anchor, text }: { viewport: MeasureViewport; anchor: V3; text: string }) {
  const [at, setAt] = useState<{ left: number; top: number } | null>(null);
  useEffect(() => {
    const place = () => setAt(viewport.projectToScreen ? labelPlacement(viewport.projectToScreen(anchor)) : null);
    place();
    const off = viewport.on?.("camerachange", place);
    window.addEventListener("resize", place);
    return () => {
      off?.();
      window.removeEventListener("resize", place);
    };
  }, [viewport, anchor]);
  if (!at) return null;
  return (
    <span className="pointer-events-none absolute -translate-x-1/2 -translate-y-full rounded px-1.5 py-0.5 text-xs font-bold text-white" style={{ left: at.left, top: at.top, background: "#e8590c" }}>
      {text}
    </span>
  );
}

export interface MeasurePanelProps {
  measure: ((selection: readonly EntityRef[]) => Promise<MeasureResult>) | null;
  viewport: MeasureViewport | null;
  onClose: () => void;
  copy?: (text: string) => Promise<void>;
}

export function MeasurePanel({ measure, viewport, onClose, copy }: MeasurePanelProps) {
  const selection = useUi((s) => s.selection);
  const models = useUi((s) => s.models);
  const unit = useUi((s) => s.prefs.units) as DisplayUnit;
  const decimals = useUi((s) => s.prefs.decimals);
  const format = useMemo(() => ({ unit, decimals }), [unit, decimals]);
  const [state, setState] = useState<MeasureState>({ kind: "idle" });
  const [copied, setCopied] = useState(false);
  const runner = useMemo(() => new MeasureRunner(measure, setState), [measure]);
  useEffect(() => runner.update(selection, models), [runner, selection, models]);
  useEffect(() => () => runner.cancel(), [runner]);
  const result = state.kind === "result" ? state.result : null;
  useEffect(() => {
    const a = result ? annotationOf(result, format) : null;
    viewport?.setMeasureAnnotation(a ? { segments: a.segments, points: a.points } : null);
  }, [viewport, result, format]);
  useEffect(() => () => viewport?.setMeasureAnnotation(null), [viewport]);
  const doCopy = () => {
    if (!result) return;
    const write = copy ?? ((t: string) => navigator.clipboard.writeText(t));
    write(measurementCopyText(result, format)).then(
      () => {
        setCopied(true);
        setTimeout(() => setCopied(false), 1200);
      },
      () => undefined,
    );
  };
  const footer = result ? approximateFooter(result, format) : null;
  const annotation = result ? annotationOf(result, format) : null;
  return (
    <>
    {annotation && viewport && <MeasureLabel viewport={viewport} anchor={annotation.anchor} text={annotation.label} />}
    <section role="region" aria-label="Measure" className="w-72 rounded-md bg-white p-3 text-sm shadow">
      <header className="mb-2 flex items-center gap-2">
        <h2 className="font-semibold">Measure</h2>
        {state.kind === "loading" && <span aria-label="loading" className="animate-spin">◌</span>}
        {result && (
          <span title={result.exact ? "Computed from the exact B-rep geometry" : "Computed from the display tessellation"} className={result.exact ? "text-blue-600" : "text-amber-600"}>
            {result.exact ? "Exact" : "Approx."}
          </span>
        )}
        <button type="button" className="ml-auto" disabled={!result} onClick={doCopy}>
          {copied ? "Copied" : "Copy measurement"}
        </button>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </header>
      {selection.length === 0 && (
        <p>
          Select a face, edge or body to measure it; <b>Ctrl/⌘</b>-click a second one for the distance and angle between them.
        </p>
      )}
      {state.kind === "error" && <p className="text-red-600">{state.message}</p>}
      {result && (
        <div>
          {distanceRows(result, format).map((r) => (
            <Row key={r.label} {...r} />
          ))}
          {[
            [result.a, result.b ? "A" : null],
            [result.b, "B"],
          ].map(([side, title], i) =>
            side && typeof side === "object" ? (
              <div key={i} className="mt-2">
                <p className="text-xs text-slate-500">{sideCaption(side, title as string | null)}</p>
                {sideRows(side, format, !result.b).map((r) => (
                  <Row key={r.label} {...r} />
                ))}
              </div>
            ) : null,
          )}
          {footer && <p className="mt-2 text-xs text-slate-500">{footer}</p>}
        </div>
      )}
    </section>
    </>
  );
}

function Row({ label, value, large }: { label: string; value: string; large?: boolean }) {
  return (
    <div className="flex justify-between gap-2">
      <span className="text-slate-500">{label}</span>
      <span className={large ? "text-base font-semibold" : ""}>{value}</span>
    </div>
  );
}

/** The core's exact mass properties of a model (every body) or of one body; the panel adds its area and centre of mass. */
export type ExactMass = (modelId: string, bodyId: string | null) => Promise<unknown>;

export function MassPanel({ onClose, exact = null }: { onClose: () => void; exact?: ExactMass | null }) {
  const selection = useUi((s) => s.selection);
  const models = useUi((s) => s.models);
  const active = useUi((s) => s.activeModelId);
  const prefs = useUi((s) => s.prefs);
  const [material, setMaterial] = useState(prefs.material);
  const format = { unit: prefs.units as DisplayUnit, decimals: prefs.decimals };
  const bodies = massBodies(selection, models, active);
  const view = massView(bodies, { material, customDensity: prefs.customDensity }, format);
  const target = exactTarget(bodies, selection.length > 0);
  const revision = target ? (models.find((m) => m.modelId === target.modelId)?.revision ?? 0) : 0;
  const wanted = target ? `${target.modelId}|${target.bodyId ?? ""}|${revision}` : "";
  const [answer, setAnswer] = useState<{ key: string; value: unknown } | null>(null);
  useEffect(() => {
    if (!exact || !target) return;
    let current = true;
    exact(target.modelId, target.bodyId).then(
      (value) => current && setAnswer({ key: wanted, value }),
      () => current && setAnswer({ key: wanted, value: null }),
    );
    return () => void (current = false);
    // The key names the target and its revision, so `target` itself need not be a dependency.
  }, [exact, wanted]);
  const answered = answer && answer.key === wanted;
  const extra = answered ? exactRows(answer.value, format) : [];
  const rows = answered ? exactFigureRows(view, answer.value, format, densityOf(material, prefs.customDensity).density) : view.rows;
  return (
    <section role="region" aria-label="Mass properties" className="w-72 rounded-md bg-white p-3 text-sm shadow">
      <header className="mb-2 flex items-center gap-2">
        <h2 className="font-semibold">Mass properties</h2>
        <button type="button" className="ml-auto" onClick={onClose}>
          Close
        </button>
      </header>
      <p className="text-xs text-slate-500">{view.caption}</p>
      {!view.fromShell && (
        <label className="flex items-center justify-between gap-2 text-xs">
          <span className="text-slate-500">Estimate with</span>
          <select aria-label="Material" value={material} onChange={(e) => setMaterial(e.target.value)}>
            {materialChoices(prefs.customDensity).map((m) => (
              <option key={m.id} value={m.id}>
                {m.label}
              </option>
            ))}
          </select>
        </label>
      )}
      {[...rows, ...extra].map((r) => (
        <Row key={r.label} {...r} />
      ))}
      {view.excluded && <p className="text-amber-600">{view.excluded}</p>}
    </section>
  );
}
