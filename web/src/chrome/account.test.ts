import { describe, expect, it } from "vitest";
import { FakeHost } from "../bridge/fake_host";
import { AccountHook, accountState, blockedBody, cacheNote, displayName, downloadText, helpActions, initials, UpdateHook, versionLine, VersionHook } from "./account";

const settle = () => new Promise((r) => setTimeout(r, 0));
function recorder() {
  const toasts: Array<{ kind: string; title: string; message?: string }> = [];
  const log: string[] = [];
  return { toasts, log, toast: (t: { kind: string; title: string; message?: string }) => void toasts.push(t), logf: (l: string, m: string) => void log.push(`${l}: ${m}`) };
}

describe("account", () => {
  it.each([
    [{ configured: false, signedIn: true }, "unconfigured"],
    [{ configured: true, signedIn: true }, "signedIn"],
    [{ configured: true, signedIn: false, signingIn: true }, "signingIn"],
    [{ configured: true, signedIn: false }, "signedOut"],
  ])("%j is %s", (s, state) => {
    expect(accountState(s)).toBe(state);
  });

  it.each([
    [{ name: "  Ada Byron Lovelace " }, "Ada Byron Lovelace", "AL"],
    [{ email: "grace@example.com" }, "grace@example.com", "G"],
    [{ name: "(Li)" }, "(Li)", "L"],
    [{}, "Account", "?"],
  ])("%j is shown as %s with initials %s", (user, name, letters) => {
    expect([displayName(user), initials(user)]).toEqual([name, letters]);
  });

  it("lets an event that comes first win over the status answer and greets a finished sign-in", async () => {
    const host = new FakeHost({ auth_status: () => new Promise((r) => setTimeout(() => r({ configured: true, signedIn: false }), 5)) });
    const r = recorder();
    const hook = new AccountHook(host, r.toast, r.logf);
    hook.start();
    host.confirmListens();
    host.emit("vantorel://auth-changed", { configured: true, signedIn: false, signingIn: true });
    host.emit("vantorel://auth-changed", { configured: true, signedIn: true, user: { name: "Ada Lovelace" } });
    await new Promise((res) => setTimeout(res, 10));
    expect(accountState(hook.state.value)).toBe("signedIn");
    expect(r.toasts).toEqual([{ kind: "success", title: "Signed in as Ada Lovelace" }]);
    host.emit("vantorel://auth-changed", { configured: true, signedIn: false, error: { code: "network", message: "offline" } });
    expect(r.log).toEqual(["warning: account: offline"]);
  });

  it.each([
    [() => ({ configured: true, signedIn: false }), { kind: "info", title: "Signed out" }],
    [() => Promise.reject({ code: "io", message: "keychain locked" }), { kind: "error", title: "Could not sign out", message: "keychain locked" }],
  ])("signing out tells how it went", async (answer, toast) => {
    const r = recorder();
    const hook = new AccountHook(new FakeHost({ auth_sign_out: answer }), r.toast, r.logf);
    await hook.signOut();
    expect(r.toasts).toEqual([toast]);
  });
});

describe("updates", () => {
  const hook = (host: FakeHost, version: () => null | { state: string; latestVersion?: string; downloadUrl?: string } = () => null, confirm = true) => {
    const r = recorder();
    const h = new UpdateHook(host, r.toast, r.logf, async () => confirm, version);
    h.start();
    host.confirmListens();
    return { h, r };
  };

  it("keeps a dismissed version hidden and shows a newer one", () => {
    const host = new FakeHost();
    const { h } = hook(host);
    host.emit("vantorel://update-available", { version: "1.2.0", installable: true });
    h.dismiss();
    host.emit("vantorel://update-available", { version: "1.2.0" });
    expect(h.offer.value).toBeNull();
    host.emit("vantorel://update-available", { version: "1.2.1" });
    expect(h.offer.value?.version).toBe("1.2.1");
    host.emit("vantorel://update-progress", { downloaded: 50, total: 200 });
    expect([h.offer.value?.phase, downloadText(h.offer.value!.phase, h.offer.value!.progress)]).toEqual(["downloading", "Downloading… 25%"]);
    host.emit("vantorel://update-progress", { downloaded: 200, total: 200 });
    expect(downloadText(h.offer.value!.phase, h.offer.value!.progress)).toBe("Installing…");
  });

  it.each([
    [{ update_status: () => ({ enabled: false }) }, [{ kind: "info", title: "Updates are not configured in this build" }], 0],
    [{ update_status: () => ({ enabled: true }), update_check: () => null }, [{ kind: "success", title: "Vantorel is up to date" }], 1],
    [{ update_status: () => ({ enabled: true }), update_check: () => Promise.reject({ code: "network", message: "offline" }) }, [{ kind: "error", title: "Could not check for updates", message: "offline" }], 1],
  ])("checking now (%#)", async (answers, toasts, checks) => {
    const host = new FakeHost(answers);
    const { h, r } = hook(host);
    await h.checkNow();
    expect([r.toasts, host.calls("update_check").length]).toEqual([toasts, checks]);
  });

  it("falls back to the download page when a blocked version cannot install itself", async () => {
    const host = new FakeHost({ update_install: () => Promise.reject({ code: "not_found", message: "no installer" }), version_open_download: () => null });
    const { h, r } = hook(host, () => ({ state: "blocked", latestVersion: "2.0.0", downloadUrl: "https://vantorel.com/download" }));
    await h.install();
    expect(host.calls("update_install")).toEqual([{ version: "2.0.0", fallback: true }]);
    expect(h.offer.value).toMatchObject({ phase: "error", error: "The update cannot be installed automatically. The download page was opened in your browser." });
    expect(r.log).toEqual(["error: update_install: no installer"]);
  });

  it("does not install when the unsaved-changes prompt is cancelled", async () => {
    const host = new FakeHost({ update_install: () => null });
    const { h } = hook(host, () => null, false);
    await h.install();
    expect(host.calls("update_install")).toEqual([]);
  });
});

