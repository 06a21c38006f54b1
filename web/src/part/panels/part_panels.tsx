// Where the part panels mount: the left panel shows the history or the
// feature editor; over the viewport sit the sketch-ready hint, the card of
// an empty part and the floating parameters, appearance and reference panels.
import { useState } from "react";
import { Box, Circle, Cylinder, PenLine } from "lucide-react";
import { useUi } from "../../store/hooks";
import { displayName } from "../catalogue";
import { isConsumed } from "../feature_editor";
import { HistoryPanel } from "./history_panel";
import { FeatureEditorPanel } from "./feature_editor_panel";
import { ParametersPanel } from "./parameters_panel";
import { AppearancePanel, CaptureDialog, RenderBar, type AppearanceViewport } from "./appearance_panel";
import { RenderModeMemory, type RenderSettings } from "../render_mode";
import { useEffect, useMemo } from "react";
import { useUiStoreApi } from "../../store/hooks";
import { ReferencePanel } from "./reference_panel";
import { useActivePart, usePartViewport } from "./part_context";
import { PartViewportLayer } from "./part_viewport_layer";
import { DeleteFeatureDialog, type ShortcutLabel } from "./delete_feature_dialog";
import { FloatingPanels } from "../../overlay/confirm_corner";
import { kModalLayer } from "../../overlay/overlay_places";

export type PartTool = "parameters" | "appearance" | null;

// Each request gets its own panel, so a new request never keeps the last one's fields.
const requestKeys = new WeakMap<object, number>();
let nextRequestKey = 1;
const requestKey = (request: object) => {
  let key = requestKeys.get(request);
  if (key === undefined) requestKeys.set(request, (key = nextRequestKey++));
  return key;
};

export function PartLeftPanel(props: { tool: PartTool; setTool(t: PartTool): void; exportSketch?: (modelId: string, sketchId: string) => void; shortcutLabel?: ShortcutLabel }) {
  const part = useActivePart();
  const editor = useUi((s) => s.featureEditor);
  const viewport = usePartViewport();
  if (!part) return null;
  if (editor && editor.modelId === part.modelId) return <FeatureEditorPanel key={requestKey(editor)} request={editor} />;
  return (
    <HistoryPanel
      parametersOpen={props.tool === "parameters"}
      onOpenParameters={() => props.setTool(props.tool === "parameters" ? null : "parameters")}
      onOpenAppearance={() => props.setTool("appearance")}
      exportSketch={props.exportSketch}
      highlightBodies={viewport?.highlightBodies ? (keys) => viewport.highlightBodies!(keys) : undefined}
      shortcutLabel={props.shortcutLabel}
    />
  );
}

export interface CaptureHooks {
  viewportSize(): [number, number];
  capture(size: [number, number], options: { transparent: boolean }): Promise<string>;
  save(name: string, dataUrl: string): Promise<unknown>;
}

/** The render bar while render mode is on, and the capture dialog it opens. */
export function RenderOverlay({ memory, capture }: { memory: RenderModeMemory; capture?: CaptureHooks | null }) {
  const settings = useUi((s) => s.renderMode) as RenderSettings | null;
  const name = useUi((s) => s.models.find((m) => m.modelId === s.activeModelId)?.name ?? null);
  const [dialog, setDialog] = useState(false);
  useEffect(() => memory.follow(), [memory]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && memory.escape(dialog)) e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [memory, dialog]);
  return (
    <>
      {settings && (
        <div className="absolute top-2 left-1/2 -translate-x-1/2">
          <RenderBar settings={settings} onChange={(p) => memory.change(p)} onCapture={() => setDialog(true)} onExit={() => memory.leave()} />
        </div>
      )}
      {dialog && capture && (
        <div className={`absolute inset-0 ${kModalLayer} flex items-center justify-center bg-black/20`}>
          <CaptureDialog modelName={name} viewportSize={capture.viewportSize()} capture={capture.capture} save={capture.save} onClose={() => setDialog(false)} />
        </div>
      )}
    </>
  );
}

