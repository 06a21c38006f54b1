// The document-start script of the browser tests: the fake host of the unit
// tests, answering from the scenario the test set before it, published where
// the desktop publishes the real one. Mesh addresses take the http form of
// the "kmesh" scheme that the policy allows, which the test's router serves.
import { FakeHost } from "../src/bridge/fake_host";
import { kHostGlobal } from "../src/bridge/host";

export interface Scenario {
  answers?: Record<string, unknown>;
  rejects?: Record<string, unknown>;
}

class PageHost extends FakeHost {
  override convertFileSrc(path: string, scheme: string): string {
    return `http://${scheme}.localhost/${encodeURIComponent(path)}`;
  }
}

const quiet: Record<string, unknown> = {
  list_models: [],
  get_preferences: {},
  set_preferences: null,
  startup_args: { open: [] },
  take_pending_open_files: [],
  recovery_list: [],
  log_message: null,
  ui_ready: null,
  confirm_close: null,
  cancel_close: null,
};

const g = globalThis as Record<string, unknown>;
const scenario = (g.__E2E_SCENARIO__ ?? {}) as Scenario;
const host = new PageHost();
for (const [command, value] of Object.entries({ ...quiet, ...scenario.answers })) host.answer(command, () => structuredClone(value));
for (const [command, body] of Object.entries(scenario.rejects ?? {}))
  host.answer(command, () => {
    throw structuredClone(body);
  });
g[kHostGlobal] = host;
g.__E2E_HOST__ = host;
