import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { pick, seededRandom } from "../testing/fuzz";
import { handleMenuEvent, controlClients, readStartupArgs } from "../flows/desktop_host";
import { AccountHook, UpdateHook, VersionHook, accountState, blockedBody, cacheNote, displayName, downloadText, initials, versionLine } from "./account";
import { menuItemCommand } from "../commands/dispatch";

const values: unknown[] = [null, undefined, 0, -1, 1, 1e12, NaN, Infinity, "", "x", "1.2.0", "blocked", "open_recent:3", "save", "a.b", true, false, [], {}, [1, "a"], { name: 5 }, { code: "network", message: "m" }];
const keys = ["configured", "signedIn", "signingIn", "user", "error", "version", "installable", "downloaded", "total", "state", "reason", "currentVersion", "latestVersion", "minSupportedVersion", "message", "fromCache", "checkedAt", "id", "path", "clients", "names", "email", "name", "open", "capture"];

function randomPayload(random: () => number): unknown {
  if (random() < 0.15) return pick(random, values);
  const o: Record<string, unknown> = {};
  for (let k = Math.floor(random() * 7); k > 0; k--) o[pick(random, keys)] = random() < 0.2 ? randomPayload(random) : pick(random, values);
  return o;
}

describe("shell events under random payloads", () => {
  it("keep the hooks' state well-formed and their texts computable", () => {
    const random = seededRandom(41105);
    const host = new FakeHost({ auth_status: () => randomPayload(random), version_status: () => randomPayload(random) });
    const account = new AccountHook(host, () => undefined, () => undefined);
    const version = new VersionHook(host, () => undefined);
    const update = new UpdateHook(host, () => undefined, () => undefined, async () => true, () => version.status.value);
    account.start();
    version.start();
    update.start();
    host.confirmListens();
    const events = ["vantorel://auth-changed", "vantorel://version-status", "vantorel://update-available", "vantorel://update-progress"];
    for (let i = 0; i < 3000; i++) {
      try {
        host.emit(pick(random, events), randomPayload(random));
      } catch (error) {
        throw new Error(`iteration ${i}: ${String(error)}`);
      }
      const a = account.state.value;
      expect(["unconfigured", "signedIn", "signingIn", "signedOut"]).toContain(accountState(a));
      expect(typeof displayName(a.user)).toBe("string");
      expect(typeof initials(a.user)).toBe("string");
      const v = version.status.value;
      if (v) {
        expect(typeof blockedBody(v, "Vantorel")).toBe("string");
        versionLine(v);
        cacheNote(v, new Date(2026, 0, 1));
      }
      const o = update.offer.value;
      if (o) expect(downloadText(o.phase, o.progress)).not.toMatch(/NaN/);
    }
  });

  it("route any menu payload without throwing", () => {
    const random = seededRandom(41152);
    let control = { available: true, connectedClients: 0 } as Parameters<typeof controlClients>[0];
    for (let i = 0; i < 3000; i++) {
      const p = randomPayload(random) as { id?: unknown; path?: unknown };
      handleMenuEvent(p && typeof p === "object" ? p : {}, { open: () => undefined, clearRecent: () => undefined, runMenu: (id) => menuItemCommand(id, random() < 0.5) !== null, helpActions: {}, log: () => undefined });
      control = controlClients(control, (p && typeof p === "object" ? p : {}) as { clients?: unknown; names?: unknown });
      expect(Number.isFinite(control.connectedClients)).toBe(true);
      const args = readStartupArgs(p);
      expect(args.open.every((x) => typeof x === "string" && x !== "")).toBe(true);
      expect(args.capture === null || (typeof args.capture === "string" && args.capture !== "")).toBe(true);
    }
  });
});
