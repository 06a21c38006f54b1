// A small client of the W3C WebDriver protocol over HTTP, enough to drive one
// page in WebKitGTK through WebKitWebDriver: start the driver, open a
// session, navigate, run scripts, and wait for a condition the page meets.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { createServer } from "node:net";

export const kWebDriver = process.env.VANTOREL_WEBKIT_DRIVER || "/usr/bin/WebKitWebDriver";
/** The browser the driver starts; Debian ships it beside the WebKitGTK library. */
export const kMiniBrowser =
  process.env.VANTOREL_MINIBROWSER ||
  ["/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser", "/usr/libexec/webkit2gtk-4.1/MiniBrowser"].find((p) =>
    existsSync(p),
  );

/** A free port on the loopback address. */
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as { port: number };
      probe.close(() => resolve(port));
    });
  });
}

export class WebDriverError extends Error {}

export class Driver {
  private constructor(
    private readonly process: ChildProcess,
    private readonly base: string,
  ) {}

  static async start(): Promise<Driver> {
    const port = await freePort();
    const child = spawn(kWebDriver, [`--port=${port}`], { stdio: ["ignore", "ignore", "inherit"] });
    const driver = new Driver(child, `http://127.0.0.1:${port}`);
    const deadline = Date.now() + 10000;
    for (;;) {
      try {
        const status = (await driver.request("GET", "/status")) as { ready?: boolean };
        if (status.ready) return driver;
      } catch {
        // not listening yet
      }
      if (child.exitCode !== null || Date.now() > deadline) {
        child.kill();
        throw new WebDriverError(`${kWebDriver} did not start listening on port ${port}`);
      }
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  async request(method: "GET" | "POST" | "DELETE", path: string, body?: unknown): Promise<unknown> {
    const response = await fetch(this.base + path, {
      method,
      headers: body === undefined ? {} : { "content-type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(30000),
    });
    const answer = (await response.json()) as { value?: unknown };
    const value = answer.value as { error?: string; message?: string } | null;
    if (!response.ok || (value && typeof value === "object" && typeof value.error === "string")) {
      throw new WebDriverError(`${method} ${path}: ${value?.error ?? response.status} ${value?.message ?? ""}`.trim());
    }
    return answer.value;
  }

  async newSession(): Promise<Session> {
    const options = kMiniBrowser ? { binary: kMiniBrowser, args: ["--automation"] } : { args: ["--automation"] };
    const created = (await this.request("POST", "/session", { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": options } } })) as { sessionId: string };
    return new Session(this, created.sessionId);
  }

  stop(): void {
    this.process.kill();
  }
}

export class Session {
  constructor(
    private readonly driver: Driver,
    readonly id: string,
  ) {}

  navigate(url: string): Promise<unknown> {
    return this.driver.request("POST", `/session/${this.id}/url`, { url });
  }

  /** Runs a function body in the page; its return value comes back as JSON. */
  run<T>(body: string, ...args: unknown[]): Promise<T> {
    return this.driver.request("POST", `/session/${this.id}/execute/sync`, { script: body, args }) as Promise<T>;
  }

  /** Polls a function body until it returns a truthy value; the last value when the time runs out is the error's text. */
  async waitFor<T>(body: string, what: string, timeoutMs = 20000): Promise<T> {
    const deadline = Date.now() + timeoutMs;
    let last: unknown;
    for (;;) {
      last = await this.run<T>(body);
      if (last) return last as T;
      if (Date.now() > deadline) throw new WebDriverError(`timed out waiting for ${what} (last: ${JSON.stringify(last)})`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  close(): Promise<unknown> {
    return this.driver.request("DELETE", `/session/${this.id}`);
  }
}
