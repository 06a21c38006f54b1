// The sketch session's mount points: the panel in the left column (which
// owns the controller for as long as the session lives) and the overlay layer
// over the viewport, linked through one small store.
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { createStore } from "zustand/vanilla";
import type { ModelSource } from "../../bridge/model_source";
import { useUi, useUiStoreApi } from "../../store/hooks";
import type { ShortcutLabel } from "../../store/defaults";
import type { SketchController } from "./controller";
import { confirmationTarget, framingBox3, openSketchOnFace, planeFrame, sketchOnFaceOffer, type PlanarFaceInfo } from "./session";
import { SketchOverlay } from "./SketchOverlay";
import { kLeaveQuestion, SketchPanel } from "./SketchPanel";
import { runningSketch, startedSketch } from "./sketch_work";
import { kModalLayer } from "../../overlay/overlay_places";
import { openSketchOf } from "../../store/ui_store";
import { asSketchViewport } from "./viewport_port";
import { confirmRegistry } from "../../overlay/confirm_corner";

/** The running session's controller, for the overlay layer, and its commit and cancel, for the window's commands. */
export const activeSketch = createStore<{ controller: SketchController | null; commit?: (() => void) | null; cancel?: (() => void) | null }>()(() => ({ controller: null }));

export function SketchSessionPanel({ source, shortcutLabel }: { source: ModelSource; shortcutLabel?: ShortcutLabel }) {
  const store = useUiStoreApi();
  const keymap = useUi((s) => s.prefs.keymap);
  const session = useUi((s) => s.sketchSession);
  // The working copy lives as long as the session, not as long as this panel: the panel goes with the model
  // browser, and the sketch must be there, changes and all, when it is shown again.
  const setup = useMemo(() => (session ? runningSketch(store, source, session) : null), [session, store, source]);
  useEffect(() => {
    if (!setup) return;
    const commit = () => void setup.commit();
    activeSketch.setState({ controller: setup.controller, commit, cancel: setup.cancel });
    const unregister = confirmRegistry.registerConfirm(confirmationTarget(setup));
    void setup.controller.resolve();
    let parameters = store.getState().parts[setup.session.modelId]?.document.parameters;
    const stop = store.subscribe((s) => {
      const next = s.parts[setup.session.modelId]?.document.parameters;
      if (next !== parameters) {
        parameters = next;
        void setup.controller.resolve();
      }
    });
    return () => {
      stop();
      unregister();
      if (activeSketch.getState().controller === setup.controller) activeSketch.setState({ controller: null, commit: null, cancel: null });
    };
  }, [setup, store]);
  if (!setup) return null;
  return (
    <SketchPanel
      controller={setup.controller}
      isNew={setup.isNew}
      title={setup.title}
      onCommit={() => void setup.commit()}
      onCancel={setup.cancel}
      onDiscard={setup.discard}
      frameOf={(plane) => planeFrame(plane, setup.parameters())}
      shortcutOf={shortcutLabel ? (id) => shortcutLabel(keymap, id) : undefined}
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
  const selection = useUi((s) => s.selection);
  const models = useUi((s) => s.models);
  const sketchSession = useUi((s) => s.sketchSession);
  const featureEditor = useUi((s) => s.featureEditor);
  const offer = useMemo(() => {
    const info = (viewport as { planarFace?: PlanarFaceInfo } | null)?.planarFace;
    return info ? sketchOnFaceOffer({ selection, models, sketchSession, featureEditor }, (ref) => info.call(viewport, ref)) : null;
  }, [viewport, selection, models, sketchSession, featureEditor]);
  if (!controller && offer) {
    return (
      <button
        type="button"
        // Above the selection filter bar (8 px from the bottom, about 26 px high), never over its buttons.
        className="absolute bottom-11 left-1/2 -translate-x-1/2 rounded-full bg-white px-4 py-2 text-sm shadow"
        onClick={() => openSketchOnFace(store, offer)}
      >
        Sketch on face
      </button>
    );
  }
  if (!controller || !port) return null;
  const dark = pref === "dark" || (pref === "system" && typeof window !== "undefined" && !!window.matchMedia?.("(prefers-color-scheme: dark)").matches);
  return <SketchOverlay controller={controller} port={port} theme={dark ? "dark" : "light"} touchMode={touchMode} />;
}

/** What the leave question says of the open sketch: which sketch, of which part. */
export function leaveQuestionText(sketchName: string, partName: string): string {
  return `${sketchName} of ${partName} has changes that are not confirmed.`;
}

/**
 * The question about leaving the open sketch, asked by every way out of it but its own "Exit without saving":
 * another editor, another sketch, closing its part, quitting. It stands over the window, so that it is seen
 * while the sketch's panel is hidden or another document is shown; Cancel stands beside Keep editing while a
 * close or a quit waits for the answer.
 */
export function SketchLeaveQuestion() {
  const store = useUiStoreApi();
  const asked = useUi((s) => s.sketchLeave);
  const open = useUi((s) => openSketchOf(s));
  const models = useUi((s) => s.models);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => setError(null), [asked]);
  if (!asked || !open) return null;
  const started = startedSketch(store);
  const part = models.find((m) => m.modelId === open.modelId)?.name ?? open.modelId;
  const name = started ? started.title.replace(/^(New|Edit) /, "") : "The sketch";
  const answer = (left: boolean) => store.getState().answerSketchLeave(left);
  const confirm = async () => {
    if (!started) return;
    setBusy(true);
    const ok = await started.commit().finally(() => setBusy(false));
    if (ok) answer(true);
    else setError(started.controller.getState().commitError ?? started.controller.getState().notice ?? "The sketch was rejected");
  };
  const stay = () => {
    // Staying shows the sketch: its part becomes the document shown.
    if (store.getState().activeModelId !== open.modelId) store.getState().setActiveModel(open.modelId);
    answer(false);
  };
  return (
    <div
      role="alertdialog"
      aria-modal="true"
      aria-label={kLeaveQuestion}
      className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`}
      onKeyDown={(e) => {
        if (e.key === "Escape") stay();
      }}
    >
      <div className="w-[420px] rounded bg-white p-4 shadow-lg">
        <h2 className="mb-2 font-semibold">{kLeaveQuestion}</h2>
        <p>{leaveQuestionText(name, part)}</p>
        {error && (
          <p role="alert" className="mt-2 text-red-700">
            {error}
          </p>
        )}
        <div className="mt-4 flex flex-wrap justify-end gap-2">
          <button type="button" disabled={busy || !started} onClick={() => void confirm()}>
            Confirm sketch
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => {
              store.getState().closeSketch();
              answer(true);
            }}
          >
            Discard changes
          </button>
          <button type="button" autoFocus disabled={busy} onClick={stay}>
            Keep editing
          </button>
          {asked.closing && (
            <button type="button" disabled={busy} onClick={() => answer(false)}>
              Cancel
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
