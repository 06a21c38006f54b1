// The Surface analysis panel and the curvature legend: thin views over the
// surface rules and the SurfaceAnalysis controller.
import { useEffect, useState } from "react";
import { useUi } from "../../store/hooks";
import type { ReportIssue, SurfaceReport } from "./surface";
import {
  downloadReport,
  edgeFigures,
  issueGroupsView,
  issueKindLabel,
  kCurvatureKinds,
  legendLabels,
  multiplierAt,
  multiplierText,
  positionOf,
  readoutText,
  reportOutOfDate,
  specEntry,
} from "./surface";
import type { SurfaceAnalysis, SurfaceState } from "./surface_controller";

function useSurfaceState(sa: SurfaceAnalysis): SurfaceState {
  const [state, setState] = useState(sa.state);
  useEffect(() => sa.onChange(setState), [sa]);
  return state;
}

function browserDownload() {
  return {
    createObjectURL: (b: Blob) => URL.createObjectURL(b),
    revokeObjectURL: (u: string) => URL.revokeObjectURL(u),
    click: (href: string, name: string) => {
      const a = document.createElement("a");
      a.href = href;
      a.download = name;
      a.click();
    },
  };
}

export function CurvatureLegend({ sa, hasShell, pointer }: { sa: SurfaceAnalysis; hasShell: boolean; pointer?: { on(name: string, fn: (p: unknown) => void): () => void } }) {
  const state = useSurfaceState(sa);
  const kind = useUi((s) => s.analysis.curvature.kind);
  const [value, setValue] = useState<number | null>(null);
  useEffect(
    () =>
      pointer?.on("pointer", (p) => {
        const at = p as { inside: boolean; x: number; y: number };
        setValue(at.inside ? sa.readout(at.x, at.y) : null);
      }),
    [pointer, sa],
  );
  const info = kCurvatureKinds.find((k) => k.id === kind) ?? kCurvatureKinds[1]!;
  let body: React.ReactNode;
  if (!hasShell) body = "The curvature map needs the desktop app.";
  else if (state.curvatureError) body = <span className="text-red-600">{state.curvatureError}</span>;
  else if (!state.range) body = state.loading ? "Computing curvature…" : "No curvature data";
  else
    body = (
      <div className="relative h-6">
        <div className="h-2 w-full rounded" style={{ background: "linear-gradient(to right, #2b38a6, #199ed1, #3db85c, #f2d133, #d6291f)" }} />
        {legendLabels(kind, state.range).map((l) => (
          <span key={l.at} className="absolute top-2 text-[10px]" style={{ left: `${l.at * 100}%`, transform: "translateX(-50%)" }}>
            {l.text}
          </span>
        ))}
      </div>
    );
  return (
    <div className="absolute bottom-10 left-1/2 w-[280px] -translate-x-1/2 rounded bg-white/90 p-2 text-xs shadow">
      <p>
        {info.label} curvature <span className="text-slate-500">{info.unit}</span>
      </p>
      {body}
      {state.range && <p>{readoutText(value, kind)}</p>}
    </div>
  );
}

