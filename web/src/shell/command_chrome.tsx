// The window's commands on screen: builds the catalogue from the stores on
// every change, shows the ribbon, palette and export dialog, dispatches key
// presses and native menu items, and keeps the menu's accelerators current.
import { useEffect, useMemo, useReducer, useRef } from "react";
import { errorText } from "../bridge/errors";
import type { HostApi } from "../bridge/host";
import { callPlain, callService, subscribe } from "../bridge/invoke";
import { buildCommands, commandMap, kDisplayModes, type Command } from "../commands/catalogue";
import { CommandDispatcher, decorateCommands, displaySpec, focusInfoOf, isMacPlatform, menuAccelerators, modalDialogOpen } from "../commands/dispatch";
import { buildKeymap } from "../commands/keymap";
import { situationOf, type CommandCenterDeps } from "./command_center";
import { handleMenuEvent, type Log } from "../flows/desktop_host";
import { kPresetNames } from "../viewport/bindings";
import type { ChromeStore } from "../chrome/chrome_store";
import { ExportDialog } from "../chrome/export_dialog";
import { PaletteView } from "../chrome/palette_view";
import { Ribbon } from "../chrome/ribbon_view";
import { SettingsDialog, ShortcutSheet } from "../chrome/settings_view";
import { AiDialog } from "../chrome/ai_dialog";
import { DxfImportDialog } from "../chrome/dxf_dialog";
import { ToolboxView } from "../chrome/toolbox_view";
import { toolboxContext } from "../commands/toolbox";
import { PointerMenu } from "../chrome/pointer_menu";
import { TooltipLayer } from "../chrome/tooltip_layer";
import { MarkingMenu, releasedCommand } from "../chrome/marking_view";
import { pickedSelection, SelectOtherList } from "../chrome/select_other";
import { entityLabel } from "../flows/status_texts";
import { gestureSlots, gesturesEnabled } from "../commands/marking_menu";
import { designIssueCount, orientationMenu } from "../chrome/ribbon";
import { confirmRegistry } from "../overlay/confirm_corner";
import type { AccountHook, UpdateHook, VersionHook } from "../chrome/account";
import { AboutDialog, BlockedDialog, LicensesDialog, SignInDialog, TitleBar, UpdateCard, type AppInfo } from "../chrome/account_view";
import { dirtyModels } from "../flows/flows";
import { isModelDirty } from "../store/ui_store";
import { confirmDeps, type CommandWiring } from "./command_wiring";

export interface CommandChromeProps {
  center: Omit<CommandCenterDeps, "repeat">;
  host: HostApi;
  log: Log;
  clearRecent(): void;
  helpActions?: Record<string, () => void>;
  account: AccountHook;
  update: UpdateHook;
  version: VersionHook;
  appInfo: AppInfo;
  /** Subscribes to the viewport's right drags. */
  onRadialDrag?: (listener: (e: unknown) => void) => () => void;
  dxf?: {
    pick(): Promise<string>;
    inspect(path: string): Promise<unknown>;
    importDxf(path: string, options: unknown): Promise<unknown>;
    adopt(answer: unknown): Promise<void>;
  };
  /** Commands handed in by the editors; the built catalogue goes back to it. */
  wiring?: CommandWiring;
}

const kNoStore = { subscribe: () => () => undefined };

const mac = typeof navigator !== "undefined" && isMacPlatform(navigator.platform ?? "", navigator.userAgent ?? "");

/** A window point in the coordinates of the 3-D view, where the confirmation corner lives. */
function pointerInView(p: { x: number; y: number }): { x: number; y: number } {
  const r = document.querySelector('main[aria-label="3D viewport"]')?.getBoundingClientRect();
  return r ? { x: p.x - r.left, y: p.y - r.top } : p;
}

