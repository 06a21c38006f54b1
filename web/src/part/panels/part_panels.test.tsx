import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import type { ModelSummary } from "../../bridge/model_source";
import { UiStoreProvider } from "../../store/hooks";
import { createUiStore } from "../../store/ui_store";
import { PartViewportOverlay } from "./part_panels";

const models: Record<string, ModelSummary> = {
  step: { modelId: "s1", name: "gear", kind: "imported", bodies: [] },
  assembly: { modelId: "a1", name: "robot", kind: "assembly", bodies: [] },
};

describe("the appearance tool without an active part", () => {
  it.each([
    ["a view-only STEP model", "step", "gear is view-only: Edit as Part to set its material and appearance."],
    ["an assembly", "assembly", "Activate a part to set its material and appearance."],
  ])("opens on %s and says what it needs", (_what, kind, text) => {
    const store = createUiStore();
    store.getState().addModel(models[kind]!);
    // A server render reads the store's initial state: let it be the state set up here.
    const now = store.getState();
    store.getInitialState = () => now;
    const shown = (tool: "appearance" | null) =>
      renderToStaticMarkup(
        <UiStoreProvider store={store}>
          <PartViewportOverlay tool={tool} setTool={() => undefined} />
        </UiStoreProvider>,
      );
    expect(shown("appearance")).toContain('aria-label="Appearance"');
    expect(shown("appearance")).toContain(text.replace(/'/g, "&#x27;"));
    expect(shown(null)).not.toContain('aria-label="Appearance"');
  });
});
