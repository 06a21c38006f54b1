// The open sketch's working copy outlives its panel: hiding the model browser
// or showing another document unmounts the panel, and the changes must be
// there when it comes back. One working copy per store, for the session the
// store holds open (shown, or kept with its part); it goes when the store lets
// that session go. Whether it holds changes is written into the store, which
// weighs it as unsaved work of its part.
import type { SketchSession, UiStore } from "../../store/ui_store";
import { startSession, type SessionSource, type StartedSession } from "./session";

interface Running {
  session: SketchSession;
  started: StartedSession;
  stop(): void;
}

const running = new WeakMap<UiStore, Running>();

const openSession = (store: UiStore) => {
  const s = store.getState();
  return s.sketchSession ?? s.keptSketch;
};

function drop(store: UiStore): void {
  const r = running.get(store);
  if (!r) return;
  running.delete(store);
  r.stop();
}

/** The working copy of the store's open session, started on first use. */
export function runningSketch(store: UiStore, source: SessionSource, session: SketchSession): StartedSession {
  const r = running.get(store);
  if (r && r.session === session) return r.started;
  drop(store);
  const started = startSession(store, source, session);
  const follow = () => {
    if (openSession(store) === session) store.getState().setSketchChanged(started.controller.getState().dirty);
  };
  const stopController = started.controller.subscribe(follow);
  const stopStore = store.subscribe(() => {
    if (openSession(store) !== session) drop(store);
  });
  running.set(store, {
    session,
    started,
    stop: () => {
      stopController();
      stopStore();
    },
  });
  follow();
  return started;
}

/** The working copy of the open session, if one was started. */
export function startedSketch(store: UiStore): StartedSession | null {
  const r = running.get(store);
  return r && r.session === openSession(store) ? r.started : null;
}

/** The sketch work the recovery snapshot of `modelId` keeps: the operations that would confirm it, and its title. */
export function unconfirmedSketch(store: UiStore, modelId: string): { ops: Array<Record<string, unknown>>; name: string } | null {
  const s = store.getState();
  const open = openSession(store);
  const started = startedSketch(store);
  if (!open || open.modelId !== modelId || !s.sketchChanged || !started) return null;
  const ops = started.controller.commitOperations(open.after);
  return ops ? { ops, name: started.title.replace(/^(New|Edit) /, "") } : null;
}
