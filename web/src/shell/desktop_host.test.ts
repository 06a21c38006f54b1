import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { controlClients, logStatusChanges, OpenQueue, unhandledMenuItem } from "./desktop_host";

function queue(fail: string[] = []) {
  const opened: string[] = [];
  const log: string[] = [];
  const q = new OpenQueue(
    async (p) => {
      opened.push(p);
      await new Promise((r) => setTimeout(r, 1));
      if (fail.includes(p)) throw new Error("broken");
    },
    (level, message) => void log.push(`${level}: ${message}`),
  );
  return { q, opened, log };
}

describe("opening paths from the desktop", () => {
  it("opens supported drops one after another and logs the others", async () => {
    const { q, opened, log } = queue(["/a.step"]);
    await q.start(async () => [], async () => []);
    await q.submit(["/a.step", "/b.pdf", "/c.VTPT"], true);
    expect(opened).toEqual(["/a.step", "/c.VTPT"]);
    expect(log).toEqual(["warning: ignored unsupported files: /b.pdf"]);
  });

  it("holds paths until start, then opens start-up, pending and held paths once each", async () => {
    const { q, opened, log } = queue();
    await q.submit(["/second.vtasm", "/first.step"]);
    expect(opened).toEqual([]);
    await q.start(async () => ["/first.step"], async () => {
      throw new Error("no pipe");
    });
    expect(opened).toEqual(["/first.step", "/second.vtasm"]);
    expect(log).toEqual(["warning: take_pending_open_files: no pipe"]);
  });
});

describe("desktop status", () => {
  it("keeps names while clients stay and clears them with the last", () => {
    let s = controlClients({ available: true, connectedClients: 0 }, { clients: 2, names: ["a", "b"] });
    s = controlClients(s, { clients: 1 });
    expect(s).toMatchObject({ connectedClients: 1, names: ["a", "b"] });
    expect(controlClients(s, { clients: 0, names: ["a"] })).toMatchObject({ connectedClients: 0, names: [] });
  });

  it("logs status changes and menu items nobody took", () => {
    const store = createUiStore();
    const lines: string[] = [];
    const log = (l: string, m: string) => void lines.push(`${l}: ${m}`);
    const stop = logStatusChanges(store, log);
    store.getState().setStatus({ state: "loading", message: "Opening a.step…" });
    store.getState().setSelection([]);
    stop();
    store.getState().setStatus({ state: "idle", message: "Ready" });
    let helped = 0;
    unhandledMenuItem("website", { website: () => void helped++ }, log);
    unhandledMenuItem("frobnicate", {}, log);
    expect(helped).toBe(1);
    expect(lines).toEqual(["loading: Opening a.step…", "info: menu item 'frobnicate' did nothing"]);
  });
});
