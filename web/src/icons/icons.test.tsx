import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, it } from "vitest";
import { assemblyCommands } from "../assembly/commands";
import { FakeHost } from "../bridge/fake_host";
import { createModelSource } from "../bridge/model_source";
import { buildCommands, type Command } from "../commands/catalogue";
import { situation, part } from "../commands/situation_fixture";
import { sketchCommands } from "../commands/sketch_commands";
import { DrawingController } from "../drawing/controller";
import { buildDrawingCommands } from "../drawing/commands";
import { bracketState } from "../drawing/fixture";
import { featureKindInfos } from "../shell/command_wiring";
import { createUiStore } from "../store/ui_store";
import { commandIcon, kOwnIcons } from ".";

const nothing = () => undefined;

/** The whole catalogue with every editor's commands handed in and every optional command present. */
function fullCatalogue(): Command[] {
  const assembly = assemblyCommands(
    { activeAssemblyId: "a1", viewportReady: true, opening: false, moveMode: false, panels: { bom: false, interference: false, explode: false }, selected: null },
    { newAssembly: nothing, openInsert: nothing, openMateEditor: nothing, toggleMove: nothing, toggleFixed: nothing, rebuild: nothing, togglePanel: nothing },
  );
  const controller = new DrawingController({ source: createModelSource(new FakeHost({})), store: createUiStore(), syncModels: async () => undefined });
  const drawing = buildDrawingCommands(
    { drawingId: "d1", state: bracketState(), shownSheetId: "s1", selection: null, tool: { kind: "select" }, viewportReady: true, opening: false, newSource: null },
    { controller, setTool: nothing, clearSelection: nothing, showSheet: nothing, openNewDrawing: nothing, openExport: nothing, showInspector: nothing },
  );
  const sketch = sketchCommands({ activeTool: null, setTool: nothing, act: nothing });
  return buildCommands(situation({
    models: [part(), { modelId: "p2", name: "Other", kind: "part" }], activeModelId: "p1", sketching: { featureId: null },
    recent: [{ path: "/parts/a.vtpt", name: "a" }], featureKinds: featureKindInfos(),
    assemblyCommands: assembly, drawingCommands: drawing, sketchCommands: sketch,
  }));
}

describe("command icons", () => {
  it("leave no catalogue command on the fallback circle", () => {
    const commands = fullCatalogue();
    // The catalogue really holds every editor's commands, so an empty list below means something.
    for (const id of ["part.feature.extrude", "part.feature.resize_hole", "asm.mate", "drawing.gdt", "sketch.tool.arcSlot", "view.iso"]) {
      expect(commands.map((c) => c.id)).toContain(id);
    }
    expect(commands.filter((c) => commandIcon(c) === null).map((c) => `${c.id} (${c.icon ?? "no icon name"})`)).toEqual([]);
  });

  it("give the ribbon's modelling commands pictures apart from one another", () => {
    const byId = new Map(fullCatalogue().map((c) => [c.id, c]));
    const kinds = ["extrude", "revolve", "loft", "boundary", "sweep", "hole", "thread", "box", "cylinder", "sphere", "fillet", "chamfer", "shell",
      "draft", "delete_face", "offset_face", "move_face", "resize_hole", "linear_pattern", "circular_pattern", "mirror"];
    const pictures = kinds.map((k) => commandIcon(byId.get(`part.feature.${k}`)!));
    expect(new Set(pictures).size).toBe(kinds.length);
  });

  it("of our own are drawn as the icon set draws: a 24-unit box, 2-unit round strokes in the text colour", () => {
    for (const [name, Icon] of Object.entries(kOwnIcons)) {
      const markup = renderToStaticMarkup(<Icon className="h-4 w-4" />);
      const root = markup.slice(0, markup.indexOf(">"));
      for (const attr of ['viewBox="0 0 24 24"', 'stroke="currentColor"', 'stroke-width="2"', 'stroke-linecap="round"', 'fill="none"', 'class="h-4 w-4"']) {
        expect(root, name).toContain(attr);
      }
      // Colours come from the text around the icon only.
      const colours = [...markup.matchAll(/(?:fill|stroke)="([^"]*)"/g)].map((m) => m[1]);
      expect(colours.filter((c) => c !== "none" && c !== "currentColor"), name).toEqual([]);
    }
  });
});