describe("version policy", () => {
  it.each([
    [{ reason: "below_min_supported", currentVersion: "1.0", minSupportedVersion: "1.4" }, "Vantorel 1.0 is no longer supported. The oldest supported version is 1.4."],
    [{ reason: "below_min_supported", currentVersion: "1.0", minSupportedVersion: "1.4", message: "  Please update.  " }, "Please update."],
    [{ reason: "blocked_version", currentVersion: "1.1" }, "Vantorel 1.1 has a known problem and has been withdrawn."],
    [{ reason: "force_update", currentVersion: "1.1", latestVersion: "1.3" }, "Vantorel 1.3 is a required update."],
    [{ reason: "force_update", currentVersion: "1.1" }, "Vantorel 1.1 is no longer supported."],
  ])("%j reads %s", (status, body) => {
    expect(blockedBody(status, "Vantorel")).toBe(body);
  });

  it("dates a cached status by the calendar day", () => {
    const now = new Date(2026, 5, 10, 15, 0);
    const at = (d: Date) => d.getTime() / 1000;
    expect(cacheNote({ fromCache: true, checkedAt: at(new Date(2026, 5, 10, 9, 5)) }, now)).toBe("Last checked today at 09:05. This stays in effect until a check confirms otherwise.");
    expect(cacheNote({ fromCache: true, checkedAt: at(new Date(2026, 5, 9, 23, 59)) }, now)).toBe("Last checked yesterday. This stays in effect until a check confirms otherwise.");
    expect(cacheNote({ fromCache: true, checkedAt: at(new Date(2025, 11, 1)) }, now)).toBe("Last checked on 1 Dec 2025. This stays in effect until a check confirms otherwise.");
    expect(cacheNote({ fromCache: true }, now)).toBe("This stays in effect until a check confirms otherwise.");
    expect(cacheNote({ fromCache: false }, now)).toBeNull();
    expect(versionLine({ currentVersion: "1.0", latestVersion: "1.2" })).toBe("You have 1.0 · Latest is 1.2");
  });

  it("takes the status event over a later answer", async () => {
    const host = new FakeHost({ version_status: () => new Promise((r) => setTimeout(() => r({ state: "ok" }), 5)) });
    const v = new VersionHook(host, () => undefined);
    v.start();
    host.confirmListens();
    host.emit("vantorel://version-status", { state: "blocked" });
    await new Promise((r) => setTimeout(r, 10));
    expect(v.blocked).toBe(true);
  });
});

describe("help actions", () => {
  it.each([
    [{ mailAppOpened: true }, { kind: "info", title: "Bug report ready", message: "Attach the report file from the folder that opened, then press Send in your mail app." }],
    [{ mailAppOpened: false, mailError: "no mail client" }, { kind: "error", title: "Could not open the mail app", message: "no mail client" }],
    [{ mailAppOpened: false }, { kind: "error", title: "Could not open the mail app", message: "The report was saved; open it from the folder and email it to support." }],
  ])("a bug report answered %j", async (answer, toast) => {
    const r = recorder();
    helpActions(new FakeHost({ report_bug: () => answer }), r.toast, r.logf).report_bug!();
    await settle();
    expect(r.toasts).toEqual([toast]);
  });
});
