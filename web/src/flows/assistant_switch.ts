// When an assistant's model takes the window's place: the window shows it, as
// it shows every model that arrives, but says so with the way back, and the
// user's undo, redo or delete does not land on a model the user never saw
// become active. Only the user's acting in the window (pointer input, or
// choosing a model) counts as having seen it: a refused press, pressed again
// at once or after the assistant's next change, was still meant for the
// model before.
import type { UiStore } from "../store/ui_store";

interface Unseen {
  modelId: string;
  previous: string | null;
  author: string;
}

const unseen = new WeakMap<UiStore, Unseen>();

function nameOf(store: UiStore, modelId: string | null): string | null {
  return store.getState().models.find((m) => m.modelId === modelId)?.name ?? null;
}

/** The toast action that makes the user's model active again, while it is open. */
export function wayBack(store: UiStore, previous: string | null, now: string): { label: string; run: () => void } | undefined {
  const name = previous && previous !== now ? nameOf(store, previous) : null;
  if (!name) return undefined;
  return {
    label: `Back to ${name}`,
    run: () => {
      unseen.delete(store);
      if (store.getState().models.some((m) => m.modelId === previous)) store.getState().setActiveModel(previous);
    },
  };
}

/**
 * Records that an assistant's model became active in place of `previous` (the model active before it arrived).
 * `toast` says what happened; the way back is added to it. Nothing is recorded when the model did not become
 * active.
 */
export function assistantActivated(store: UiStore, modelId: string, previous: string | null, author: string, toast?: { title: string; message?: string; details?: string[]; timeoutMs?: number }): void {
  if (store.getState().activeModelId !== modelId || previous === modelId) {
    if (toast) store.getState().pushToast({ kind: "info", ...toast });
    return;
  }
  unseen.set(store, { modelId, previous, author });
  const back = wayBack(store, previous, modelId);
  const name = nameOf(store, modelId) ?? modelId;
  store.getState().pushToast({
    kind: "info",
    title: toast?.title ?? `${author} opened ${name}`,
    message: toast?.message ?? `${name} is now the active model.`,
    ...(toast?.details ? { details: toast.details } : {}),
    ...(toast?.timeoutMs ? { timeoutMs: toast.timeoutMs } : {}),
    ...(back ? { action: back } : {}),
  });
}

/** The user has seen the window as it is now (pointer input, or choosing a model). */
export function userLooked(store: UiStore): void {
  unseen.delete(store);
}

/**
 * The assistant closed `closed` (named `name`), the active model: the window shows another one now, which the user
 * did not choose. Where the assistant had made `closed` active in place of a model still open, that model comes
 * back; otherwise the model shown now counts as the assistant's switch, said so.
 */
export function assistantClosedActive(store: UiStore, closed: string, name: string, author: string): void {
  const record = unseen.get(store);
  const s = store.getState();
  if (record?.modelId === closed && record.previous && s.models.some((m) => m.modelId === record.previous)) {
    unseen.delete(store);
    s.setActiveModel(record.previous);
    s.pushToast({ kind: "info", title: `${author} closed ${name}`, message: `Back to ${nameOf(store, record.previous)}.`, timeoutMs: 5000 });
    return;
  }
  const now = s.activeModelId;
  if (!now) {
    unseen.delete(store);
    return;
  }
  unseen.set(store, { modelId: now, previous: null, author });
  s.pushToast({ kind: "info", title: `${author} closed ${name}`, message: `${nameOf(store, now) ?? now} is now the active model.`, timeoutMs: 7000 });
}

/**
 * Whether the user's `action` ("Undo", "Redo", "Delete") may act on the active model. Not when an assistant made
 * it active and the user has not acted in the window since: the press was meant for the model before. Each such
 * press is refused with a toast that names the model and offers the way back.
 */
export function userMayActOnActive(store: UiStore, action: string): boolean {
  const record = unseen.get(store);
  const s = store.getState();
  if (!record || record.modelId !== s.activeModelId) return true;
  const name = nameOf(store, record.modelId) ?? record.modelId;
  const back = wayBack(store, record.previous, record.modelId);
  s.pushToast({
    kind: "warning",
    title: `${action} not done: ${record.author} just made ${name} active`,
    message: `${name} became the active model while you worked. Click in the window to work on ${name}, then ${action.toLowerCase()} again.`,
    ...(back ? { action: back } : {}),
  });
  return false;
}
