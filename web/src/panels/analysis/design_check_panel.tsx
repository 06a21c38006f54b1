// The Design check panel: a thin view over the design-check rules and the
// check runner, with the check function of the shell or of the page.
import { useEffect, useMemo, useState } from "react";
import type { HostApi } from "../../bridge/host";
import { callCommand } from "../../bridge/invoke";
import { checkDesignLocally } from "../../check/design_check";
import type { KdmMesh } from "../../mesh/kdm";
import { useUi } from "../../store/hooks";
import type { EntityRef, UiStore } from "../../store/ui_store";
import type { DisplayUnit } from "../../units/display_units";
import {
  CheckRunner,
  defaultHeatmap,
  heatColours,
  heatLegend,
  holesText,
  initialProcess,
  isStale,
  issueCube,
  issueTargets,
  issueValueText,
  kCheckProcesses,
  kSeverityGroups,
  omittedText,
  rememberedProcess,
  readCheckReport,
  rememberProcess,
  ruleLabel,
  type CheckFunction,
  type CheckIssue,
  type CheckReport,
  type StorageLike,
} from "./design_check";

type V3 = [number, number, number];

export interface CheckViewport {
  getMesh(key: string): KdmMesh | null;
  setHeatmap(map: Map<string, ArrayLike<number>> | null): void;
  setSelection(refs: readonly EntityRef[]): number;
  getEntityInfo(ref: EntityRef): unknown;
  setMeasureAnnotation(a: { segments: V3[]; points: V3[] } | null): void;
  setViewDirection(d: V3, o: { fit: boolean; fitBox?: { min: V3; max: V3 } }): void;
  viewDirection(): V3;
}

/** The shell's check when it offers one, else the page's own check on the display meshes. */
export function checkFunction(host: HostApi | null, store: UiStore, viewport: () => CheckViewport | null): CheckFunction {
  if (host) return (modelId, o) => callCommand<CheckReport>(host, "check_design", { modelId, process: o.process, params: null, buildDirection: null, heatmap: o.heatmap, bodyId: null });
  return async (modelId, o) => {
    const model = store.getState().models.find((m) => m.modelId === modelId);
    const vp = viewport();
    if (!model || !vp) throw { code: "not_found", message: `no open model with id '${modelId}'` };
    const bodies = model.bodies.flatMap((b) => {
      const mesh = vp.getMesh(`${modelId}/${b.bodyId}`);
      return mesh ? [{ bodyId: b.bodyId, meshPath: b.meshPath, mesh }] : [];
    });
    return checkDesignLocally(modelId, model.revision, bodies, { process: o.process, heatmap: o.heatmap }) as unknown as CheckReport;
  };
}

