// Reading the store from components: one store per tree, selectors that
// compare values so a component re-renders only when its slice changes.
import { createContext, useContext, type ReactNode } from "react";
import { useStore } from "zustand";
import type { UiActions, UiState, UiStore } from "./ui_store";

const StoreContext = createContext<UiStore | null>(null);

export function UiStoreProvider({ store, children }: { store: UiStore; children: ReactNode }) {
  return <StoreContext.Provider value={store}>{children}</StoreContext.Provider>;
}

export function useUiStoreApi(): UiStore {
  const store = useContext(StoreContext);
  if (!store) throw new Error("useUi* must be used inside <UiStoreProvider> (AppShell provides one)");
  return store;
}

export function useUi<T>(selector: (state: UiState & UiActions) => T): T {
  return useStore(useUiStoreApi(), selector);
}