export function SurfacePanel({ sa, hasShell, onClose }: { sa: SurfaceAnalysis; hasShell: boolean; onClose: () => void }) {
  const state = useSurfaceState(sa);
  const store = useUi((s) => s);
  const model = store.models.find((m) => m.modelId === store.activeModelId && m.kind === "part");
  const a = store.analysis;
  const mode = store.view.displayMode;
  const [selectionOnly, setSelectionOnly] = useState(false);
  const [openGroup, setOpenGroup] = useState<number | null>(null);
  const [focused, setFocused] = useState<ReportIssue | null>(null);
  const report = model ? (store.surfaceReports[model.modelId] as SurfaceReport | undefined) : undefined;
  const faceOrEdge = store.selection.some((r) => r.kind === "face" || r.kind === "edge");
  useEffect(() => () => sa.close(), [sa]);
  useEffect(() => void sa.refreshCurvature(), [sa, mode, model?.modelId, model?.revision, model?.bodies, a.curvature.kind, a.curvature.auto, a.curvature.min, a.curvature.max]);
  useEffect(() => sa.scheduleCombs(), [sa, store.selection, a.combs.on, a.combs.samples, model?.modelId, model?.revision]);
  useEffect(() => sa.drawCombs(), [sa, a.combs.multiplier, a.combs.density]);
  useEffect(() => sa.showMarkers(), [sa, report, a.markers, model?.revision]);
  if (!model) {
    return (
      <section role="region" aria-label="Surface analysis" className="w-[316px] rounded bg-white p-3 text-sm shadow">
        <p>Open or create a part to analyse its surfaces.</p>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </section>
    );
  }
  const spec = (field: keyof typeof a.spec, label: string, step: number, scale = 1) => (
    <label className="flex justify-between">
      {label}
      <input type="number" step={step} defaultValue={scale === 1 ? (a.spec[field] as number) : Math.round((a.spec[field] as number) * 100 * 10) / 10} onChange={(e) => {
        const v = specEntry(e.target.value, scale);
        if (v !== null) store.setAnalysis({ spec: { [field]: v } });
      }} />
    </label>
  );
  const failing = report?.edges.filter((e) => !e.passes) ?? [];
  const knots = report?.faces.filter((f) => f.internalContinuity !== "G2") ?? [];
  return (
    <section role="region" aria-label="Surface analysis" className={`${store.touchMode ? "w-[340px]" : "w-[316px]"} max-h-full overflow-auto rounded bg-white p-3 text-sm shadow`}>
      <header className="mb-2 flex items-center">
        <h2 className="font-semibold">Surface analysis</h2>
        {state.running && <span className="ml-2 animate-spin">◌</span>}
        <button type="button" className="ml-auto" onClick={onClose}>
          Close
        </button>
      </header>
      <h3 className="font-semibold">Display</h3>
      <div className="flex gap-1">
        {[
          ["Shaded", "shaded-edges", mode !== "zebra" && mode !== "curvature"],
          ["Zebra", "zebra", mode === "zebra"],
          ["Curvature", "curvature", mode === "curvature"],
        ].map(([label, m, on]) => (
          <button key={label as string} type="button" aria-pressed={on as boolean} onClick={() => store.setView({ displayMode: m as never })}>
            {label as string}
          </button>
        ))}
      </div>
      {mode === "zebra" && (
        <div>
          <label className="flex justify-between">
            Stripes <input aria-label="Stripe count" type="range" min={4} max={96} step={1} value={a.zebra.count} onChange={(e) => store.setAnalysis({ zebra: { count: Number(e.target.value) } })} /> {a.zebra.count}
          </label>
          <label className="flex justify-between">
            Width <input aria-label="Stripe width" type="range" min={0.1} max={0.9} step={0.05} value={a.zebra.width} onChange={(e) => store.setAnalysis({ zebra: { width: Number(e.target.value) } })} /> {Math.round(a.zebra.width * 100)}%
          </label>
          <p>
            Direction{" "}
            {(["vertical", "horizontal"] as const).map((d) => (
              <button key={d} type="button" aria-pressed={a.zebra.direction === d} onClick={() => store.setAnalysis({ zebra: { direction: d } })}>
                {d === "vertical" ? "Vertical" : "Horizontal"}
              </button>
            ))}
          </p>
          <p>
            Colours{" "}
            <button type="button" aria-pressed={!a.zebra.invert} onClick={() => store.setAnalysis({ zebra: { invert: false } })}>
              Black / white
            </button>
            <button type="button" aria-pressed={a.zebra.invert} onClick={() => store.setAnalysis({ zebra: { invert: true } })}>
              White / black
            </button>
          </p>
        </div>
      )}
      {mode === "curvature" && (
        <div>
          <label className="flex justify-between">
            Kind
            <select aria-label="Curvature kind" value={a.curvature.kind} onChange={(e) => store.setAnalysis({ curvature: { kind: e.target.value } })}>
              {kCurvatureKinds.map((k) => (
                <option key={k.id} value={k.id}>
                  {k.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            <input type="checkbox" checked={a.curvature.auto} onChange={(e) => store.setAnalysis({ curvature: { auto: e.target.checked } })} /> Automatic range (5th–95th percentile)
          </label>
          <p>
            Range{" "}
            {(["min", "max"] as const).map((k, i) => (
              <span key={k}>
                {i === 1 && " to "}
                <input
                  aria-label={k === "min" ? "Minimum curvature" : "Maximum curvature"}
                  placeholder="auto"
                  disabled={a.curvature.auto}
                  defaultValue={a.curvature[k] ?? ""}
                  onChange={(e) => {
                    const n = e.target.value.trim() === "" ? null : Number(e.target.value);
                    store.setAnalysis({ curvature: { [k]: n !== null && Number.isFinite(n) ? n : null } });
                  }}
                />
              </span>
            ))}
          </p>
        </div>
      )}
      <h3 className="mt-2 font-semibold">Curvature combs</h3>
      <label>
        <input type="checkbox" checked={a.combs.on} onChange={(e) => store.setAnalysis({ combs: { on: e.target.checked } })} /> Show combs on selected edges and faces
      </label>
      {a.combs.on && (
        <div>
          <label className="flex justify-between">
            Scale <input type="range" min={0} max={1} step={0.01} value={positionOf(a.combs.multiplier)} onChange={(e) => store.setAnalysis({ combs: { multiplier: multiplierAt(Number(e.target.value)) } })} /> {multiplierText(a.combs.multiplier)}
          </label>
          <label className="flex justify-between">
            Density <input type="range" min={0.05} max={1} step={0.05} value={a.combs.density} onChange={(e) => store.setAnalysis({ combs: { density: Number(e.target.value) } })} /> {Math.round(a.combs.density * 100)}%
          </label>
          {!faceOrEdge && <p>Select edges or faces to draw their combs.</p>}
          {state.combError && <p className="text-red-600">{state.combError}</p>}
        </div>
      )}
      <h3 className="mt-2 font-semibold">Continuity</h3>
      {spec("g0GapMm", "Gap (mm)", 0.001)}
      {spec("g1AngleDeg", "Tangent (°)", 0.1)}
      {spec("g2CurvatureRel", "Curvature (%)", 1, 100)}
      {spec("sliverMinWidthMm", "Sliver width (mm)", 0.1)}
      <label className="flex justify-between">
        Required
        <select aria-label="Required continuity" value={a.spec.required || "G1"} onChange={(e) => store.setAnalysis({ spec: { required: e.target.value } })}>
          {["G2", "G1", "G0"].map((l) => (
            <option key={l}>{l}</option>
          ))}
        </select>
      </label>
      {faceOrEdge && (
        <label>
          <input type="checkbox" checked={selectionOnly} onChange={(e) => setSelectionOnly(e.target.checked)} /> Selection only
        </label>
      )}
      <p>
        <button type="button" disabled={state.running || !hasShell} onClick={() => void sa.runAnalysis(selectionOnly && faceOrEdge)}>
          Run analysis
        </button>
        {!hasShell && <span className="ml-2 text-slate-500">Needs the desktop app</span>}
      </p>
      {state.runError && <p className="text-red-600">{state.runError}</p>}
      {report && (
        <div className="mt-2">
          <h3 className="font-semibold">
            Report {reportOutOfDate(report, model.revision) && <span className="text-amber-600">Out of date</span>}
          </h3>
          <button
            type="button"
            onClick={() => (hasShell ? void sa.saveReport(report, model.name) : downloadReport(report, model.name, browserDownload()))}
          >
            Export report (JSON)
          </button>
          {state.savedTo && <p className="text-slate-500">Saved to {state.savedTo}</p>}
          {state.saveError && <p className="text-red-600">{state.saveError}</p>}
          <p>
            G2 {report.summary.byContinuity.g2} · G1 {report.summary.byContinuity.g1} · G0 {report.summary.byContinuity.g0} · None {report.summary.byContinuity.none} ·{" "}
            <span className={report.summary.failing ? "text-red-600" : ""}>Failing {report.summary.failing}</span>
          </p>
          <p>
            {report.summary.edgesChecked} edges · {report.summary.faces} faces · {report.summary.issues} issues
          </p>
          <label>
            <input type="checkbox" checked={a.markers} onChange={(e) => store.setAnalysis({ markers: e.target.checked })} /> Show markers (ripples, singularities, issues)
          </label>
          <h4 className="mt-1 font-semibold">Failing edges · {failing.length}</h4>
          {failing.length === 0 && report.summary.edgesChecked > 0 && <p>All checked edges meet the requirement.</p>}
          {failing.map((e) => (
            <button key={`${e.bodyId}/${e.edgeId}`} type="button" className="block text-left" onClick={() => sa.focus({ bodyId: e.bodyId || undefined, edgeIds: [e.edgeId], point: e.worstPoint })}>
              Edge {e.edgeId} {e.achieved === "none" ? "None" : e.achieved} <span title="Largest gap · tangent angle · curvature difference">{edgeFigures(e)}</span>
              {e.maxCurveOffsetMm > report.spec.g0GapMm && (
                <span className="text-amber-600" title="The edge curve itself lies off its face (a tolerant edge in the source geometry)">
                  {" "}
                  off {Number(e.maxCurveOffsetMm.toPrecision(2))} mm
                </span>
              )}
            </button>
          ))}
          <h4 className="mt-1 font-semibold">Internal knot lines · {knots.length}</h4>
          {knots.map((f) => (
            <button key={`${f.bodyId}/${f.faceId}`} type="button" className="block text-left" onClick={() => sa.focus({ bodyId: f.bodyId || undefined, faceIds: [f.faceId], point: f.knotJumps[0] ?? null })}>
              Face {f.faceId} <span className={f.internalContinuity === "G0" ? "text-red-600" : "text-amber-600"}>{f.internalContinuity === "G0" ? "Creased inside" : "Only G1 inside"}</span>{" "}
              <span title="Largest normal angle · curvature jump across the face’s own knot lines">
                {f.internalAngleDeg.toFixed(2)}° · {(f.internalCurvatureJump * 100).toFixed(1)}%
              </span>
            </button>
          ))}
          <h4 className="mt-1 font-semibold">Issues · {report.issues.length}</h4>
          {issueGroupsView(report).map((g, gi) => {
            const grouped = report.summary.groups.length > 0;
            const open = !grouped || openGroup === gi;
            return (
              <div key={gi}>
                {grouped && (
                  <button type="button" className="block w-full text-left font-medium" aria-expanded={open} onClick={() => setOpenGroup(open ? null : gi)}>
                    {g.severity === "error" ? "⛔" : g.severity === "info" ? "ℹ" : "⚠"} {g.message}
                  </button>
                )}
                {open &&
                  g.issues.map((i, n) => (
                    <button key={n} type="button" className={`block text-left ${focused === i ? "bg-blue-50" : ""}`} onClick={() => {
                      setFocused(i);
                      sa.focus({ bodyId: i.bodyId, edgeIds: i.edgeId !== undefined ? [i.edgeId] : [], faceIds: i.edgeId === undefined && i.faceId !== undefined ? [i.faceId] : [], point: i.point ?? null });
                    }}>
                      {issueKindLabel(i.kind)} <span className={focused === i ? "block" : "line-clamp-2 block"}>{i.message}</span>
                    </button>
                  ))}
                {open && g.more && <p className="text-xs text-slate-500">{g.more}</p>}
              </div>
            );
          })}
        </div>
      )}
    </section>
  );
}