export function DesignCheckPanel({ check, viewport, storage, onClose }: { check: CheckFunction; viewport: CheckViewport | null; storage: StorageLike | null; onClose: () => void }) {
  const s = useUi((x) => x);
  const model = s.models.find((m) => m.modelId === s.activeModelId);
  const rawReport = model ? s.designChecks[model.modelId] : undefined;
  const report = useMemo(() => readCheckReport(rawReport) ?? undefined, [rawReport]);
  const format = { unit: s.prefs.units as DisplayUnit, decimals: s.prefs.decimals };
  const [process, setProcess] = useState(() => initialProcess(report, rememberedProcess(storage)));
  const [heatmap, setHeatmap] = useState<"thickness" | "overhang" | null>(null);
  const [, redraw] = useState(0);
  const [selected, setSelected] = useState<string | null>(null);
  const [collapsed, setCollapsed] = useState<Record<string, boolean>>({ info: true });
  const [rerun, setRerun] = useState(true);
  const runner = useMemo(() => new CheckRunner(check, (id, r) => s.setDesignCheck(id, r), () => redraw((n) => n + 1)), [check]); // eslint-disable-line react-hooks/exhaustive-deps
  const stale = isStale(report, model?.revision);
  const run = (p = process, h = heatmap) => model && void runner.run(model.modelId, p, h);
  useEffect(() => {
    if (model && !report && !runner.running) run();
  }, [model?.modelId]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => runner.watch({ rerun, stale }, () => run()), [rerun, stale, runner.running]); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    const h = report?.heatmap;
    const show = heatmap && h && h.kind === heatmap && !stale && model;
    viewport?.setHeatmap(show ? heatColours(h, model.modelId) : null);
  }, [viewport, heatmap, report, stale, model]);
  useEffect(
    () => () => {
      runner.dispose();
      viewport?.setHeatmap(null);
      viewport?.setMeasureAnnotation(null);
    },
    [runner, viewport],
  );
  const goTo = (issue: CheckIssue) => {
    if (!model || !viewport) return;
    setSelected(issue.id);
    viewport.setSelection(issueTargets(issue, model.modelId).filter((r) => viewport.getEntityInfo(r) !== null));
    viewport.setMeasureAnnotation({ segments: [], points: [issue.location.point] });
    const d = viewport.viewDirection();
    viewport.setViewDirection([-d[0], -d[1], -d[2]], { fit: true, fitBox: issueCube(issue, model.bbox) });
  };
  const info = kCheckProcesses.find((p) => p.id === process)!;
  const legend = heatmap && report?.heatmap?.kind === heatmap ? heatLegend(report.heatmap, format) : null;
  return (
    <section role="region" aria-label="Design check" className={`${s.touchMode ? "w-[340px]" : "w-[316px]"} max-h-full overflow-auto rounded bg-white p-3 text-sm shadow`}>
      <header className="mb-2 flex items-center gap-2">
        <h2 className="font-semibold">Design check</h2>
        {runner.running && <span className="animate-spin">◌</span>}
        {report && !report.exact && <span title="Approximate: analysed on the display meshes">Approx.</span>}
        <button type="button" className="ml-auto" disabled={runner.running || !model} onClick={() => run()}>
          Run again
        </button>
        <button type="button" onClick={onClose}>
          Close
        </button>
      </header>
      <label className="flex justify-between">
        Process
        <select
          aria-label="Manufacturing process"
          value={process}
          onChange={(e) => {
            const p = e.target.value;
            rememberProcess(storage, p);
            setProcess(p);
            const h = heatmap ? defaultHeatmap(p) : null;
            setHeatmap(h);
            run(p, h);
          }}
        >
          {kCheckProcesses.map((p) => (
            <option key={p.id} value={p.id}>
              {p.label}
            </option>
          ))}
        </select>
      </label>
      <p className="text-xs text-slate-500">{info.hint}</p>
      <p>
        Heat map{" "}
        {(["thickness", "overhang"] as const).map((k) => (
          <button
            key={k}
            type="button"
            aria-pressed={heatmap === k}
            onClick={() => {
              const next = heatmap === k ? null : k;
              setHeatmap(next);
              if (next && report?.heatmap?.kind !== next) run(process, next);
            }}
          >
            {k === "thickness" ? "Thickness" : "Overhang"}
          </button>
        ))}
      </p>
      {legend && (
        <div>
          <p className="text-xs">{legend.caption}</p>
          <div className="h-2 rounded" style={{ background: "linear-gradient(to right, #db1f1f, #f24d1f, #f7991f, #fadb33, #4dbf59, #3373e6)" }} />
          <div className="relative h-4 text-[10px]">
            {legend.marks.map((m) => (
              <span key={m.at} className="absolute" style={{ left: `${m.at * 100}%`, transform: "translateX(-50%)" }}>
                {m.text}
              </span>
            ))}
          </div>
        </div>
      )}
      {!model && <p>Open or create a part to check it.</p>}
      {runner.error && <p className="text-red-600">{runner.error}</p>}
      {model && report && (
        <div>
          <p>
            {report.summary.errors} · {report.summary.warnings} · {report.summary.infos}
          </p>
          {stale && (
            <p>
              {!runner.running && (
                <button type="button" onClick={() => run()}>
                  Re-run
                </button>
              )}{" "}
              The part changed since this check.
            </p>
          )}
          {report.issues.length === 0 && <p>No issues for {report.processLabel}.</p>}
          {kSeverityGroups.map((g) => {
            const list = report.issues.filter((i) => i.severity === g.severity);
            if (list.length === 0) return null;
            const closed = collapsed[g.severity] ?? false;
            return (
              <div key={g.severity}>
                <button type="button" className={{ error: "text-red-600", warning: "text-amber-600", info: "text-blue-600" }[g.severity]} onClick={() => setCollapsed({ ...collapsed, [g.severity]: !closed })}>
                  {g.label} · {list.length}
                </button>
                {!closed &&
                  list.map((i) => (
                    <button key={i.id} type="button" className={`block w-full text-left ${selected === i.id ? "bg-blue-50" : ""}`} onClick={() => goTo(i)}>
                      <span className="font-medium">{ruleLabel(i.rule)}</span> <span className="float-right">{issueValueText(i, format)}</span>
                      <span className={selected === i.id ? "block" : "line-clamp-2 block"}>{i.message}</span>
                      {selected === i.id && i.suggestion && <span className="block text-slate-500">{i.suggestion}</span>}
                    </button>
                  ))}
              </div>
            );
          })}
          {omittedText(report.omitted) && <p className="text-xs">{omittedText(report.omitted)}</p>}
          <footer className="mt-2 text-xs">
            {report.stats?.minWall !== undefined && <span>Thinnest wall {issueValueText({ rule: "min_wall", value: report.stats.minWall }, format)} </span>}
            {holesText(report.holes) && <span>{holesText(report.holes)}</span>}
            <label className="block">
              <input type="checkbox" checked={rerun} onChange={(e) => setRerun(e.target.checked)} /> Re-run after edits
            </label>
          </footer>
        </div>
      )}
    </section>
  );
}
