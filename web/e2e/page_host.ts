// The document-start script of the browser tests: the fake host of the unit
// tests, answering from the scenario the test set before it, published where
// the desktop publishes the real one. Mesh addresses take the http form of
// the "kmesh" scheme that the policy allows, which the test's router serves.
// Sketch solves are answered by the page's own solver, as a shell would
// answer them with its own.
import { FakeHost } from "../src/bridge/fake_host";
import { kHostGlobal } from "../src/bridge/host";
import type { Parameter } from "../src/expr/parameters";
import { solveSketchInPage } from "../src/sketch/solve_fallback";
import type { DragRequest } from "../src/sketch/solver";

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
host.answer("solve_sketch", (args) => solveSketchInPage([] as Parameter[], args.sketch as never, (args.dragged ?? null) as DragRequest | null));
for (const [command, value] of Object.entries({ ...quiet, ...scenario.answers })) host.answer(command, () => structuredClone(value));
for (const [command, body] of Object.entries(scenario.rejects ?? {}))
  host.answer(command, () => {
    throw structuredClone(body);
  });
g[kHostGlobal] = host;
g.__E2E_HOST__ = host;
