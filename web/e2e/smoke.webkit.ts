// The page in WebKitGTK, the desktop window's engine, driven through
// WebKitWebDriver (run under Xvfb: `xvfb-run -a npm run webkit`).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { Driver, type Session } from "./webdriver";
import { serveDist, type StaticServer } from "./static_server";

const plate = { modelId: "p1", name: "Plate", kind: "part", bodies: [], revision: 1 };
const empty = { document: { name: "Plate", features: [], parameters: [] }, report: { revision: 1, features: [], bodies: [] } };

let driver: Driver;
let session: Session;
let server: StaticServer;
beforeAll(async () => {
  server = await serveDist({ answers: { get_document: empty } });
  driver = await Driver.start();
  session = await driver.newSession();
});
afterAll(async () => {
  await session?.close().catch(() => undefined);
  driver?.stop();
  await server?.close();
});

const commands = () => session.run<string[]>("return globalThis.__E2E_HOST__.invocations.map((i) => i.command);");

describe("the page in WebKitGTK", () => {
  it("starts, reaches the host, shows a toast, and reports no error", async () => {
    await session.navigate(`${server.origin}/`);
    expect(await session.run<string>("return document.title")).toBe("Vantorel");
    await session.waitFor<boolean>("return [...document.querySelectorAll('footer span')].some((s) => s.textContent.includes('Ready'));", "the status line to say Ready");
    await session.waitFor<boolean>("return globalThis.__E2E_HOST__.invocations.some((i) => i.command === 'ui_ready');", "ui_ready");
    expect(await commands()).toEqual(expect.arrayContaining(["list_models", "get_preferences", "startup_args", "take_pending_open_files", "ui_ready"]));

    await session.run("globalThis.__E2E_HOST__.emit('vantorel://model-changed', arguments[0]);", { modelId: "p1", kind: "part", source: "Claude", summary: plate, ...empty });
    const toast = await session.waitFor<string>(
      "const t = [...document.querySelectorAll('[role=status]')].find((e) => e.textContent.includes('Claude created Plate')); return t ? t.textContent : null;",
      "the assistant's toast",
    );
    expect(toast).toContain("Claude created Plate");
    expect(await session.run<string>("return document.querySelector('aside[aria-label=\"Model browser\"]').textContent")).toContain("Plate");

    expect(await session.run<string[]>("return globalThis.__E2E_PROBLEMS__;")).toEqual([]);
    expect(server.missing).toEqual([]);

    // The policy header holds in this engine too, and the recorder hears what it refuses.
    await session.run("const s = document.createElement('script'); s.src = 'https://scripts.example.com/x.js'; document.head.append(s);");
    const problems = await session.waitFor<string[]>("const p = globalThis.__E2E_PROBLEMS__; return p.length ? p : null;", "the refused script");
    expect(problems).toEqual(["refused: script-src-elem https://scripts.example.com/x.js"]);
  });
});
