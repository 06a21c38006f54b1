// The window chrome's own state: which dialog or sheet is open, the side
// panels, the open tool panel, the navigation tool and the few memories the
// commands read (the last selection filter, the command to repeat). Kept
// apart from the document state of the page's main store.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { NavTool, SelectionFilter } from "../commands/catalogue";
import type { ControlStatus } from "../flows/desktop_host";
import type { EntityRef } from "../store/ui_store";

export type ChromeDialog =
  | { kind: "palette" }
  | { kind: "shortcuts" }
  | { kind: "settings"; tab: string }
  | { kind: "about" }
  | { kind: "licenses" }
  | { kind: "signIn" }
  | { kind: "ai" }
  | { kind: "export"; modelId: string }
  | { kind: "dxfImport" }
  | { kind: "toolbox"; x: number; y: number }
  | { kind: "orientation"; x: number; y: number }
  | { kind: "marking"; x: number; y: number; at: { x: number; y: number } | null }
  | { kind: "selectOther"; x: number; y: number; entities: EntityRef[] };

export interface ChromeState {
  dialog: ChromeDialog | null;
  leftPanel: boolean;
  rightPanel: boolean;
  fullScreen: boolean;
  tool: string | null;
  navTool: NavTool | null;
  magnifier: boolean;
  lastFilter: SelectionFilter;
  lastRepeatable: { id: string; title: string } | null;
  homeView: boolean;
  signedIn: boolean;
  accountConfigured: boolean;
  versionBlocked: boolean;
  /** The control server's connection status, for the AI assistants dialog. */
  control: ControlStatus;
}

export interface ChromeActions {
  set(patch: Partial<ChromeState>): void;
  /** Opens a dialog, or closes it when the same kind is already open. */
  toggleDialog(dialog: ChromeDialog): void;
  closeDialog(): void;
}

export type ChromeStore = StoreApi<ChromeState & ChromeActions>;

export function createChromeStore(initial: Partial<ChromeState> = {}): ChromeStore {
  return createStore<ChromeState & ChromeActions>()((set) => ({
    dialog: null,
    leftPanel: true,
    rightPanel: true,
    fullScreen: false,
    tool: null,
    navTool: null,
    magnifier: false,
    lastFilter: "any",
    lastRepeatable: null,
    homeView: false,
    signedIn: false,
    accountConfigured: false,
    versionBlocked: false,
    control: { available: false, connectedClients: 0 },
    ...initial,
    set: (patch) => set(patch),
    toggleDialog: (dialog) => set((s) => ({ dialog: s.dialog?.kind === dialog.kind ? null : dialog })),
    closeDialog: () => set({ dialog: null }),
  }));
}
