// The open extrude editor published for its on-canvas handle: one editor at a
// time, withdrawn when it closes.
import type { FeatureEditorSession } from "./editor_session";

type Listener = (session: FeatureEditorSession | null) => void;

let current: FeatureEditorSession | null = null;
const listeners = new Set<Listener>();

export function publishExtrude(session: FeatureEditorSession | null): void {
  current = session;
  for (const l of [...listeners]) l(current);
}

export function withdrawExtrude(session: FeatureEditorSession): void {
  if (current === session) publishExtrude(null);
}

export function currentExtrude(): FeatureEditorSession | null {
  return current;
}

export function onExtrude(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
