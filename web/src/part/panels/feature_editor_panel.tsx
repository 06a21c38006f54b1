// The feature editor that covers the left panel while a feature is created
// or edited: header with OK and Cancel, name, hint, the kind's form, the
// preview status line and the live-preview switch.
import { confirmRegistry } from "../../overlay/confirm_corner";
import { featureConfirmTarget } from "../../overlay/confirm_target";
import { useEffect, useMemo, useReducer, useRef } from "react";
import { Loader2 } from "lucide-react";
import { useUi, useUiStoreApi } from "../../store/hooks";
import type { FeatureEditorRequest } from "../../store/ui_store";
import { editorTitle, kFeatureCatalogue, placeholderName, unnamedName } from "../catalogue";
import { defaultDraft, editorKey, parameterContext, polylineMidpoint, type Draft } from "../feature_editor";
import { FeatureEditorSession } from "../editor_session";
import { publishExtrude, withdrawExtrude } from "../extrude_channel";
import type { PartStateRecord } from "../part_state";
import { statusText } from "../feature_editor";
import { FeatureForm, type FormContext } from "./feature_forms";
import { usePartController, usePartViewport } from "./part_context";

// A form stays with its request while its document is not shown (another one is active), so coming back
// finds the draft as it was left; a closed session is never taken up again.
const sessions = new WeakMap<FeatureEditorRequest, FeatureEditorSession>();

