// The sketch session's mount points: the panel in the left column (which
// owns the controller for as long as the session lives) and the overlay layer
// over the viewport, linked through one small store.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { createStore } from "zustand/vanilla";
import type { ModelSource } from "../../bridge/model_source";
import type { Parameter } from "../../expr/parameters";
import { useUi, useUiStoreApi } from "../../store/hooks";
import type { UiStore } from "../../store/ui_store";
import { SketchController } from "./controller";
import { panelTitle } from "./panel_texts";
import { shellServices, type SketchServices } from "./services";
import { finishSession, framingBox3, planeFrame, sessionFrame, sessionPlane } from "./session";
import { SketchOverlay } from "./SketchOverlay";
import { SketchPanel } from "./SketchPanel";
import { asSketchViewport } from "./viewport_port";

/** The running session's controller, for the overlay layer. */
export const activeSketch = createStore<{ controller: SketchController | null }>()(() => ({ controller: null }));

const isObject = (v: unknown): v is Record<string, unknown> => v !== null && typeof v === "object" && !Array.isArray(v);

function partOf(store: UiStore, modelId: string) {
  const part = store.getState().parts[modelId];
  const features = (part?.document.features ?? []) as Array<Record<string, unknown>>;
  const parameters = (Array.isArray(part?.document.parameters) ? part.document.parameters : []) as Parameter[];
  return { part, features, parameters };
}

/** The part controller's commit in its simplest form: strict, quiet, and the new part state stored. */
export function applyThroughSource(store: UiStore, source: Pick<ModelSource, "applyOperations">, modelId: string): SketchServices["apply"] {
  return async (ops) => {
    const result = (await source.applyOperations(modelId, ops, { strict: true })) as Record<string, unknown>;
    if (isObject(result) && isObject(result.document)) store.getState().setPart(modelId, { document: result.document, report: result.report });
    return result;
  };
}

export function SketchSessionPanel({ source }: { source: ModelSource }) {
  const store = useUiStoreApi();
  const session = useUi((s) => s.sketchSession);
  const setup = useMemo(() => {
    if (!session) return null;
    const { part, features, parameters } = partOf(store, session.modelId);
    const stored = session.featureId ? features.find((f) => f.id === session.featureId) : undefined;
    const feature = stored ? ({ ...(isObject(stored.sketch) ? stored.sketch : stored), id: stored.id } as Record<string, unknown>) : null;
    const plane = sessionPlane(session, feature, null);
    const frame = sessionFrame({ plane, featureId: session.featureId, report: part?.report, face: null, parameters });
    const services = shellServices(source as unknown as Parameters<typeof shellServices>[0], session.modelId, applyThroughSource(store, source, session.modelId));
    const controller = new SketchController({ services, feature, plane, frame });
    const sketches = features.filter((f) => f.type === "sketch").length;
    const name = stored ? String(stored.name ?? stored.id) : `Sketch ${sketches + 1}`;
    return { controller, session, features, isNew: !stored, title: panelTitle(!stored, name), parameters };
  }, [session, store, source]);
  useEffect(() => {
    if (!setup) return;
    activeSketch.setState({ controller: setup.controller });
    void setup.controller.resolve();
    let parameters = partOf(store, setup.session.modelId).part?.document.parameters;
    const stop = store.subscribe((s) => {
      const next = s.parts[setup.session.modelId]?.document.parameters;
      if (next !== parameters) {
        parameters = next;
        void setup.controller.resolve();
      }
    });
    return () => {
      stop();
      if (activeSketch.getState().controller === setup.controller) activeSketch.setState({ controller: null });
    };
  }, [setup, store]);
  if (!setup) return null;
  const commit = async () => {
    const result = await setup.controller.commit(setup.session.after);
    if (result !== null) finishSession(store, setup.session, result, setup.features, setup.controller.getState().regions);
  };
  return (
    <SketchPanel
      controller={setup.controller}
      isNew={setup.isNew}
      title={setup.title}
      onCommit={() => void commit()}
      onCancel={() => store.getState().closeSketch()}
      frameOf={(plane) => planeFrame(plane, partOf(store, setup.session.modelId).parameters)}
    />
  );
}

/** The overlay over the viewport while a session runs and the viewport offers what the overlay needs. */
export function SketchViewportLayer({ viewport }: { viewport: unknown }) {
  const controller = useSyncExternalStore(
    (l) => activeSketch.subscribe(l),
    () => activeSketch.getState().controller,
  );
  const touchMode = useUi((s) => s.touchMode);
  const pref = useUi((s) => s.prefs.theme);
  const port = useMemo(() => asSketchViewport(viewport), [viewport]);
  const store = useUiStoreApi();
  useEffect(() => {
    if (!controller) return;
    // Once per session, when the frame becomes known: clear the viewport's selection and look along the normal at the sketch.
    let framed = false;
    const frameOnce = () => {
      const s = controller.getState();
      if (framed || !s.frame) return;
      framed = true;
      store.getState().setSelection([]);
      const v = viewport as { setViewDirection?: (d: [number, number, number], o: { fit: boolean; fitBox: unknown }) => void } | null;
      v?.setViewDirection?.(s.frame.normal, { fit: true, fitBox: framingBox3(s.frame, s.content.entities) });
    };
    frameOnce();
    return controller.subscribe(frameOnce);
  }, [controller, viewport, store]);
  if (!controller || !port) return null;
  const dark = pref === "dark" || (pref === "system" && typeof window !== "undefined" && !!window.matchMedia?.("(prefers-color-scheme: dark)").matches);
  return <SketchOverlay controller={controller} port={port} theme={dark ? "dark" : "light"} touchMode={touchMode} />;
}
