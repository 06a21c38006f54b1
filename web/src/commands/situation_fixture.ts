// A situation for tests: nothing open, everything supported, and an effect
// callback that records what the commands asked the shell to do.
import type { CatalogueModel, Effect, Situation } from "./catalogue";

export interface RecordingSituation extends Situation {
  effects: Effect[];
}

export function situation(patch: Partial<Situation> = {}, answer: (e: Effect) => unknown = () => undefined): RecordingSituation {
  const effects: Effect[] = [];
  return {
    viewportReady: true,
    opening: false,
    models: [],
    activeModelId: null,
    recent: [],
    displayMode: "shaded-edges",
    projection: "ortho",
    navPreset: "classic",
    navPresets: [{ id: "classic", label: "Classic" }],
    silhouettes: true,
    arrowStepDeg: 15,
    selection: [],
    selectedFeature: null,
    selectionFilter: "any",
    lastFilter: "any",
    tool: null,
    leftPanel: true,
    rightPanel: true,
    renderMode: false,
    fullScreen: false,
    homeView: false,
    navTool: null,
    magnifier: false,
    pointerMenu: false,
    touchMode: false,
    sketching: null,
    commandOpen: false,
    confirmOnEnter: false,
    confirmTarget: false,
    movingComponents: false,
    lastRepeatable: null,
    signedIn: false,
    supports: { assemblies: true, drawings: true, modeling: true, importDxf: true, exportSketch: true, convert: true },
    featureKinds: [
      { kind: "sketch", label: "Sketch" },
      { kind: "extrude", label: "Extrude", shortcut: "E" },
      { kind: "fillet", label: "Fillet" },
      { kind: "linear_pattern", label: "Linear Pattern" },
    ],
    ...patch,
    effects,
    effect: (e) => {
      effects.push(e);
      return answer(e);
    },
  };
}

export const part = (id = "p1", name = "Bracket"): CatalogueModel => ({ modelId: id, name, kind: "part" });
export const assembly = (id = "a1", name = "Robot"): CatalogueModel => ({ modelId: id, name, kind: "assembly" });
export const imported = (id = "s1", name = "pump.step"): CatalogueModel => ({ modelId: id, name, kind: "imported" });
export const drawing = (id = "d1", name = "Sheet"): CatalogueModel => ({ modelId: id, name, kind: "drawing" });

/** A situation with these models open and the first one active. */
export function withModels(models: CatalogueModel[], patch: Partial<Situation> = {}, answer?: (e: Effect) => unknown): RecordingSituation {
  return situation({ models, activeModelId: models[0]?.modelId ?? null, ...patch }, answer);
}