export function FeatureEditorPanel({ request }: { request: FeatureEditorRequest }) {
  const controller = usePartController();
  const viewport = usePartViewport();
  const store = useUiStoreApi();
  const part = useUi((s) => s.parts[request.modelId] as PartStateRecord | undefined);
  const display = useUi((s) => s.prefs.units);
  const decimals = useUi((s) => s.prefs.decimals);
  // Re-render when the selection changes, so "Use selected …" counts follow it.
  useUi((s) => s.selection);
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const session = useMemo(() => {
    if (!controller) return null;
    const kept = sessions.get(request);
    if (kept && !kept.isClosed) return kept;
    const s = store.getState();
    const document = part?.document ?? {};
    const facePicks = controller.selectedFacePoints(request.modelId).map((p) => p.point);
    const edgePicks = controller
      .selectedEdgePoints(request.modelId)
      .map((e) => polylineMidpoint(e.points))
      .filter((p): p is [number, number, number] => !!p);
    const start = request.featureId ? undefined : (request.initial ?? defaultDraft(request.type, { document, report: part?.report, after: request.after, selectedFeatureId: s.selectedFeatureId, facePicks, edgePicks }));
    const made = new FeatureEditorSession({ ...request, initial: start as Draft | undefined }, controller, store);
    sessions.set(request, made);
    return made;
    // One session per request: a new request replaces the panel and its draft.
  }, [controller, request]);
  useEffect(() => {
    if (!session) return;
    // The panel shown now redraws on the session's changes (a kept session outlives the panel that made it).
    const off = session.subscribe(redraw);
    session.attach();
    if (request.type === "extrude") publishExtrude(session);
    return () => {
      off();
      withdrawExtrude(session);
      session.detach();
    };
  }, [session, request.type]);
  // OK / Cancel in the viewport's corner while the form is open.
  useEffect(() => (session ? confirmRegistry.registerConfirm(featureConfirmTarget(session, editorTitle(request.type, !!request.featureId))) : undefined), [session, request.type, request.featureId]);
  const busy = !!session && (session.committing || session.blocked);
  useEffect(() => confirmRegistry.refresh(), [busy]);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!session) return;
    const onKey = (e: KeyboardEvent) => {
      const target = e.target as HTMLElement | null;
      const inMenu = !!target?.closest?.('[role="menu"],[role="listbox"],[aria-modal="true"]');
      const inCombo = !!target?.closest?.('[role="combobox"],select');
      const textLike = target instanceof HTMLInputElement && ["text", "number", "search", "url", "email", "tel"].includes(target.type) && !!root.current?.contains(target);
      const action = editorKey(e, { inMenu, inCombo, textInEditor: textLike });
      if (action === "cancel") void session.close();
      if (action === "commit" && !session.blocked) void session.commit();
      if (action) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [session]);

  if (!controller || !session) return null;
  const features = part?.document.features ?? [];
  const editing = features.find((f) => f.id === request.featureId);
  const title = editorTitle(request.type, !!request.featureId);
  const entry = kFeatureCatalogue[request.type];
  const ctx: FormContext = {
    draft: session.draft,
    set: (k, v) => session.set(k, v),
    replace: (d) => session.replace(d),
    document: part?.document ?? {},
    report: part?.report ?? null,
    modelId: request.modelId,
    featureId: request.featureId ?? null,
    after: request.after ?? null,
    previewReport: session.previewReport,
    env: { params: parameterContext(part?.document.parameters), display, decimals },
    facePicks: () => controller.selectedFacePoints(request.modelId).map((p) => ({ point: p.point, bodyId: p.bodyId.slice(request.modelId.length + 1) })),
    edgePicks: () =>
      controller
        .selectedEdgePoints(request.modelId)
        .map((e) => ({ point: polylineMidpoint(e.points)!, bodyId: e.bodyId.slice(request.modelId.length + 1) }))
        .filter((p) => p.point),
    createSketch: (then) => store.getState().openSketch({ modelId: request.modelId, then, after: request.after ?? null }),
    viewport,
  };
  const ops = session.operations();
  const blockedLabel = "OK — Fix the error shown below first (the change would be rejected)";
  const status = session.status;
  return (
    <div ref={root} role="dialog" aria-label={title} className="flex min-h-0 flex-[3_1_0%] flex-col text-sm">
      <header className="flex items-center gap-1 border-b border-slate-300 px-2 py-1">
        <h2 className="flex-1 font-semibold">{title}</h2>
        <button type="button" className="rounded border px-2" title="Escape" onClick={() => void session.close()}>
          Cancel
        </button>
        <button type="button" className="rounded bg-sky-600 px-2 text-white disabled:opacity-50" title={session.blocked ? blockedLabel : "Enter"} aria-label={session.blocked ? blockedLabel : "OK"} disabled={session.blocked} onClick={() => void session.commit()}>
          {session.committing ? <Loader2 className="h-3 w-3 animate-spin" /> : "OK"}
        </button>
      </header>
      <div className="min-h-0 flex-1 overflow-x-hidden overflow-y-auto p-2">
        <label className="mb-1 block">
          <span className="text-xs text-slate-600">Name</span>
          <input
            aria-label="Feature name"
            className="w-full rounded border border-slate-300 px-1"
            defaultValue={typeof session.draft.name === "string" ? session.draft.name : ""}
            placeholder={editing ? unnamedName(features, editing) : placeholderName(features, request.type)}
            onChange={(e) => session.set("name", e.target.value === "" ? undefined : e.target.value)}
          />
        </label>
        <p className="mb-2 text-xs text-slate-500">{`${entry?.hint ?? ""}. Fields accept numbers or expressions like width/2 + 5.`}</p>
        <FeatureForm kind={request.type} ctx={ctx} />
      </div>
      <footer className="border-t border-slate-300 p-2">
        {session.commitError && (
          <div role="alert" className="mb-1 rounded border border-red-300 bg-red-50 px-1 text-red-700">
            {session.commitError}
          </div>
        )}
        <div className={`mb-1 flex items-center gap-1 text-xs ${status.state === "error" ? "text-red-600" : status.state === "warning" ? "text-amber-700" : "text-slate-600"}`} data-testid="feature-status">
          {status.state === "busy" && <Loader2 className="h-3 w-3 animate-spin" />}
          {statusText(status, ops.length > 0, session.live)}
        </div>
        <div className="flex items-center gap-2">
          <label className="flex-1 text-xs" title="Preview the change in the viewport while editing (dry run)">
            <input type="checkbox" checked={session.live} onChange={(e) => session.setLive(e.target.checked)} /> Live preview
          </label>
          <button type="button" className="rounded border px-2" onClick={() => void session.close()}>
            Cancel
          </button>
          <button type="button" className="rounded bg-sky-600 px-2 text-white disabled:opacity-50" disabled={session.blocked} onClick={() => void session.commit()}>
            OK
          </button>
        </div>
      </footer>
    </div>
  );
}
