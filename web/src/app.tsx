// The page's start: one host, one model source and one store for the life of
// the page, made before the first render.
import { getHost, type HostApi } from "./bridge/host";
import { createModelSource } from "./bridge/model_source";
import { createUiStore } from "./store/ui_store";
import { AppShell } from "./shell/app_shell";

function connect(): { host: HostApi } | { error: string } {
  try {
    return { host: getHost() };
  } catch (error) {
    return { error: error instanceof Error ? error.message : String(error) };
  }
}

const connection = connect();
const page =
  "host" in connection
    ? { host: connection.host, source: createModelSource(connection.host), store: createUiStore() }
    : null;

export function App() {
  if (!page) return <p role="alert">{"error" in connection ? connection.error : ""}</p>;
  return <AppShell host={page.host} source={page.source} store={page.store} title="Vantorel" />;
}
