// The top-level component: layout, status line, toasts, window title and the
// unsaved-changes prompt answering the shell's close requests.
import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { CircleAlert, CircleCheck, Info, Loader2, TriangleAlert, X } from "lucide-react";
import type { HostApi } from "../bridge/host";
import { errorText, isErrorBody } from "../bridge/errors";
import { callPlain, subscribe } from "../bridge/invoke";
import type { ModelSource, ModelSummary } from "../bridge/model_source";
import { UiStoreProvider, useUi, useUiStoreApi } from "../store/hooks";
import type { EntityRef, PartState, Toast, UiStore } from "../store/ui_store";
import { Inspector, ModelBrowser, SectionPanel, type BrowserActions } from "../chrome/panels_view";
import type { GeometryQueries } from "../chrome/panels";
import { edgeLength, faceArea, isEdgeClosed, isEdgeStraight, meshVolume } from "../mesh/queries";
import { lookupBodyKey } from "../store/body_keys";
import { userLooked } from "../flows/assistant_switch";
import { closedNote, panelWidth, plural, promptTexts, quitFlow, requestCloseModel, updateWithUnsaved, windowTitle, type LivePrompt, type PromptAnswer, type PromptRequest, type ShellDeps } from "../flows/flows";
import { toastTimeout } from "./toasts";
import { ViewportHost } from "../viewport/viewport_host";
import { startUiRequests } from "../assistant/ui_requests";
import { requestViewport } from "../viewport/request_viewport";
import { ViewportChrome } from "../viewport/viewport_controls";
import type { ViewerEngine } from "../viewport/viewer_engine";
import { linkViewport } from "./viewport_link";
import { ThemeMark } from "./theme";
import { hostLog, isRestartedPage, logStatusChanges, noticeRestart, OpenQueue, runStartup } from "../flows/desktop_host";
import { hoverText, selectionText, statusTooltip, viewFigures } from "../flows/status_texts";
import { AutosaveMemory, runRecoveryTimer, discardSnapshots, keepRefusals, kRecoveryNote, kRecoveryTitle, recoverButton, recoverChecked, recoveryLine, recoveryText, type RecoveryDeps, type RecoveryEntry } from "./recovery";
import { firstLoadModel, OpenProgress } from "../flows/open_flow";
import { OpenCard } from "../chrome/open_card";
import { ViewOnlyNotice } from "../chrome/view_only_notice";
import { ConfirmCorner, confirmRegistry } from "../overlay/confirm_corner";
import { syncPreferences } from "../store/preferences_sync";
import { followTouchPreference } from "./touch_mode";
import { hasCapability } from "../bridge/model_source";
import { measureSelection, type MeasureSide } from "../panels/analysis/measure";
import { createChromeStore, type ChromeStore } from "../chrome/chrome_store";
import { useStore } from "zustand";
import { CommandChrome } from "./command_chrome";
import { controlClients, followFullScreen, syncRecentFiles, type ControlStatus } from "../flows/desktop_host";
import { RecentFiles } from "../flows/recent_files";
import { SaveExportFlow, saveAskingOverChanged, type AskChangedFile, type ChangedFileAnswer, type ChangedFileQuestion } from "../flows/save_export";
import type { CommandCenterDeps } from "./command_center";
import type { ViewportLink } from "./viewport_link";
import { AccountHook, helpActions, kernelDisplayName, UpdateHook, VersionHook } from "../chrome/account";
import type { AppInfo } from "../chrome/account_view";
import { DrawingLeft, DrawingMain, DrawingProvider, DrawingRight, useDrawingController } from "../drawing/mount";
import { SketchLeaveQuestion, SketchSessionPanel, SketchViewportLayer } from "../sketch/editor/SketchSession";
import { linkAssemblies, type AssemblyLink } from "../assembly/link";
import { AssemblyWorkspace } from "../assembly/workspace";
import type { AssemblyViewport } from "../assembly/controller";
import { PartController } from "../part/part_controller";
import { PartControllerContext, PartViewportContext } from "../part/panels/part_context";
import { browserDownload, captureHooks, partViewportHooks } from "../part/viewport_hooks";
import { RenderModeMemory } from "../part/render_mode";
import { attachOpenedParts } from "../part/part_attach";
import { PartLeftPanel, PartViewportOverlay, type PartTool } from "../part/panels/part_panels";
import { PartInspectorSections } from "../part/panels/part_inspector";
import { meshSelectionGeometry } from "../part/mesh_faces";
import { activeSketch } from "../sketch/editor/SketchSession";
import { unconfirmedSketch } from "../sketch/editor/sketch_work";
import { assemblyPanelOf, CommandWiring, featureKindInfos, followToolConditions, panelSetter, partToolOf, sketchEditorOf, sketchNormalOf } from "./command_wiring";
import { DrawingCommandsBridge, ToolPanelArea, WiredViewToolbar } from "./tool_panel_area";
import { chooseReferenceImages } from "./reference_chooser";
import { kModalLayer } from "../overlay/overlay_places";
import { isMacPlatform, shortcutLabel } from "../commands/dispatch";
import type { Preferences } from "../store/defaults";

const kFeatureKinds = featureKindInfos();
const kMac = typeof navigator !== "undefined" && isMacPlatform(navigator.platform ?? "", navigator.userAgent ?? "");
/** Shortcut texts for the part panels, as the menus and the palette show them. */
const panelShortcutLabel = (keymap: Preferences["keymap"], commandId: string) => shortcutLabel(keymap, commandId, kMac);

export interface AppShellProps {
  host: HostApi;
  source: ModelSource;
  store: UiStore;
  title: string;
  kernelName?: string;
}

interface PendingChangedFile {
  question: ChangedFileQuestion;
  resolve: (answer: ChangedFileAnswer) => void;
  id: number;
}

interface PendingPrompt {
  request: PromptRequest;
  resolve: (answer: PromptAnswer) => void;
  live?: LivePrompt;
}

