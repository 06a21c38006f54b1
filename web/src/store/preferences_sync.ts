// Preferences travel between the store and the shell's preferences.json:
// loaded once at start, then every change is saved 250 ms after the last
// one; the view's navigation preset and the preference mirror each other.
import type { UiStore } from "./ui_store";
import { loadPreferences } from "./preferences";

export interface SyncTimers {
  set(fn: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const kPreferenceSaveDelayMs = 250;

export function syncPreferences(
  store: UiStore,
  read: () => Promise<unknown>,
  write: (prefs: unknown) => Promise<unknown>,
  timers: SyncTimers = { set: (fn, ms) => setTimeout(fn, ms), clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>) },
): { loaded: Promise<void>; stop(): void } {
  let loadedFlag = false;
  let timer: unknown = null;
  let stopped = false;
  let last = store.getState();
  const schedule = () => {
    if (timer !== null) timers.clear(timer);
    timer = timers.set(() => {
      timer = null;
      void write(store.getState().prefs).catch(() => undefined);
    }, kPreferenceSaveDelayMs);
  };
  const unsubscribe = store.subscribe((s) => {
    const prev = last;
    last = s;
    if (s.view.navPreset !== prev.view.navPreset && s.prefs.navPreset !== s.view.navPreset) {
      store.getState().setPrefs({ navPreset: s.view.navPreset });
      return;
    }
    if (s.prefs !== prev.prefs) {
      if (s.prefs.navPreset !== s.view.navPreset) store.getState().setView({ navPreset: s.prefs.navPreset });
      if (loadedFlag && !stopped) schedule();
    }
  });
  const loaded = loadPreferences(read).then((prefs) => {
    if (stopped) return;
    loadedFlag = true;
    store.getState().setPrefs(prefs);
    store.getState().setView({ navPreset: prefs.navPreset });
    // Storing the normalised record counts as a change, so it is written back once.
    schedule();
  });
  return {
    loaded,
    stop() {
      stopped = true;
      unsubscribe();
      if (timer !== null) timers.clear(timer);
    },
  };
}