function useTick(stores: Array<{ subscribe(l: () => void): () => void }>): number {
  const [tick, bump] = useReducer((n: number) => n + 1, 0);
  useEffect(() => {
    const stops = stores.map((s) => s.subscribe(bump));
    return () => stops.forEach((stop) => stop());
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, stores);
  return tick;
}

export interface RadialDrag {
  phase: "start" | "move" | "end" | "cancel";
  startX: number;
  startY: number;
  x: number;
  y: number;
}

/** The viewport's right drags open, steer and close the gesture or marking menu. */
export function followRadialDrags(on: (listener: (e: unknown) => void) => () => void, chrome: ChromeStore, store: { getState(): { view: { navPreset: import("../store/defaults").NavPreset }; prefs: { mouseGestures: number } } }, commands: () => Map<string, Command>): () => void {
  return on((payload) => {
    const e = payload as RadialDrag;
    const { navPreset } = store.getState().view;
    const gestures = store.getState().prefs.mouseGestures;
    if (!e || typeof e !== "object" || !gesturesEnabled(navPreset, gestures)) return;
    const c = chrome.getState();
    if (e.phase === "start") c.set({ dialog: { kind: "marking", x: e.startX, y: e.startY, at: { x: e.x, y: e.y } } });
    else if (c.dialog?.kind !== "marking") return;
    else if (e.phase === "move") c.set({ dialog: { ...c.dialog, at: { x: e.x, y: e.y } } });
    else if (e.phase === "cancel") c.closeDialog();
    else {
      const { slots, gestureMode } = gestureSlots(navPreset, gestures);
      const chosen = releasedCommand(c.dialog, { x: e.x, y: e.y }, slots, commands());
      if (gestureMode || chosen) c.closeDialog();
      else c.set({ dialog: { ...c.dialog, at: null } });
      chosen?.run();
    }
  });
}

export function CommandChrome(props: CommandChromeProps) {
  const { store, chrome } = props.center;
  const tick = useTick([store, chrome as unknown as ChromeStore, confirmRegistry, props.wiring ?? kNoStore, props.center.openingChanges ?? kNoStore]);
  const prefsKeymap = store.getState().prefs.keymap;
  const keymap = useMemo(() => buildKeymap(prefsKeymap, mac), [prefsKeymap]);
  const dispatcher = useMemo(() => new CommandDispatcher(), []);
  const latest = useRef<Map<string, Command>>(new Map());
  const pointer = useRef({ x: 200, y: 200 });
  useEffect(() => {
    const move = (e: PointerEvent) => (pointer.current = { x: e.clientX, y: e.clientY });
    window.addEventListener("pointermove", move, { passive: true });
    return () => window.removeEventListener("pointermove", move);
  }, []);
  const commands = useMemo(() => {
    const confirm = confirmDeps(confirmRegistry);
    const deps: CommandCenterDeps = {
      ...props.center,
      confirmTarget: confirm.confirmTarget,
      confirmOnEnter: confirm.confirmOnEnter,
      hooks: {
        ...confirm.hooks,
        toolbox: () => chrome.getState().set({ dialog: { kind: "toolbox", ...pointer.current } }),
        orientationMenu: () => chrome.getState().set({ dialog: { kind: "orientation", ...pointer.current } }),
        confirmToPointer: () => confirmRegistry.moveConfirmTo(pointerInView(pointer.current)),
        selectOther: () => {
          const at = pointer.current;
          const local = pointerInView(at);
          const entities = props.center.hooks?.entitiesUnderPointer?.(local.x, local.y) ?? [];
          if (entities.length === 0) return false;
          chrome.getState().set({ dialog: { kind: "selectOther", ...at, entities } });
          return true;
        },
        ...props.center.hooks,
      },
      repeat: (id) => {
        const c = latest.current.get(id);
        if (c && !c.disabled) c.run();
      },
    };
    const s = store.getState();
    const sheetShown = s.models.find((m) => m.modelId === s.activeModelId)?.kind === "drawing";
    return decorateCommands(buildCommands(situationOf(deps)), {
      sheetShown,
      versionBlocked: chrome.getState().versionBlocked,
      keymap,
      remember: (c) => chrome.getState().set({ lastRepeatable: { id: c.id, title: c.title.replace(/…$/, "") } }),
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [tick, keymap, props.center]);
  const map = useMemo(() => commandMap(commands), [commands]);
  latest.current = map;
  useEffect(() => props.wiring?.setCommands(map), [props.wiring, map]);

  useEffect(() => (props.onRadialDrag ? followRadialDrags(props.onRadialDrag, chrome, store, () => latest.current) : undefined), [props.onRadialDrag, chrome, store]);

  useEffect(() => {
    void callPlain(props.host, "set_menu_accelerators", { accelerators: menuAccelerators(keymap) }).catch((error: unknown) =>
      props.log("warning", `set_menu_accelerators: ${errorText(error)}`),
    );
  }, [keymap, props.host, props.log]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const view = document.querySelector('main[aria-label="3D viewport"]');
      const canvas = view?.querySelector("canvas") ?? null;
      const focus = { ...focusInfoOf(document.activeElement as HTMLElement | null, canvas, !!view?.matches(":hover")), modalOpen: modalDialogOpen(document) };
      dispatcher.key(e, focus, { commands: latest.current, keymap, sketching: store.getState().sketchSession !== null, mac }, () => {
        e.preventDefault();
        e.stopPropagation();
      });
    };
    window.addEventListener("keydown", onKey, { capture: true });
    return () => window.removeEventListener("keydown", onKey, { capture: true });
  }, [dispatcher, keymap, store]);

  useEffect(
    () =>
      subscribe<{ id?: unknown; path?: unknown }>(props.host, "vantorel://menu", (event) =>
        handleMenuEvent(event, {
          open: (path) => void props.center.open(path),
          clearRecent: props.clearRecent,
          runMenu: (id) => {
            const s = store.getState();
            const el = document.activeElement as HTMLElement | null;
            return dispatcher.menu(id, {
              commands: latest.current,
              sheetShown: s.models.find((m) => m.modelId === s.activeModelId)?.kind === "drawing",
              sketching: s.sketchSession !== null,
              textFieldFocused: !!el && focusInfoOf(el, null, false).textField,
              modalOpen: modalDialogOpen(document),
              unavailable: (c) =>
                store.getState().pushToast({ kind: "info", title: `${c.title.replace(/…$/, "")} is not available`, message: c.disabledReason ?? "It cannot run now." }),
              textEdit: (redo) => document.execCommand(redo ? "redo" : "undo"),
            });
          },
          helpActions: props.helpActions ?? {},
          log: props.log,
        }),
      ),
    [props.host, props.center, props.clearRecent, props.helpActions, props.log, dispatcher, store],
  );

  const s = store.getState();
  const dialog = chrome.getState().dialog;
  const active = s.models.find((m) => m.modelId === s.activeModelId) ?? null;
  const shortcutText = (c: Command) => (c.shortcut ? displaySpec(c.shortcut, mac) : "");
  const conditions = useMemo(
    () => ({ activeKind: active?.kind ?? null, activeId: active?.modelId ?? null, ...props.center.supports }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [active?.kind, active?.modelId, props.center.supports],
  );
  const preset = kPresetNames[s.view.navPreset];
  const exportModel = dialog?.kind === "export" ? s.models.find((m) => m.modelId === dialog.modelId) : undefined;
  const c = chrome.getState();
  const closeDialog = () => chrome.getState().closeDialog();
  const openDownload = () =>
    void callService(props.host, "version_open_download").catch((error: unknown) =>
      s.pushToast({ kind: "error", title: "Could not open the download page", message: errorText(error) }),
    );
  const install = () => void props.update.install();
  return (
    <>
      <TitleBar
        account={props.account}
        models={s.models}
        activeModelId={s.activeModelId}
        dirty={(m) => isModelDirty(m)}
        leftPanel={c.leftPanel}
        rightPanel={c.rightPanel}
        touch={s.touchMode}
        mac={mac}
        onActivate={(id) => s.setActiveModel(id)}
        onSearch={() => map.get("help.palette")?.run()}
        onTogglePanel={(side) => map.get(side === "left" ? "panel.left" : "panel.right")?.run()}
        onSignIn={() => chrome.getState().set({ dialog: { kind: "signIn" } })}
        onDragWindow={() => void props.host.startDragging().catch(() => undefined)}
      />
      <TooltipLayer />
      <UpdateCard update={props.update} blocked={props.version.blocked} onInstall={install} onDownload={openDownload} />
      <Ribbon
        commands={map}
        conditions={conditions}
        designIssues={active ? designIssueCount(s.designChecks[active.modelId], active.revision) : 0}
        displayLabel={kDisplayModes.find(([mode]) => mode === s.view.displayMode)?.[1] ?? ""}
        navPreset={preset ? { label: preset.name, summary: preset.summary } : null}
        shortcutOf={(id) => {
          const c = map.get(id);
          return c ? shortcutText(c) || null : null;
        }}
      />
      {dialog?.kind === "settings" && <SettingsDialog store={store} tab={dialog.tab} commands={commands} mac={mac} onClose={() => chrome.getState().closeDialog()} />}
      {dialog?.kind === "shortcuts" && (
        <ShortcutSheet
          store={store}
          commands={commands}
          mac={mac}
          onCustomize={() => chrome.getState().set({ dialog: { kind: "settings", tab: "keyboard" } })}
          onClose={() => chrome.getState().closeDialog()}
        />
      )}
      {dialog?.kind === "about" && <AboutDialog info={props.appInfo} onLicenses={() => chrome.getState().set({ dialog: { kind: "licenses" } })} onClose={closeDialog} />}
      {dialog?.kind === "licenses" && <LicensesDialog host={props.host} onClose={closeDialog} />}
      {dialog?.kind === "selectOther" && (
        <SelectOtherList
          entities={dialog.entities}
          labels={dialog.entities.map((e) => entityLabel(s.models, e))}
          at={{ x: dialog.x, y: dialog.y }}
          preview={(e) => s.setHover(e)}
          pick={(e, additive) => s.setSelection(pickedSelection(store.getState().selection, e, additive))}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "marking" && (
        <MarkingMenu
          state={dialog}
          {...gestureSlots(s.view.navPreset, s.prefs.mouseGestures)}
          commands={map}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "orientation" && (
        <PointerMenu items={orientationMenu(map)} at={{ x: dialog.x, y: dialog.y }} minWidth={210} shortcutOf={(id) => shortcutText(map.get(id)!)} onClose={closeDialog} />
      )}
      {dialog?.kind === "toolbox" && (
        <ToolboxView
          commands={map}
          context={toolboxContext(s.sketchSession !== null, s.featureEditor !== null, active?.kind === "part")}
          at={{ x: dialog.x, y: dialog.y }}
          touch={s.touchMode}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "dxfImport" && props.dxf && (
        <DxfImportDialog
          activePart={active?.kind === "part" ? { modelId: active.modelId, name: active.name } : null}
          pick={props.dxf.pick}
          inspect={props.dxf.inspect}
          importDxf={props.dxf.importDxf}
          adopt={props.dxf.adopt}
          toast={(t) => s.pushToast(t)}
          onClose={closeDialog}
        />
      )}
      {dialog?.kind === "ai" && <AiDialog host={props.host} control={c.control} onClose={closeDialog} />}
      {dialog?.kind === "signIn" && <SignInDialog account={props.account} onClose={closeDialog} />}
      <BlockedDialog
        version={props.version}
        update={props.update}
        unsaved={dirtyModels(store).map((m) => m.name)}
        onSave={() => void (async () => {
          for (const m of dirtyModels(store)) if ((await props.center.shell.saveModel(m)) === null) return;
        })()}
        onExport={active && active.kind !== "drawing" ? () => chrome.getState().set({ dialog: { kind: "export", modelId: active.modelId } }) : null}
        onQuit={() => map.get("app.quit")?.run()}
        onInstall={install}
        onDownload={openDownload}
      />
      {dialog?.kind === "palette" && <PaletteView commands={commands} shortcutText={shortcutText} onClose={() => chrome.getState().closeDialog()} />}
      {exportModel && (
        <ExportDialog
          name={exportModel.name}
          onClose={() => chrome.getState().closeDialog()}
          onChoose={(format) => void props.center.files?.exportModel(exportModel.modelId, format)}
        />
      )}
    </>
  );
}