export function AppShell(props: AppShellProps) {
  const [prompt, setPrompt] = useState<PendingPrompt | null>(null);
  // The question about a file another program changed stays in view until answered; a newer one (the user
  // saved again meanwhile) takes its place, and the older save ends as cancelled.
  const [changedFile, setChangedFile] = useState<PendingChangedFile | null>(null);
  const askedSoFar = useRef(0);
  const askChangedFile = useMemo<AskChangedFile>(
    () => (question) =>
      new Promise<ChangedFileAnswer>((resolve) => {
        askedSoFar.current += 1;
        const asked = { question, resolve, id: askedSoFar.current };
        setChangedFile((older) => {
          if (older) queueMicrotask(() => older.resolve("cancel"));
          return asked;
        });
      }),
    [],
  );
  // A question about a model that closed before the answer (an assistant closed it) goes with it, as a Cancel: its
  // Save anyway could only fail. The window says where the model's work went.
  useEffect(() => {
    const asked = changedFile?.question;
    if (!changedFile || !asked?.modelId) return;
    const gone = () => !props.store.getState().models.some((m) => m.modelId === asked.modelId);
    let left = false;
    const leave = () => {
      if (left) return;
      left = true;
      setChangedFile((now) => (now === changedFile ? null : now));
      changedFile.resolve("cancel");
      const model = { modelId: asked.modelId ?? "", name: asked.name ?? "The model" } as ModelSummary;
      props.store.getState().pushToast({ kind: "info", title: asked.title, message: closedNote(props.store, model), timeoutMs: 12000 });
    };
    if (gone()) {
      leave();
      return;
    }
    return props.store.subscribe(() => {
      if (gone()) leave();
    });
  }, [changedFile, props.store]);
  const [recovery, setRecovery] = useState<{ deps: RecoveryDeps; entries: RecoveryEntry[] } | null>(null);
  const [assemblies, setAssemblies] = useState<{ link: AssemblyLink; engine: ViewerEngine } | null>(null);
  const [partController, setPartController] = useState<PartController | null>(null);
  const [linked, setLinked] = useState<{ engine: ViewerEngine; link: ViewportLink } | null>(null);
  const radialDrags = useMemo(() => (linked ? (l: (e: unknown) => void) => linked.engine.on("radialdrag", l) : undefined), [linked]);
  const progress = useMemo(
    () =>
      linked
        ? new OpenProgress(
            linked.link.open,
            () => props.source.runningOperations(),
            (id) => props.source.cancelOperation(id),
          )
        : null,
    [linked, props.source],
  );
  // Whether an open runs, for what the window renders itself (the commands follow the flow on their own).
  const [opening, setOpening] = useState(false);
  useEffect(() => {
    if (!linked || !progress) return;
    const stop = linked.link.open.subscribe(() => {
      progress.update();
      setOpening(linked.link.open.isRunning);
    });
    return () => {
      stop();
      progress.dispose();
    };
  }, [linked, progress]);
  const chrome = useMemo(() => createChromeStore(), []);
  const wiring = useMemo(() => new CommandWiring(), []);
  useEffect(() => wiring.followSketch(activeSketch), [wiring]);
  useEffect(() => followToolConditions(props.store, chrome), [props.store, chrome]);
  const openTool = useStore(chrome, (s) => s.tool);
  const partTool: PartTool = partToolOf(openTool);
  const setPartTool = useMemo(() => panelSetter(chrome, partToolOf), [chrome]);
  const setAssemblyPanel = useMemo(() => panelSetter(chrome, assemblyPanelOf), [chrome]);
  const showInspector = useMemo(() => () => chrome.getState().set({ rightPanel: true }), [chrome]);
  const exactMass = useMemo(
    () => (typeof props.source.massProperties === "function" ? (modelId: string, bodyId: string | null) => props.source.massProperties(modelId, bodyId) : null),
    [props.source],
  );
  const recent = useMemo(() => new RecentFiles(typeof localStorage === "undefined" ? null : localStorage), []);
  const drawings = useDrawingController(props.source, props.store, (summary, path) => recent.add(path, summary.name), askChangedFile);
  const autosave = useMemo(() => new AutosaveMemory(), []);
  const [appInfo, setAppInfo] = useState<AppInfo>({});
  const [backendKernel, setBackendKernel] = useState<string | null>(null);
  const kernelName = props.kernelName ?? (backendKernel ? kernelDisplayName(backendKernel) : undefined);
  const viewportEngine = linked?.engine ?? null;
  const [renderMemory, setRenderMemory] = useState<RenderModeMemory | null>(null);
  const partViewport = useMemo(() => (viewportEngine ? partViewportHooks(viewportEngine) : null), [viewportEngine]);
  const capture = useMemo(
    () =>
      viewportEngine
        ? captureHooks({ engine: viewportEngine, store: props.store, saveImageFile: typeof props.source.saveImageFile === "function" ? props.source.saveImageFile : null, download: browserDownload })
        : null,
    [viewportEngine, props.store, props.source],
  );
  const deps = useMemo<ShellDeps>(
    () => ({
      store: props.store,
      closeModel: (id, answered) => props.source.closeModel(id, answered),
      confirmClose: (answered) => callPlain(props.host, "confirm_close", { answered }).then(() => undefined),
      cancelClose: () => callPlain(props.host, "cancel_close", {}).then(() => undefined),
      recoveryRemove: (id) => callPlain(props.host, "recovery_remove", { modelId: id }).then(() => undefined),
      prompt: (request, live) => new Promise((resolve) => setPrompt({ request, resolve, ...(live ? { live } : {}) })),
      saveModel: async (m) => {
        try {
          const save = (path: string | null, overwrite: boolean) =>
            m.kind === "assembly"
              ? props.source.saveAssembly(m.modelId, path, overwrite)
              : m.kind === "drawing"
                ? props.source.saveDrawing(m.modelId, path, overwrite)
                : props.source.savePart(m.modelId, path, null, overwrite);
          // A model with no file yet records an empty path: the save asks where, as Save does. A file another
          // program changed asks as Save does; Cancel leaves the question unanswered.
          const answer = (await saveAskingOverChanged(m.name, askChangedFile, save, m.sourcePath || null, m.modelId)) as { revision?: unknown } | null;
          if (answer === null) return null;
          // The file holds the revision the shell wrote, which may be newer than the one the question named.
          const written = typeof answer?.revision === "number" ? answer.revision : (m.revision ?? 0);
          const now = props.store.getState().models.find((x) => x.modelId === m.modelId);
          if (now) props.store.getState().setSavedState(m.modelId, { dirty: m.kind !== "drawing" && (now.revision ?? 0) !== written });
          return written;
        } catch (error) {
          // The question stays answered by nothing: the user learns why the close or quit did not go on.
          if (!(isErrorBody(error) && error.code === "cancelled"))
            props.store.getState().pushToast({ kind: "error", title: `Could not save ${m.name}`, message: errorText(error) });
          return null;
        }
      },
      openModels: () => props.source.listModels(),
      removeBodies: () => undefined,
      clearAutosave: (id) => autosave.clear(id),
    }),
    [props.host, props.source, props.store, autosave, askChangedFile],
  );

  useEffect(() => subscribe(props.host, "vantorel://close-requested", () => void quitFlow(deps)), [props.host, deps]);
  const services = useMemo(() => {
    const toast = (t: Omit<Toast, "id">) => void props.store.getState().pushToast(t);
    const log = hostLog(props.host);
    const account = new AccountHook(props.host, toast, log);
    const version = new VersionHook(props.host, log);
    const update = new UpdateHook(props.host, toast, log, () => updateWithUnsaved(deps), () => version.status.value);
    return { account, version, update, help: helpActions(props.host, toast, log, update) };
  }, [props.host, props.store, deps]);
  const files = useMemo(
    () =>
      new SaveExportFlow({
        store: props.store,
        source: props.source,
        recentAdd: (path, name) => recent.add(path, name),
        recoveryRemove: deps.recoveryRemove,
        clearAutosave: deps.clearAutosave,
        adoptPart: async (modelId, _document, originPath) => {
          const summary = (await props.source.listModels()).find((m) => m.modelId === modelId);
          if (!summary) throw new Error(`the new part ${modelId} is not open`);
          const adopted = { ...summary, originPath: summary.originPath ?? originPath };
          if (linked) await firstLoadModel(linked.link.open.deps, adopted);
          else props.store.getState().addModel(adopted);
          return adopted;
        },
        closeModel: (id) => props.source.closeModel(id),
        askChangedFile,
      }),
    [props.store, props.source, recent, deps, linked, askChangedFile],
  );
  useEffect(() => partController?.onSavedElsewhere((modelId, path, author, shown) => void files.followSave(modelId, path, author, shown)), [partController, files]);
  useEffect(() => assemblies?.link.controller.onSavedElsewhere((modelId, path, author, shown) => void files.followSave(modelId, path, author, shown)), [assemblies, files]);
  useEffect(() => drawings.onSavedElsewhere((modelId, path, author, shown) => void files.followSave(modelId, path, author, shown)), [drawings, files]);
  // Until a part controller takes over part creation, the window creates the part and shows it itself.
  const createPart = async () => {
    const store = props.store;
    store.getState().setStatus({ state: "loading", message: "Creating part…" });
    try {
      const n = store.getState().models.filter((m) => m.kind === "part").length + 1;
      const made = (await props.source.newPart(`Part ${n}`)) as { modelId?: unknown; document?: unknown; report?: unknown } | null;
      const modelId = made?.modelId;
      if (typeof modelId !== "string") throw new Error("the shell made no part");
      const summary = (await props.source.listModels()).find((m) => m.modelId === modelId);
      if (!summary) throw new Error(`the new part ${modelId} is not open`);
      if (linked) await firstLoadModel(linked.link.open.deps, summary);
      else store.getState().addModel(summary);
      if (made?.document && typeof made.document === "object") store.getState().setPart(modelId, { document: made.document as PartState["document"], report: made.report });
      store.getState().setSavedState(modelId, { dirty: false });
      store.getState().setStatus({ state: "ready", message: `Created ${summary.name}`, kernelMs: null, clientMs: null });
    } catch (error) {
      store.getState().pushToast({ kind: "error", title: "Could not create a part", message: errorText(error) });
      store.getState().setStatus({ state: "error", message: errorText(error) });
    }
  };
  const center = useMemo<Omit<CommandCenterDeps, "repeat">>(
    () => ({
      store: props.store,
      chrome,
      host: props.host,
      log: hostLog(props.host),
      viewport: () => (linked && !linked.engine.isDisposed ? linked.engine : null),
      open: (path) => (linked ? linked.link.open.openDocument(path) : Promise.resolve()),
      opening: () => !!linked?.link.open.isRunning,
      ...(linked ? { openingChanges: { subscribe: (l: () => void) => linked.link.open.subscribe(l) } } : {}),
      recent: () => recent.list().map((e) => ({ path: e.path, name: e.name, blocked: recent.blocked(e) })),
      shell: deps,
      files,
      source: partCommands(props.source, props.store, partController),
      supports: {
        assemblies: hasCapability(props.source, "assemblies"),
        drawings: hasCapability(props.source, "drawings"),
        modeling: hasCapability(props.source, "modeling"),
        importDxf: typeof props.source.importDxf === "function" && typeof props.source.inspectDxf === "function",
        exportSketch: typeof props.source.exportSketchDxf === "function",
        convert: typeof props.source.convertToPart === "function",
      },
      featureKinds: kFeatureKinds,
      sketchEditor: sketchEditorOf(activeSketch),
      sketchNormal: () => sketchNormalOf(activeSketch),
      assemblyCommands: () => wiring.assemblyCommands(),
      drawingCommands: () => wiring.drawingCommands(),
      movingComponents: () => assemblies?.link.moveMode() ?? false,
      hooks: {
        signOut: () => services.account.signOut(true),
        importDxf: () => chrome.getState().set({ dialog: { kind: "dxfImport" } }),
        newPart: () => void (partController ? partController.newPart() : createPart()),
        endMoving: () => assemblies?.link.setMoveMode(false),
        placeReference: () =>
          partController &&
          chooseReferenceImages({
            store: props.store,
            apply: (modelId, ops) => partController.apply(modelId, ops),
            camera: () => (linked && !linked.engine.isDisposed ? linked.engine.getCameraState() : null),
          }),
      },
    }),
    [props.store, props.host, props.source, chrome, linked, recent, deps, files, services, wiring, assemblies, partController],
  );
  useEffect(() => {
    const { account, version, update } = services;
    account.start();
    version.start();
    update.start();
    const follow = () =>
      chrome.getState().set({ signedIn: account.state.value.signedIn === true, accountConfigured: account.state.value.configured === true, versionBlocked: version.blocked });
    follow();
    const stops = [account.state.subscribe(follow), version.status.subscribe(follow)];
    return () => {
      stops.forEach((stop) => stop());
      account.stop();
      version.stop();
      update.stop();
    };
  }, [services, chrome]);
  useEffect(() => {
    const stop = subscribe<{ clients?: unknown; names?: unknown }>(props.host, "vantorel://control-clients", (e) =>
      chrome.getState().set({ control: controlClients(chrome.getState().control, e) }),
    );
    callPlain<Partial<ControlStatus>>(props.host, "control_info", {}).then(
      (info) => {
        if (!info || typeof info !== "object") return;
        const c = chrome.getState().control;
        chrome.getState().set({
          control: {
            ...c,
            available: info.available === true,
            connectedClients: typeof info.connectedClients === "number" ? info.connectedClients : c.connectedClients,
            ...(typeof info.mcpCommand === "string" ? { mcpCommand: info.mcpCommand } : {}),
          },
        });
      },
      () => undefined,
    );
    return stop;
  }, [props.host, chrome]);
  useEffect(() => {
    callPlain<{ kernel?: unknown }>(props.host, "backend_info", {}).then(
      (info) => typeof info?.kernel === "string" && setBackendKernel(info.kernel),
      () => undefined,
    );
    callPlain<AppInfo>(props.host, "app_info", {}).then(
      (info) => info && typeof info === "object" && setAppInfo(info),
      (error: unknown) => hostLog(props.host)("warning", `app_info: ${errorText(error)}`),
    );
  }, [props.host]);
  useEffect(() => syncRecentFiles(recent, props.host, hostLog(props.host)), [recent, props.host]);
  useEffect(
    () =>
      runRecoveryTimer(
        props.store,
        autosave,
        (modelId, sketch) => callPlain(props.host, "recovery_snapshot", sketch ? { modelId, sketch } : { modelId }).then(() => undefined),
        (modelId, revision) =>
          callPlain(props.host, "recovery_remove", revision === undefined ? { modelId } : { modelId, revision }).then(() => undefined),
        undefined,
        (modelId) => unconfirmedSketch(props.store, modelId),
      ),
    [props.store, props.host, autosave],
  );
  useEffect(() => followFullScreen(props.host, (on) => chrome.getState().set({ fullScreen: on }), hostLog(props.host)), [props.host, chrome]);
  const theme = useMemo(() => new ThemeMark(document.documentElement), []);
  const log = useMemo(() => hostLog(props.host), [props.host]);
  useEffect(() => {
    const sync = syncPreferences(
      props.store,
      () => callPlain(props.host, "get_preferences", {}),
      (prefs) => callPlain(props.host, "set_preferences", { prefs }),
    );
    return () => sync.stop();
  }, [props.host, props.store]);
  useEffect(() => {
    const coarse = !!window.matchMedia?.("(pointer: coarse)").matches;
    const touch = followTouchPreference(props.store, coarse, document.documentElement);
    const ended = (e: PointerEvent) => {
      if (e.pointerType === "touch") touch.touchEnded();
    };
    window.addEventListener("pointerup", ended);
    window.addEventListener("pointercancel", ended);
    return () => {
      touch.stop();
      window.removeEventListener("pointerup", ended);
      window.removeEventListener("pointercancel", ended);
    };
  }, [props.store]);
  useEffect(() => {
    const stopStatus = logStatusChanges(props.store, log);
    const onError = (e: ErrorEvent) => log("error", `${e.message} @ ${e.filename}:${e.lineno}`);
    const onRejection = (e: PromiseRejectionEvent) => log("error", `unhandled rejection: ${errorText(e.reason)}`);
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      stopStatus();
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, [props.store, log]);
  useEffect(() => {
    const apply = () => theme.apply(props.store.getState().prefs.theme);
    apply();
    return props.store.subscribe(apply);
  }, [props.store, theme]);
  useEffect(() => {
    const update = () => {
      document.title = windowTitle(props.store, props.title);
    };
    update();
    return props.store.subscribe(update);
  }, [props.store, props.title]);

  return (
    <UiStoreProvider store={props.store}>
      <DrawingProvider controller={drawings}>
      <PartControllerContext.Provider value={partController}>
      <PartViewportContext.Provider value={partViewport}>
      <div className="flex h-full flex-col bg-slate-100 text-slate-900" onPointerDownCapture={() => userLooked(props.store)}>
        <CommandChrome
          center={center}
          host={props.host}
          log={log}
          clearRecent={() => recent.clear()}
          helpActions={services.help}
          account={services.account}
          update={services.update}
          version={services.version}
          appInfo={appInfo}
          onRadialDrag={radialDrags}
          wiring={wiring}
          dxf={{
            pick: () => props.source.pickDxfFile(),
            inspect: (path) => props.source.inspectDxf(path),
            importDxf: (path, options) => props.source.importDxf(path, options),
            adopt: async (answer) => {
              const modelId = (answer as { modelId?: unknown } | null)?.modelId;
              if (typeof modelId !== "string") return;
              if (!props.store.getState().models.some((m) => m.modelId === modelId)) {
                const summary = (await props.source.listModels()).find((m) => m.modelId === modelId);
                if (summary && linked) await firstLoadModel(linked.link.open.deps, summary);
              }
              props.store.getState().setActiveModel(modelId);
            },
          }}
        />
        <Workspace
          chrome={chrome}
          store={props.store}
          kernelName={kernelName}
          measureShell={hasCapability(props.source, "measurement") ? props.source.measure : null}
          exactMass={exactMass}
          engine={linked?.engine ?? null}
          progress={progress}
          files={files}
          closeModel={(id) => void requestCloseModel(deps, id)}
          leftPanel={
            <>
              <SketchSessionPanel source={props.source} shortcutLabel={panelShortcutLabel} />
              {partController && <PartLeftPanel tool={partTool} setTool={setPartTool} shortcutLabel={panelShortcutLabel} />}
            </>
          }
          viewportLayer={
            <>
              <SketchViewportLayer viewport={viewportEngine} />
              <ToolPanelArea chrome={chrome} store={props.store} host={props.host} source={props.source} engine={viewportEngine} />
              <WiredViewToolbar wiring={wiring} chrome={chrome} store={props.store} />
            </>
          }
          overlay={
            partController && (
              <PartViewportOverlay tool={partTool} setTool={setPartTool} readImage={props.source.readImageFile} viewport={viewportEngine} capture={capture} renderMemory={renderMemory} shortcutLabel={panelShortcutLabel} />
            )
          }
          rightPanel={partController && <PartInspectorSections />}
          onViewportReady={(engine) => {
            const link = linkViewport(engine, props.store, props.source, recent);
            setLinked({ engine, link });
            setRenderMemory(new RenderModeMemory(props.store, (settings) => link.applyRenderMode(settings)));
            const assemblyLink = linkAssemblies(props.store, props.source, () => (engine.isDisposed ? null : (engine as unknown as AssemblyViewport)), {
              palette: link.palette,
            });
            setAssemblies({ link: assemblyLink, engine });
            const controller = hasCapability(props.source, "modeling")
              ? new PartController({
                  store: props.store,
                  source: props.source,
                  meshes: link.parts,
                  viewportReady: () => !engine.isDisposed,
                  selectionGeometry: meshSelectionGeometry((key) => engine.getMesh(key)),
                })
              : null;
            const stopController = controller?.start();
            const stopAttach = controller ? attachOpenedParts(props.store, controller) : null;
            setPartController(controller);
            const stopRequests = startUiRequests({ host: props.host, store: props.store, viewport: () => (engine.isDisposed ? null : requestViewport(engine)) });
            // The 3-D view for diagnostics from the page's own console.
            (globalThis as Record<string, unknown>).vantorel = engine;
            const recoveryDeps: RecoveryDeps = {
              store: props.store,
              list: async () => (await callPlain<RecoveryEntry[]>(props.host, "recovery_list", {})) ?? [],
              open: (id) => callPlain(props.host, "recovery_open", { id }),
              discard: (id) => callPlain(props.host, "recovery_discard", { id }).then(() => undefined),
              load: (summary) => firstLoadModel(link.open.deps, summary),
            };
            // A page reloaded after its process ended finds its models through the restore; it says so once and
            // does not open the start files a second time.
            const restarted = isRestartedPage(globalThis.location?.search ?? "");
            if (restarted) void link.restored.then(() => noticeRestart(props.store));
            void link.restored.then(() => recoveryDeps.list()).then(
              (entries) => entries.length > 0 && setRecovery({ deps: recoveryDeps, entries }),
              () => undefined,
            );
            const queue = new OpenQueue((path) => link.open.openDocument(path), log);
            const stopOpenFiles = subscribe<{ paths?: unknown }>(props.host, "vantorel://open-files", (e) => {
              void queue.submit(Array.isArray(e.paths) ? e.paths.filter((p): p is string => typeof p === "string") : []);
            });
            let stopDrops: (() => void) | null = null;
            void props.host
              .onDragDrop((notice) => {
                if (notice.type === "drop") void queue.submit(notice.paths, true);
              })
              .then((u) => (stopDrops = u), () => undefined);
            // A refused capture write (release builds) is left to the unhandled-rejection log line.
            void runStartup(queue, {
              startupArgs: () => (restarted ? Promise.resolve({ open: [], capture: null }) : callPlain(props.host, "startup_args", {})),
              pendingFiles: async () => {
                const paths = await callPlain<unknown>(props.host, "take_pending_open_files", {});
                return Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : [];
              },
              capture: async (size) => {
                const [image] = await engine.capture(["iso"], size);
                if (typeof image !== "string") throw new Error("capture: no image");
                return image;
              },
              writePng: (path, dataUrl) => callPlain(props.host, "debug_write_png", { path, dataUrl }),
            });
            const dark = window.matchMedia?.("(prefers-color-scheme: dark)");
            const follow = () => engine.setTheme(theme.viewportTheme(!!dark?.matches));
            follow();
            const stopPrefs = props.store.subscribe(follow);
            dark?.addEventListener?.("change", follow);
            return () => {
              setRenderMemory(null);
              stopAttach?.();
              stopOpenFiles();
              stopDrops?.();
              stopPrefs();
              dark?.removeEventListener?.("change", follow);
              stopController?.();
              setPartController(null);
              assemblyLink.dispose();
              setAssemblies(null);
              stopRequests();
              setLinked(null);
              link.dispose();
            };
          }}
        >
          {(hosts) =>
            assemblies && (
              <AssemblyWorkspace
                link={assemblies.link}
                viewport={assemblies.engine}
                source={props.source}
                leftHost={hosts.left}
                viewportHost={hosts.viewport}
                onCommands={wiring.setAssemblyCommands}
                panel={assemblyPanelOf(openTool)}
                onPanel={setAssemblyPanel}
              />
            )
          }
        </Workspace>
        <DrawingCommandsBridge wiring={wiring} viewportReady={!!linked} opening={opening} showInspector={showInspector} />
        <StatusLine kernelName={kernelName} />
        <Toasts />
        <SketchLeaveQuestion />
        {recovery && (
          <RecoveryDialog
            entries={recovery.entries}
            deps={recovery.deps}
            onLeft={(entries) => setRecovery(entries.length ? { ...recovery, entries } : null)}
          />
        )}
        {changedFile && (
          <ChangedFileDialog
            key={changedFile.id}
            question={changedFile.question}
            onAnswer={(a) => {
              setChangedFile((now) => (now === changedFile ? null : now));
              changedFile.resolve(a);
            }}
          />
        )}
        {prompt && (
          <UnsavedChangesDialog
            request={prompt.request}
            {...(prompt.live ? { live: prompt.live } : {})}
            onAnswer={(a) => {
              setPrompt(null);
              prompt.resolve(a);
            }}
          />
        )}
      </div>
      </PartViewportContext.Provider>
      </PartControllerContext.Provider>
      </DrawingProvider>
    </UiStoreProvider>
  );
}

interface WorkspaceProps {
  chrome: ChromeStore;
  store: UiStore;
  kernelName?: string;
  engine: ViewerEngine | null;
  progress: OpenProgress | null;
  files: SaveExportFlow | null;
  closeModel(modelId: string): void;
  onViewportReady: (engine: ViewerEngine) => () => void;
  leftPanel?: ReactNode;
  viewportLayer?: ReactNode;
  overlay?: ReactNode;
  rightPanel?: ReactNode;
  /** The shell's exact measurement, when it offers one. */
  measureShell?: ((modelId: string, a: MeasureSide, b: MeasureSide | null) => Promise<unknown>) | null;
  /** The core's exact mass properties of a model or body, when the shell offers them. */
  exactMass?: ((modelId: string, bodyId: string | null) => Promise<unknown>) | null;
  /** Editors that place their panes into the left pane and the viewport. */
  children?: (hosts: { left: HTMLElement | null; viewport: HTMLElement | null }) => ReactNode;
}

/** Undo, redo and rebuild of a part go through the part controller, which marks them as this window's own. */
function partCommands(source: CommandCenterDeps["source"], store: UiStore, controller: PartController | null): CommandCenterDeps["source"] {
  if (!controller) return source;
  const isPart = (modelId: string) => store.getState().models.find((m) => m.modelId === modelId)?.kind === "part";
  return {
    undo: (modelId) => (isPart(modelId) ? controller.undo(modelId) : source.undo(modelId)),
    redo: (modelId) => (isPart(modelId) ? controller.redo(modelId) : source.redo(modelId)),
    rebuildPart: (modelId, force) => (isPart(modelId) ? controller.rebuild(modelId, force) : source.rebuildPart(modelId, force)),
    applyAssemblyOperations: (modelId, ops) => source.applyAssemblyOperations(modelId, ops),
  };
}

function Workspace({ chrome, store, kernelName, engine, progress, files, closeModel, onViewportReady, leftPanel, viewportLayer, overlay, rightPanel, measureShell, exactMass, children }: WorkspaceProps) {
  const [leftHost, setLeftHost] = useState<HTMLElement | null>(null);
  const [viewportHost, setViewportHost] = useState<HTMLElement | null>(null);
  const sectionOpen = useStore(chrome, (s) => s.tool === "section");
  const touch = useStore(store, (s) => s.touchMode);
  const activeModel = useStore(store, (s) => s.models.find((m) => m.modelId === s.activeModelId));
  const geometry = useMemo<GeometryQueries | null>(() => {
    if (!engine) return null;
    const mesh = (key: string) => engine.getMesh(key);
    return {
      mesh,
      faceArea: (key, i) => (mesh(key) ? faceArea(mesh(key)!, i) : 0),
      edgeLength: (key, i) => (mesh(key) ? edgeLength(mesh(key)!, i) : 0),
      edgeClosed: (key, i) => (mesh(key) ? isEdgeClosed(mesh(key)!, i) : false),
      edgeStraight: (key, i) => (mesh(key) ? isEdgeStraight(mesh(key)!, i) : false),
      volume: (key) => (mesh(key) ? meshVolume(mesh(key)!) : null),
      bodyName: (key) => lookupBodyKey(store.getState().models, key)?.body.name ?? key,
      vertexPoint: (ref) => engine.getVertexPoint(ref),
    };
  }, [engine, store]);
  const measure = useMemo(
    () => (selection: readonly EntityRef[]) =>
      measureSelection(selection, {
        shell: measureShell ?? null,
        viewport: engine && !engine.isDisposed ? { vertexPoint: (r) => engine.getVertexPoint(r), mesh: (key) => engine.getMesh(key), transform: (key) => engine.getBodyTransform(key) } : null,
      }),
    [engine, measureShell],
  );
  const browser = useMemo<BrowserActions>(
    () => ({
      select: (entities, toggle) => {
        // A body of another document is picked in its own document: that one becomes active first.
        const owner = entities[0] ? lookupBodyKey(store.getState().models, entities[0].bodyId)?.model.modelId : undefined;
        if (owner && owner !== store.getState().activeModelId) store.getState().setActiveModel(owner);
        const current = store.getState().selection;
        if (!toggle) return store.getState().setSelection(entities);
        const same = (a: EntityRef, b: EntityRef) => a.bodyId === b.bodyId && a.kind === b.kind && a.id === b.id;
        const next = current.filter((e) => !entities.some((x) => same(x, e)));
        store.getState().setSelection(next.length < current.length ? next : [...current, ...entities]);
      },
      fitBody: (key) => engine?.fitBody(key),
      fitModel: () => engine?.fitAll(),
      closeModel,
      isolate: (key) => {
        const s = store.getState();
        for (const m of s.models) for (const b of m.bodies) s.setBodyHidden(`${m.modelId}/${b.bodyId}`, `${m.modelId}/${b.bodyId}` !== key);
        engine?.fitBody(key);
      },
      showAll: (modelId) => {
        const s = store.getState();
        for (const k of Object.keys(s.hiddenBodies)) if (!modelId || k.startsWith(`${modelId}/`)) s.setBodyHidden(k, false);
      },
      topology: (key) => engine?.getTopologyIds(key) ?? null,
      hide: () => chrome.getState().set({ leftPanel: false }),
    }),
    [store, engine, chrome, closeModel],
  );
  const [leftWanted, setLeft] = useState(264);
  const [rightWanted] = useState(288);
  const leftOpen = useStore(chrome, (s) => s.leftPanel);
  const rightOpen = useStore(chrome, (s) => s.rightPanel);
  const left = leftOpen ? leftWanted : 0;
  const right = rightOpen ? rightWanted : 0;
  const width = typeof window === "undefined" ? 1280 : window.innerWidth;
  return (
    <div className="flex min-h-0 flex-1">
      {leftOpen && (
        <>
          <aside ref={setLeftHost} aria-label="Model browser" style={{ width: panelWidth(left, width, right) }} className="relative flex min-h-0 flex-col overflow-hidden border-r border-slate-300">
            {leftPanel}
            <DrawingLeft />
            {/* The browser takes what the panels above leave: at full height it
                squeezed the history down to a few rows. It keeps its heading
                and a few rows, and the column clips, so nothing runs past its
                foot onto the status bar. */}
            <div className="min-h-28 flex-1 overflow-hidden">
              <ModelBrowser store={store} actions={browser} />
            </div>
          </aside>
          <div
            role="separator"
            aria-label="Resize model browser"
            style={{ width: 7 }}
            className="cursor-col-resize"
            onDoubleClick={() => setLeft(264)}
          />
        </>
      )}
      <main ref={setViewportHost} aria-label="3D viewport" className="relative min-w-0 flex-1">
        <ViewportHost onReady={onViewportReady} overlay={(e) => <ViewportChrome engine={e} store={store} />} />
        {viewportLayer}
        {overlay}
        <DrawingMain />
        {progress && <OpenCard progress={progress} />}
        <ViewOnlyNotice model={activeModel ?? null} convert={files && activeModel?.kind === "imported" ? () => void files.convertToPart(activeModel.modelId) : null} />
        <ConfirmCorner registry={confirmRegistry} touch={touch} />
        {sectionOpen && (
          <SectionPanel
            store={store}
            towardsCamera={() => {
              const d = engine?.viewDirection() ?? [0, 0, -1];
              return [-d[0], -d[1], -d[2]];
            }}
            faceSample={(ref) => (engine && !engine.isDisposed ? engine.getFaceSample(ref) : null)}
            onClose={() => chrome.getState().set({ tool: null })}
            onOff={() => {
              chrome.getState().set({ tool: null });
              store.getState().setSection({ enabled: false, source: "z", normal: [0, 0, 1], offset: 0, flip: false });
            }}
          />
        )}
      </main>
      {rightOpen && (
        <aside aria-label="Inspector" data-scroll-beside="" style={{ width: panelWidth(right, width, left) }} className="min-h-0 overflow-y-auto border-l border-slate-300">
          {rightPanel}
          <DrawingRight onHide={() => chrome.getState().set({ rightPanel: false })} />
          {activeModel?.kind !== "drawing" && (
            <Inspector store={store} kernelName={kernelName} geometry={geometry} measure={measure} exactMass={exactMass} onHide={() => chrome.getState().set({ rightPanel: false })} />
          )}
        </aside>
      )}
      {children?.({ left: leftHost, viewport: viewportHost })}
    </div>
  );
}

function StatusLine({ kernelName }: { kernelName: string | undefined }) {
  const status = useUi((s) => s.status);
  const touch = useUi((s) => s.touchMode);
  const triangles = useUi((s) => s.stats.triangles);
  const active = useUi((s) => s.models.find((m) => m.modelId === s.activeModelId));
  const models = useUi((s) => s.models);
  const selection = useUi((s) => s.selection);
  const hover = useUi((s) => s.hover);
  return (
    <footer style={{ height: touch ? 36 : 24 }} className="flex items-center gap-4 border-t border-slate-300 px-2 text-xs">
      <span title={statusTooltip(status.message, status.kernelMs, status.clientMs)} className="flex items-center gap-1">
        {status.state === "loading" ? <Loader2 className="h-3 w-3 animate-spin" /> : <span className={`h-2 w-2 rounded-full ${status.state === "error" ? "bg-red-600" : status.state === "ready" ? "bg-green-600" : "bg-slate-400"}`} />}
        {status.message}
      </span>
      <span>
        {selectionText(models, selection)} {hoverText(models, hover)}
      </span>
      {viewFigures(active, triangles).map((text, i) => (
        <span key={i}>{text}</span>
      ))}
      {kernelName && <span className="ml-auto">{kernelName}</span>}
    </footer>
  );
}

function Toasts() {
  const toasts = useUi((s) => s.toasts);
  return (
    <div aria-live="polite" className="fixed right-3 bottom-8 flex flex-col gap-2" style={{ width: 340, maxWidth: "calc(100vw - 24px)" }}>
      {toasts.map((t) => (
        <ToastView key={t.id} toast={t} />
      ))}
    </div>
  );
}

const kToastIcons = { info: Info, success: CircleCheck, warning: TriangleAlert, error: CircleAlert };

function ToastView({ toast }: { toast: Toast }) {
  const dismiss = useUi((s) => s.dismissToast);
  const [held, setHeld] = useState(false);
  const [open, setOpen] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => {
    const ms = toastTimeout(toast);
    if (ms <= 0 || held || open) return;
    timer.current = setTimeout(() => dismiss(toast.id), ms);
    return () => {
      if (timer.current) clearTimeout(timer.current);
    };
  }, [toast, held, open, dismiss]);
  const Icon = kToastIcons[toast.kind];
  return (
    <div
      role={toast.kind === "error" ? "alert" : "status"}
      onPointerEnter={() => setHeld(true)}
      onPointerLeave={() => setHeld(false)}
      className="rounded border border-slate-300 bg-white p-2 text-sm shadow"
    >
      <div className="flex items-start gap-2">
        <Icon className="mt-0.5 h-4 w-4" />
        <div className="flex-1">
          <div className="font-semibold">{toast.title}</div>
          {toast.message && <div>{toast.message}</div>}
        </div>
        <button aria-label="Dismiss notification" onClick={() => dismiss(toast.id)}>
          <X className="h-4 w-4" />
        </button>
      </div>
      {toast.action && (
        <button
          onClick={() => {
            dismiss(toast.id);
            toast.action?.run();
          }}
        >
          {toast.action.label}
        </button>
      )}
      {toast.details && toast.details.length > 0 && (
        <>
          <button onClick={() => setOpen(!open)}>{open ? "Hide details" : `Show details (${toast.details.length})`}</button>
          {open && (
            <ul>
              {toast.details.map((d, i) => (
                <li key={i}>{d}</li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}

export function UnsavedChangesDialog({ request: asked, live, onAnswer }: { request: PromptRequest; live?: LivePrompt; onAnswer: (a: PromptAnswer) => void }) {
  // The question follows the models while it is up; once none is left to ask about, it needs no answer.
  const [request, setRequest] = useState(asked);
  const answer = useRef(onAnswer);
  answer.current = onAnswer;
  useEffect(() => {
    setRequest(asked);
    return live?.subscribe((now) => (now.names.length === 0 ? answer.current("save") : setRequest(now)));
  }, [asked, live]);
  const texts = promptTexts(request);
  return (
    <ModalQuestion role="dialog" title={texts.title} lines={texts.lines} width="w-96" onEscape={() => onAnswer("cancel")}>
      <button onClick={() => onAnswer("discard")}>Don't Save</button>
      <button onClick={() => onAnswer("cancel")}>Cancel</button>
      <button autoFocus className="font-semibold" onClick={() => onAnswer("save")}>
        {texts.primary}
      </button>
    </ModalQuestion>
  );
}

/** A save refused over a file another program changed: modal, so that no toast pushes it out of view. */
export function ChangedFileDialog({ question, onAnswer }: { question: ChangedFileQuestion; onAnswer: (a: ChangedFileAnswer) => void }) {
  return (
    <ModalQuestion role="alertdialog" title={question.title} lines={question.lines} width="w-[28rem]" onEscape={() => onAnswer("cancel")}>
      <button onClick={() => onAnswer("overwrite")}>Save anyway</button>
      <button onClick={() => onAnswer("saveAs")}>Save As…</button>
      <button autoFocus className="font-semibold" onClick={() => onAnswer("cancel")}>
        Cancel
      </button>
    </ModalQuestion>
  );
}

/** The frame of a modal question: a dimmed layer over the window, the panel with its title and lines, and the
 * answers (`children`) in a row at its foot; Escape anywhere in it is `onEscape`. */
function ModalQuestion({ role, title, lines, width, onEscape, children }: { role: "dialog" | "alertdialog"; title: string; lines: string[]; width: string; onEscape: () => void; children: ReactNode }) {
  return (
    <div
      role={role}
      aria-modal="true"
      aria-label={title}
      className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`}
      onKeyDown={(e) => {
        if (e.key === "Escape") onEscape();
      }}
    >
      <div className={`${width} rounded bg-white p-4 shadow-lg`}>
        <h2 className="mb-2 font-semibold">{title}</h2>
        {lines.map((l, i) => (
          <p key={i}>{l}</p>
        ))}
        <div className="mt-4 flex justify-end gap-2">{children}</div>
      </div>
    </div>
  );
}

function RecoveryDialog({ entries, deps, onLeft }: { entries: RecoveryEntry[]; deps: RecoveryDeps; onLeft: (left: RecoveryEntry[]) => void }) {
  const [checked, setChecked] = useState(() => new Set(entries.map((e) => e.id)));
  const [busy, setBusy] = useState(false);
  const primary = recoverButton(entries, checked);
  const run = async (action: () => Promise<RecoveryEntry[]>) => {
    setBusy(true);
    const left = keepRefusals(await action(), entries);
    setBusy(false);
    // A refused entry says why on its line and is not tried again unless checked: it can be discarded there.
    setChecked(new Set(left.filter((e) => !e.refused).map((e) => e.id)));
    onLeft(left);
  };
  return (
    <div role="dialog" aria-modal="true" aria-label={kRecoveryTitle} className={`fixed inset-0 ${kModalLayer} flex items-center justify-center bg-black/30`}>
      {/* Many kept models fit too: the list scrolls between the title and the buttons, which stay in view. */}
      <div className="flex max-h-[90vh] w-[480px] flex-col rounded bg-white p-4 shadow-lg">
        <h2 className="mb-2 font-semibold">{kRecoveryTitle}</h2>
        <p>{recoveryText(entries)}</p>
        <ul className="min-h-0 flex-1 overflow-y-auto" aria-label="Kept models">
          {entries.map((e) => (
            <li key={e.id} className="flex items-center gap-2">
              <input
                type="checkbox"
                aria-label={`Recover ${e.name}`}
                checked={checked.has(e.id)}
                disabled={busy}
                onChange={() => {
                  const next = new Set(checked);
                  if (next.has(e.id)) next.delete(e.id);
                  else next.add(e.id);
                  setChecked(next);
                }}
              />
              <span className="flex-1">
                {e.name}
                <br />
                <small>{recoveryLine(e)}</small>
                {e.refused && (
                  <>
                    <br />
                    <small role="note" className="text-red-700">
                      Not recovered: {e.refused}
                    </small>
                  </>
                )}
              </span>
              <button disabled={busy} onClick={() => void run(() => discardSnapshots(deps, e.id))}>
                Discard
              </button>
            </li>
          ))}
        </ul>
        <p className="text-sm">{kRecoveryNote}</p>
        <div className="mt-4 flex justify-end gap-2">
          {busy && <Loader2 className="h-4 w-4 animate-spin" />}
          <button disabled={busy} onClick={() => void run(() => discardSnapshots(deps, null))}>
            Discard all
          </button>
          <button disabled={busy} onClick={() => onLeft([])}>
            Decide later
          </button>
          <button disabled={busy || primary.disabled} className="font-semibold" onClick={() => void run(() => recoverChecked(deps, entries, checked))}>
            {primary.label}
          </button>
        </div>
      </div>
    </div>
  );
}
