import { describe, expect, it } from "vitest";
import { createUiStore } from "./ui_store";
import { syncPreferences } from "./preferences_sync";

function fakeTimers() {
  const pending = new Map<number, () => void>();
  let next = 1;
  return {
    timers: { set: (fn: () => void) => (pending.set(next, fn), next++), clear: (h: unknown) => void pending.delete(h as number) },
    fire: () => {
      const all = [...pending.values()];
      pending.clear();
      all.forEach((f) => f());
    },
    count: () => pending.size,
  };
}

describe("preference sync", () => {
  it("loads once, writes the normalised record back, and debounces later changes", async () => {
    const store = createUiStore();
    const written: unknown[] = [];
    const t = fakeTimers();
    store.getState().setPrefs({ decimals: 4 }); // before the load: never saved
    expect(t.count()).toBe(0);
    const sync = syncPreferences(store, async () => ({ navPreset: "shift-orbit", units: "parsec" }), async (p) => void written.push(p), t.timers);
    await sync.loaded;
    expect(store.getState().prefs).toMatchObject({ navPreset: "shift-orbit", units: "mm" });
    expect(store.getState().view.navPreset).toBe("shift-orbit");
    t.fire();
    expect(written.length).toBe(1);
    store.getState().setPrefs({ decimals: 3 });
    store.getState().setPrefs({ decimals: 1 });
    expect(t.count()).toBe(1);
    t.fire();
    expect(written.length).toBe(2);
    expect(written[1]).toMatchObject({ decimals: 1 });
    store.getState().setView({ navPreset: "classic" });
    expect(store.getState().prefs.navPreset).toBe("classic");
    sync.stop();
  });

  it("keeps the defaults when the read fails", async () => {
    const store = createUiStore();
    const t = fakeTimers();
    const sync = syncPreferences(store, async () => {
      throw new Error("no file");
    }, async () => undefined, t.timers);
    await sync.loaded;
    expect(store.getState().prefs.units).toBe("mm");
    sync.stop();
  });
});
