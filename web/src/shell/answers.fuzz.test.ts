import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { createUiStore } from "../store/ui_store";
import { designIssueCount } from "../chrome/ribbon";
import { importToast } from "../flows/dxf_import";
import { OpenProgress } from "../flows/open_flow";
import { SaveExportFlow } from "../flows/save_export";

const values: unknown[] = [null, undefined, 0, -1, 1e15, NaN, Infinity, "", "/p/a.stl", "x", true, [], {}, ["w"], [1, null], { path: 5 }, { code: "cancelled", message: "" }, { code: "io", message: "m" }];
const keys = ["path", "bytes", "warnings", "modelId", "report", "bodies", "exact", "name", "warning", "tool", "stage", "elapsedS", "operationId", "cancelRequested", "summary", "errors", "revision", "import", "entities", "skipped", "units", "sketchId"];
function payload(random: () => number, depth = 0): unknown {
  if (random() < 0.2 || depth > 2) return pick(random, values);
  if (random() < 0.2) return Array.from({ length: Math.floor(random() * 3) }, () => payload(random, depth + 1));
  const o: Record<string, unknown> = {};
  for (let k = Math.floor(random() * 5); k > 0; k--) o[pick(random, keys)] = payload(random, depth + 1);
  return o;
}

describe("shell answers under random shapes", () => {
  it("leave saves, exports, conversions and the open card well-formed", async () => {
    const random = seededRandom(41110);
    for (let i = 0; i < 400; i++) {
      const store = createUiStore();
      store.getState().addModel({ modelId: "p", name: "P", kind: "part", bodies: [], revision: 1 });
      store.getState().addModel({ modelId: "s", name: "S", kind: "imported", bodies: [], sourcePath: "/a/s.step" });
      const answer = () => (random() < 0.3 ? Promise.reject(payload(random)) : Promise.resolve(payload(random)));
      const flow = new SaveExportFlow({
        store,
        source: { savePart: answer, saveAssembly: answer, exportModel: answer, exportSketchDxf: answer, convertToPart: answer },
        recentAdd: () => undefined,
        recoveryRemove: async () => undefined,
        clearAutosave: () => undefined,
        adoptPart: async (modelId) => ({ modelId, name: "N", kind: "part", bodies: [] }),
        closeModel: async () => undefined,
        askChangedFile: async () => pick(random, ["overwrite", "saveAs", "cancel"] as const),
      });
      await flow.save("p", random() < 0.5);
      await flow.exportModel(random() < 0.5 ? "p" : "s", pick(random, ["step", "stl", "3mf", "obj"]));
      await flow.exportSketchDxf("p", "sk", null);
      await flow.convertToPart("s");
      for (const t of store.getState().toasts) {
        expect(typeof t.title).toBe("string");
        expect(t.title).not.toMatch(/undefined|NaN/);
      }
      const progress = new OpenProgress({ isRunning: true, openingName: null, assistantNames: () => [] }, async () => payload(random), async () => undefined, { every: () => 1, cancel: () => undefined });
      progress.update();
      await progress.tick();
      expect(progress.card === null || typeof progress.card.title === "string").toBe(true);
      expect(Number.isFinite(designIssueCount(payload(random), 1))).toBe(true);
      expect(importToast(payload(random)).message).not.toMatch(/NaN/);
    }
  });
});
