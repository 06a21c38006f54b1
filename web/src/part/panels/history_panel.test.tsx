import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { shortcutLabel } from "../../commands/dispatch";
import type { Preferences } from "../../store/defaults";
import { UiStoreProvider } from "../../store/hooks";
import { createUiStore } from "../../store/ui_store";
import { HistoryPanel } from "./history_panel";

const features = [{ id: "s1", type: "sketch", name: "Sketch 1" }];

/** The history panel's markup for a part under the given keymap; `mac` null: no shortcut texts handed in. */
function historyMarkup(keymap: Preferences["keymap"], mac: boolean | null): string {
  const store = createUiStore();
  store.getState().addModel({ modelId: "m1", name: "Stepper", kind: "part", bodies: [] });
  store.getState().setActiveModel("m1");
  store.getState().setPart("m1", { document: { features }, report: { revision: 1, features: [{ id: "s1", status: "ok", ms: 1 }] } } as never);
  store.getState().setPrefs({ keymap });
  // A server render reads the store's initial state: let it be the state set up here.
  const now = store.getState();
  store.getInitialState = () => now;
  return renderToStaticMarkup(
    <UiStoreProvider store={store}>
      <HistoryPanel
        parametersOpen={false}
        onOpenParameters={() => undefined}
        onOpenAppearance={() => undefined}
        shortcutLabel={mac === null ? undefined : (k, id) => shortcutLabel(k, id, mac)}
      />
    </UiStoreProvider>,
  );
}

const titleOf = (html: string, label: string) => html.match(new RegExp(`aria-label="${label}" title="([^"]*)"`))?.[1];

describe("the history panel's undo and redo tooltips", () => {
  it.each([
    [{ preset: "classic", overrides: {} }, false, "Undo (Ctrl+Z)", "Redo (Ctrl+Y)"],
    [{ preset: "classic", overrides: {} }, true, "Undo (⌘Z)", "Redo (⇧⌘Z)"],
    [{ preset: "classic", overrides: { "edit.undo": ["Alt+Backspace"], "edit.redo": ["Mod+Shift+Y"] } }, false, "Undo (Alt+Backspace)", "Redo (Ctrl+Shift+Y)"],
    [{ preset: "classic", overrides: { "edit.undo": [], "edit.redo": [] } }, false, "Undo", "Redo"],
    [{ preset: "classic", overrides: {} }, null, "Undo", "Redo"],
  ] as const)("name the user's own shortcuts under %j (mac %s): %s, %s", (keymap, mac, undo, redo) => {
    const html = historyMarkup(keymap as Preferences["keymap"], mac);
    expect(titleOf(html, "Undo")).toBe(undo);
    expect(titleOf(html, "Redo")).toBe(redo);
    expect(html).not.toContain("Mod+");
  });
});

describe("the rollback bar's tooltip", () => {
  it("is the window's own, which a question over the page hides, not a native one that stays", () => {
    const html = historyMarkup({ preset: "classic", overrides: {} }, false);
    const bar = html.match(/<div[^>]*aria-label="Rollback bar"[^>]*>/)?.[0] ?? "";
    expect(bar).toContain('data-tip="');
    expect(bar).toContain('data-tip-note="Drag, or focus and use ↑ ↓"');
    expect(bar).not.toContain(" title=");
  });
});