export function PartViewportOverlay(props: { tool: PartTool; setTool(t: PartTool): void; opening?: boolean; viewport?: AppearanceViewport | null; extrudeKey?: string; capture?: CaptureHooks | null; readImage?: (path: string) => Promise<string>; renderMemory?: RenderModeMemory | null; shortcutLabel?: ShortcutLabel }) {
  const store = useUiStoreApi();
  // The window's memory switches the viewport itself; a local one only keeps the store's setting.
  const memory = useMemo(() => props.renderMemory ?? new RenderModeMemory(store), [store, props.renderMemory]);
  const part = useActivePart();
  const editor = useUi((s) => s.featureEditor);
  const session = useUi((s) => s.sketchSession);
  const hint = useUi((s) => s.sketchHint) as { modelId: string; sketchId: string } | null;
  const actions = useUi((s) => s);
  const [, setTick] = useState(0);
  if (!part) {
    // Without an active part the appearance tool still opens, to say what it needs: a ticked command that
    // opened nothing told the user nothing.
    return (
      <>
        {props.tool === "appearance" && (
          <FloatingPanels>
            <AppearancePanel viewport={props.viewport} onClose={() => props.setTool(null)} />
          </FloatingPanels>
        )}
        <RenderOverlay memory={memory} capture={props.capture} />
      </>
    );
  }
  const features = part.state?.document.features ?? [];
  const sketch = hint && hint.modelId === part.modelId ? features.find((f) => f.id === hint.sketchId) : undefined;
  const showHint = !!sketch && !editor && !session && !isConsumed(features, sketch.id);
  const empty = !!part.state && features.length === 0 && !editor && !session && !props.opening;
  const open = (type: string) => actions.openFeatureEditor({ modelId: part.modelId, type });
  return (
    <>
      {showHint && sketch && (
        <div role="status" className="absolute bottom-10 left-1/2 flex -translate-x-1/2 items-center gap-2 rounded-full border bg-white px-3 py-1 text-sm shadow">
          <PenLine className="h-4 w-4" />
          <b>{displayName(features, sketch)}</b> is ready
          <button
            className="rounded bg-sky-600 px-2 text-white"
            onClick={() => {
              actions.setActiveModel(part.modelId);
              actions.setSelectedFeature(sketch.id);
              actions.openFeatureEditor({ modelId: part.modelId, type: "extrude", initial: { type: "extrude", sketch: sketch.id, distance: 10 } });
            }}
          >
            Extrude <kbd className="text-xs">{props.extrudeKey ?? "E"}</kbd>
          </button>
          <button onClick={() => (actions.setSketchHint(null), setTick((t) => t + 1))}>Dismiss</button>
        </div>
      )}
      {empty && (
        <div className="absolute top-1/3 left-1/2 w-80 -translate-x-1/2 rounded border bg-white p-3 text-sm shadow">
          <h2 className="font-semibold">{`${part.name} is empty`}</h2>
          <p className="mb-2 text-slate-600">Start with a sketch to extrude, or drop in a primitive. Every value can be a parameter.</p>
          {/* Wrapping: the four buttons are wider than the card in larger fonts and touch mode. */}
          <div className="flex flex-wrap gap-2">
            <button onClick={() => open("sketch")} className="flex items-center gap-1 rounded border px-2"><PenLine className="h-4 w-4" />Sketch</button>
            <button onClick={() => open("box")} className="flex items-center gap-1 rounded border px-2"><Box className="h-4 w-4" />Box</button>
            <button onClick={() => open("cylinder")} className="flex items-center gap-1 rounded border px-2"><Cylinder className="h-4 w-4" />Cylinder</button>
            <button onClick={() => open("sphere")} className="flex items-center gap-1 rounded border px-2"><Circle className="h-4 w-4" />Sphere</button>
          </div>
        </div>
      )}
      <FloatingPanels>
        {props.tool === "parameters" && <ParametersPanel onClose={() => props.setTool(null)} />}
        {props.tool === "appearance" && <AppearancePanel viewport={props.viewport} onClose={() => props.setTool(null)} />}
        <ReferencePanel />
      </FloatingPanels>
      <RenderOverlay memory={memory} capture={props.capture} />
      <PartViewportLayer readImage={props.readImage} />
      <DeleteFeatureDialog shortcutLabel={props.shortcutLabel} />
    </>
  );
}
