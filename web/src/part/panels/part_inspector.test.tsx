import { describe, expect, it } from "vitest";
import { renderToStaticMarkup } from "react-dom/server";
import { UiStoreProvider } from "../../store/hooks";
import { createUiStore } from "../../store/ui_store";
import { PartInspectorSections } from "./part_inspector";

const features = [
  { id: "base_sk", type: "sketch", name: "Base sketch" },
  { id: "f1", type: "extrude", sketch: "base_sk", distance: 5 },
  { id: "f2", type: "fillet", radius: 1 },
];

describe("the inspector's feature section", () => {
  it.each([
    ["base_sk", "Base sketch"],
    ["f1", "Extrude 1"],
    ["f2", "Fillet 1"],
  ])("shows the feature %s by its name %s, never by its id", (id, name) => {
    const store = createUiStore();
    store.getState().addModel({ modelId: "m1", name: "Bracket", kind: "part", bodies: [] });
    store.getState().setActiveModel("m1");
    store.getState().setPart("m1", {
      document: { features },
      report: { revision: 1, features: features.map((f) => ({ id: f.id, status: "ok", ms: 2 })) },
    } as never);
    store.getState().setSelectedFeature(id);
    // A server render reads the store's initial state: let it be the state set up here.
    const now = store.getState();
    store.getInitialState = () => now;
    const html = renderToStaticMarkup(
      <UiStoreProvider store={store}>
        <PartInspectorSections />
      </UiStoreProvider>,
    );
    const section = html.slice(html.indexOf('aria-label="Feature"'), html.indexOf('aria-label="Parameters"'));
    expect(section).toContain(`>${name}<`);
    for (const f of features) expect(section).not.toContain(`>${f.id}<`);
  });
});
