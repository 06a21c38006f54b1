// The one tool-panel place over the viewport: the analysis panels opened from
// their commands, the drawing commands' bridge into the catalogue with the
// dialogs they open, and the view toolbar over the built catalogue.
import { useEffect, useMemo, useSyncExternalStore } from "react";
import { useStore } from "zustand";
import type { HostApi } from "../bridge/host";
import { hasCapability, type ModelSource } from "../bridge/model_source";
import type { ChromeStore } from "../chrome/chrome_store";
import { kDisplayModes } from "../commands/catalogue";
import { useDrawingCommands } from "../drawing/mount";
import { checkFunction, DesignCheckPanel, type CheckViewport } from "../panels/analysis/design_check_panel";
import { measureSelection } from "../panels/analysis/measure";
import { MassPanel, MeasurePanel, type MeasureViewport } from "../panels/analysis/measure_panel";
import { SurfaceAnalysis, type SurfaceViewport } from "../panels/analysis/surface_controller";
import { CurvatureLegend, SurfacePanel } from "../panels/analysis/surface_panel";
import type { EntityRef, UiStore } from "../store/ui_store";
import { viewToolbar } from "../viewport/controls";
import { ViewToolbar } from "../viewport/viewport_controls";
import type { ViewerEngine } from "../viewport/viewer_engine";
import { setToolPanel, type CommandWiring } from "./command_wiring";
import { FloatingPanels } from "../overlay/confirm_corner";

type V3 = [number, number, number];

interface AreaProps {
  chrome: ChromeStore;
  store: UiStore;
  host: HostApi;
  source: ModelSource;
  engine: ViewerEngine | null;
}

/** The open analysis panel (measure, mass properties, design check, surface analysis); the others have their own places. */
export function ToolPanelArea({ chrome, store, host, source, engine }: AreaProps) {
  const tool = useStore(chrome, (s) => s.tool);
  const curvature = useStore(store, (s) => s.view.displayMode === "curvature");
  const close = (panel: "measure" | "mass" | "check" | "surface") => () => setToolPanel(chrome, panel, false);
  const measure = useMemo(() => {
    const shell = hasCapability(source, "measurement") ? (modelId: string, a: unknown, b: unknown) => source.measure(modelId, a, b) : null;
    return (selection: readonly EntityRef[]) =>
      measureSelection(selection, {
        shell,
        viewport: engine && !engine.isDisposed ? { vertexPoint: (r) => engine.getVertexPoint(r) as V3 | null, mesh: (k) => engine.getMesh(k), transform: (k) => engine.getBodyTransform(k) } : null,
      });
  }, [source, engine]);
  const check = useMemo(
    () => checkFunction(hasCapability(source, "designCheck") ? host : null, store, () => (engine && !engine.isDisposed ? (engine as unknown as CheckViewport) : null)),
    [source, host, store, engine],
  );
  const surfaceHost = hasCapability(source, "surfaceAnalysis") ? host : null;
  const surface = useMemo(
    () => new SurfaceAnalysis({ host: surfaceHost, store, viewport: () => (engine && !engine.isDisposed ? (engine as unknown as SurfaceViewport) : null) }),
    [surfaceHost, store, engine],
  );
  const exactMass = useMemo(() => (typeof source.massProperties === "function" ? (modelId: string, bodyId: string | null) => source.massProperties(modelId, bodyId) : null), [source]);
  const storage = typeof localStorage === "undefined" ? null : localStorage;
  const panel =
    tool === "measure" ? (
      <MeasurePanel measure={measure} viewport={engine as unknown as MeasureViewport | null} onClose={close("measure")} copy={(text) => navigator.clipboard.writeText(text)} />
    ) : tool === "mass" ? (
      <MassPanel onClose={close("mass")} exact={exactMass} />
    ) : tool === "check" ? (
      <DesignCheckPanel check={check} viewport={engine as unknown as CheckViewport | null} storage={storage} onClose={close("check")} />
    ) : tool === "surface" ? (
      <SurfacePanel sa={surface} hasShell={surfaceHost !== null} onClose={close("surface")} />
    ) : null;
  if (!panel) return null;
  return (
    <>
      <FloatingPanels>{panel}</FloatingPanels>
      {tool === "surface" && curvature && <CurvatureLegend sa={surface} hasShell={surfaceHost !== null} pointer={engine ?? undefined} />}
    </>
  );
}

/** Hands the drawing commands to the catalogue and shows the dialogs they open. */
export function DrawingCommandsBridge({ wiring, viewportReady, opening, showInspector }: { wiring: CommandWiring; viewportReady: boolean; opening: boolean; showInspector(): void }) {
  const { commands, dialogs } = useDrawingCommands({ viewportReady, opening, showInspector });
  useEffect(() => wiring.setDrawingCommands(commands), [wiring, commands]);
  return <>{dialogs}</>;
}

/** The view toolbar over the catalogue as last built; hidden while a drawing sheet is shown. */
export function WiredViewToolbar({ wiring, chrome, store }: { wiring: CommandWiring; chrome: ChromeStore; store: UiStore }) {
  const commands = useSyncExternalStore(
    (l) => wiring.subscribeCommands(l),
    () => wiring.commands(),
  );
  const navTool = useStore(chrome, (s) => s.navTool);
  const mode = useStore(store, (s) => s.view.displayMode);
  const perspective = useStore(store, (s) => s.view.projection === "persp");
  const sheet = useStore(store, (s) => s.models.find((m) => m.modelId === s.activeModelId)?.kind === "drawing");
  if (sheet || commands.size === 0) return null;
  const displayLabel = kDisplayModes.find(([m]) => m === mode)?.[1] ?? mode;
  return <ViewToolbar items={viewToolbar((id) => commands.get(id), { navToolActive: navTool, displayLabel, perspective })} />;
}
