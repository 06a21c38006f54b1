// The page's start: one host, one model source and one store for the life of
// the page, made before the first render.
import { getHost } from "./bridge/host";
import { createModelSource } from "./bridge/model_source";
import { createUiStore } from "./store/ui_store";
import { AppShell } from "./shell/app_shell";

const host = getHost();
const source = createModelSource(host);
const store = createUiStore();

export function App() {
  return <AppShell host={host} source={source} store={store} title="Vantorel" />;
}
