import { describe, expect, it } from "vitest";
import { createUiStore } from "../store/ui_store";
import { FakeHost } from "../bridge/fake_host";
import { controlClients, followFullScreen, handleMenuEvent, isRestartedPage, kRestartedNotice, logStatusChanges, noticeRestart, OpenQueue, readStartupArgs, runStartup, syncRecentFiles, unhandledMenuItem } from "./desktop_host";
import { RecentFiles } from "./recent_files";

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

describe("the start-up step", () => {
  const startup = (args: unknown, write: () => Promise<unknown> = async () => null) => {
    const { q, opened } = queue();
    const seen: string[] = [];
    const run = runStartup(q, {
      startupArgs: () => (args instanceof Error ? Promise.reject(args) : Promise.resolve(args)),
      pendingFiles: async () => ["/late.vtpt"],
      capture: async (size) => (seen.push(`capture ${size.width}x${size.height} after ${opened.join(",")}`), "data:image/png;base64,AAAA"),
      writePng: (path, dataUrl) => (seen.push(`write ${path} ${dataUrl}`), write()),
    });
    return { run, seen, opened };
  };

  it("captures the view once the start-up files are open and hands it to the shell", async () => {
    const { run, seen, opened } = startup({ open: ["/a.step"], capture: "/tmp/shot.png" });
    await run;
    expect(opened).toEqual(["/a.step", "/late.vtpt"]);
    expect(seen).toEqual(["capture 1280x800 after /a.step,/late.vtpt", "write /tmp/shot.png data:image/png;base64,AAAA"]);
  });

  it.each([
    ["no capture path", { open: ["/a.step"], capture: null }, ["/a.step", "/late.vtpt"]],
    ["no start-up file", { open: [], capture: "/tmp/shot.png" }, ["/late.vtpt"]],
    ["a refused start-up query", new Error("no args"), ["/late.vtpt"]],
    ["malformed arguments", { open: "/a.step", capture: 5 }, ["/late.vtpt"]],
  ])("captures nothing with %s", async (_name, args, expected) => {
    const { run, seen, opened } = startup(args);
    await run;
    expect(seen).toEqual([]);
    expect(opened).toEqual(expected);
  });

  it("lets a refused write reject, for the log of unhandled rejections", async () => {
    const { run } = startup({ open: ["/a.step"], capture: "/tmp/shot.png" }, () => Promise.reject(new Error("debug builds only")));
    await expect(run).rejects.toThrow("debug builds only");
  });

  it("keeps only string paths from the arguments", () => {
    expect(readStartupArgs({ open: ["/a.step", 3, "", null, "/b.vtpt"], capture: "" })).toEqual({ open: ["/a.step", "/b.vtpt"], capture: null });
    expect(readStartupArgs([1])).toEqual({ open: [], capture: null });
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

describe("menu items, recent files and full screen", () => {
  const menu = (event: { id?: unknown; path?: unknown }, taken: string[] = []) => {
    const seen: string[] = [];
    handleMenuEvent(event, {
      open: (p) => seen.push(`open ${p}`),
      clearRecent: () => seen.push("clear"),
      runMenu: (id) => (seen.push(`run ${id}`), taken.includes(id)),
      helpActions: { website: () => seen.push("website") },
      log: (level, message) => seen.push(`${level}: ${message}`),
    });
    return seen;
  };

  it.each([
    [{ id: "open_recent:2", path: "/a/b.vtpt" }, [], ["open /a/b.vtpt"]],
    [{ id: "open_recent:9" }, [], []],
    [{ id: "clear_recent" }, [], ["clear"]],
    [{ id: "save" }, ["save"], ["run save"]],
    [{ id: "website" }, [], ["run website", "website"]],
    [{ id: "mystery" }, [], ["run mystery", "info: menu item 'mystery' did nothing"]],
    [{ id: 7 }, [], []],
  ])("%j", (event, taken, seen) => {
    expect(menu(event, taken)).toEqual(seen);
  });

  it("sends the recent files to the native menu now and on every change", async () => {
    const host = new FakeHost({ set_recent_files: () => null });
    const recent = new RecentFiles(null);
    recent.add("/x/a.step", "a.step", 1);
    const stop = syncRecentFiles(recent, host, () => undefined);
    recent.clear();
    stop();
    recent.add("/x/b.step");
    expect(host.calls("set_recent_files")).toEqual([{ items: [{ path: "/x/a.step", name: "a.step" }] }, { items: [] }]);
  });

  it("logs a refused recent-files update as a warning", async () => {
    const log: string[] = [];
    syncRecentFiles(new RecentFiles(null), new FakeHost({ set_recent_files: () => Promise.reject(new Error("no menu")) }), (l, m) => log.push(`${l}: ${m}`));
    await new Promise((r) => setTimeout(r, 0));
    expect(log).toEqual(["warning: set_recent_files: no menu"]);
  });

  it("reads the full-screen state at start and after resizes", async () => {
    const host = new FakeHost();
    const states: boolean[] = [];
    const stop = followFullScreen(host, (on) => states.push(on), () => undefined);
    await new Promise((r) => setTimeout(r, 0));
    await host.setFullscreen(true);
    await new Promise((r) => setTimeout(r, 0));
    stop();
    await host.setFullscreen(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(states).toEqual([false, true]);
  });
});

describe("a page restarted after its process ended", () => {
  it("is known by its address and says so once", () => {
    expect(isRestartedPage("?restarted")).toBe(true);
    expect(isRestartedPage("?restarted=1&x=2")).toBe(true);
    expect(isRestartedPage("")).toBe(false);
    expect(isRestartedPage("?restart")).toBe(false);
    const store = createUiStore();
    noticeRestart(store);
    expect(store.getState().toasts.map((t) => t.title)).toEqual([kRestartedNotice]);
    expect(kRestartedNotice).toBe("The view stopped unexpectedly and was restarted; your models are still open");
  });
});

