// The account, update and version hooks and the help actions: each keeps
// the latest state the shell reported (an event that arrives before the
// answer of the first query wins over that answer), and every failure ends in
// a toast, an inline error or a log line, never in changed stored state.
import { errorText, isErrorBody } from "../bridge/errors";
import type { HostApi } from "../bridge/host";
import { callService, subscribe } from "../bridge/invoke";
import type { Toast } from "../store/ui_store";
import type { Log } from "../flows/desktop_host";

type ToastIn = Omit<Toast, "id">;
type Listener = () => void;

/** State shared by the three hooks: the latest value and who listens. */
class Latest<T> {
  private listeners = new Set<Listener>();
  private eventSeen = false;
  constructor(public value: T) {}
  subscribe(l: Listener): () => void {
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
  set(value: T, fromEvent = false): void {
    if (fromEvent) this.eventSeen = true;
    this.value = value;
    for (const l of [...this.listeners]) l();
  }
  /** The initial query's answer, unless an event came first. */
  answer(value: T): void {
    if (!this.eventSeen) this.set(value);
  }
}

// ---- account ----

export interface AccountUser {
  id?: string;
  email?: string;
  name?: string;
  avatarUrl?: string;
}

export interface AccountStatus {
  configured: boolean;
  signedIn: boolean;
  signingIn?: boolean;
  user?: AccountUser | null;
  error?: { code?: string; message: string; hint?: string } | null;
  status?: string;
}

export type AccountState = "unconfigured" | "signedIn" | "signingIn" | "signedOut";

export function accountState(s: AccountStatus): AccountState {
  if (!s.configured) return "unconfigured";
  return s.signedIn ? "signedIn" : s.signingIn ? "signingIn" : "signedOut";
}

export function displayName(user: AccountUser | null | undefined): string {
  return user?.name?.trim() || user?.email?.trim() || "Account";
}

export function initials(user: AccountUser | null | undefined): string {
  const words = (user?.name ?? "").trim().split(/\s+/).filter(Boolean);
  const first = (w: string) => [...w].find((c) => /[\p{L}\p{N}]/u.test(c)) ?? "";
  if (words.length > 0) {
    const text = (first(words[0]!) + (words.length > 1 ? first(words[words.length - 1]!) : "")).toUpperCase();
    if (text) return text;
  }
  const email = user?.email?.trim();
  return email ? email[0]!.toUpperCase() : "?";
}

const text = (v: unknown) => (typeof v === "string" ? v : undefined);

/** Only the members of the shapes above, each of its type; anything else is dropped. */
function picked<T extends object>(o: Record<string, unknown>, keys: string[], read: (v: unknown) => unknown): T {
  const out: Record<string, unknown> = {};
  for (const k of keys) {
    const v = read(o[k]);
    if (v !== undefined) out[k] = v;
  }
  return out as T;
}

function asStatus(v: unknown): AccountStatus | null {
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  const user = o.user && typeof o.user === "object" ? picked<AccountUser>(o.user as Record<string, unknown>, ["id", "email", "name", "avatarUrl"], text) : null;
  const e = o.error && typeof o.error === "object" ? (o.error as Record<string, unknown>) : null;
  const error = e && typeof e.message === "string" ? { message: e.message, ...picked<object>(e, ["code", "hint"], text) } : null;
  return {
    configured: o.configured === true,
    signedIn: o.signedIn === true,
    signingIn: o.signingIn === true,
    user,
    error,
    ...(typeof o.status === "string" ? { status: o.status } : {}),
  };
}

function asVersion(v: unknown): VersionStatus | null {
  if (!v || typeof v !== "object" || Array.isArray(v)) return null;
  const o = v as Record<string, unknown>;
  return {
    ...picked<VersionStatus>(o, ["state", "reason", "currentVersion", "latestVersion", "minSupportedVersion", "message", "downloadUrl"], text),
    ...(typeof o.fromCache === "boolean" ? { fromCache: o.fromCache } : {}),
    ...(typeof o.checkedAt === "number" && Number.isFinite(o.checkedAt) ? { checkedAt: o.checkedAt } : {}),
  };
}

export class AccountHook {
  readonly state = new Latest<AccountStatus>({ configured: false, signedIn: false });
  callError: string | null = null;
  private stops: Array<() => void> = [];

  constructor(private host: HostApi, private toast: (t: ToastIn) => void, private log: Log) {}

  start(): void {
    this.stops.push(
      subscribe<unknown>(this.host, "vantorel://auth-changed", (payload) => {
        const s = asStatus(payload);
        if (!s) return;
        if (s.error) this.log("warning", `account: ${errorText(s.error)}`);
        this.take(s, true);
      }),
    );
    void callService(this.host, "auth_status").then(
      (v) => {
        const s = asStatus(v);
        if (s) this.take(s, false);
      },
      (error: unknown) => this.log("warning", `auth_status: ${errorText(error)}`),
    );
  }

  stop(): void {
    for (const s of this.stops.splice(0)) s();
  }

  private take(s: AccountStatus, fromEvent: boolean): void {
    const before = this.state.value;
    if (fromEvent) this.state.set(s, true);
    else this.state.answer(s);
    const now = this.state.value;
    if (before.signingIn && !before.signedIn && now.signedIn) this.toast({ kind: "success", title: `Signed in as ${displayName(now.user)}` });
  }

  async signIn(): Promise<void> {
    this.callError = null;
    try {
      const s = asStatus(await callService(this.host, "auth_sign_in"));
      if (s) this.take(s, true);
    } catch (error) {
      this.callError = errorText(error);
      this.state.set(this.state.value);
    }
  }

  async cancelSignIn(): Promise<void> {
    try {
      const s = asStatus(await callService(this.host, "auth_cancel_sign_in"));
      if (s) this.take(s, true);
    } catch (error) {
      this.log("warning", `auth_cancel_sign_in: ${errorText(error)}`);
    }
  }

  /** Signs out with its toast; `quiet` leaves the telling (and the failure) to the caller. */
  async signOut(quiet = false): Promise<void> {
    try {
      const s = asStatus(await callService(this.host, "auth_sign_out"));
      if (s) this.take(s, true);
      if (!quiet) this.toast({ kind: "info", title: "Signed out" });
    } catch (error) {
      if (quiet) throw error;
      this.toast({ kind: "error", title: "Could not sign out", message: errorText(error) });
    }
  }
}

// ---- updates ----

export interface UpdateOffer {
  version: string;
  currentVersion?: string;
  notes?: string;
  date?: string;
  message?: string;
  downloadUrl?: string;
  installable: boolean;
  phase: "available" | "downloading" | "installing" | "error";
  progress: number | null;
  error?: string;
}

function asOffer(v: unknown): UpdateOffer | null {
  if (!v || typeof v !== "object") return null;
  const o = v as Record<string, unknown>;
  if (typeof o.version !== "string" || o.version === "") return null;
  const text = (k: string) => (typeof o[k] === "string" ? (o[k] as string) : undefined);
  return {
    version: o.version,
    ...(text("currentVersion") !== undefined ? { currentVersion: text("currentVersion") } : {}),
    ...(text("notes") !== undefined ? { notes: text("notes") } : {}),
    ...(text("date") !== undefined ? { date: text("date") } : {}),
    ...(text("message") !== undefined ? { message: text("message") } : {}),
    ...(text("downloadUrl") !== undefined ? { downloadUrl: text("downloadUrl") } : {}),
    installable: o.installable !== false,
    phase: "available",
    progress: null,
  };
}

export function downloadText(phase: UpdateOffer["phase"], progress: number | null): string {
  if (phase === "installing") return "Installing…";
  if (progress === null || !Number.isFinite(progress)) return "Downloading…";
  return `Downloading… ${Math.round(Math.min(1, Math.max(0, progress)) * 100)}%`;
}

export interface VersionStatus {
  state?: string;
  reason?: string;
  currentVersion?: string;
  latestVersion?: string;
  minSupportedVersion?: string;
  message?: string;
  downloadUrl?: string;
  fromCache?: boolean;
  checkedAt?: number;
}

export class UpdateHook {
  readonly offer = new Latest<UpdateOffer | null>(null);
  private dismissed = new Set<string>();
  private stops: Array<() => void> = [];

  constructor(
    private host: HostApi,
    private toast: (t: ToastIn) => void,
    private log: Log,
    /** The unsaved-changes prompt before installing; false stops. */
    private confirmUnsaved: () => Promise<boolean>,
    private version: () => VersionStatus | null,
  ) {}

  start(): void {
    this.stops.push(
      subscribe<unknown>(this.host, "vantorel://update-available", (payload) => {
        const o = asOffer(payload);
        if (o && !this.dismissed.has(o.version)) this.offer.set(o, true);
      }),
      subscribe<{ downloaded?: unknown; total?: unknown }>(this.host, "vantorel://update-progress", (p) => {
        const o = this.offer.value;
        if (!o || !p || typeof p !== "object") return;
        const d = typeof p.downloaded === "number" && Number.isFinite(p.downloaded) ? p.downloaded : 0;
        const progress = typeof p.total === "number" && Number.isFinite(p.total) && p.total > 0 ? d / p.total : null;
        this.offer.set({ ...o, progress, phase: progress !== null && progress >= 1 ? "installing" : "downloading" });
      }),
    );
  }

  stop(): void {
    for (const s of this.stops.splice(0)) s();
  }

  dismiss(): void {
    const o = this.offer.value;
    if (o) this.dismissed.add(o.version);
    this.offer.set(null);
  }

  async checkNow(): Promise<void> {
    try {
      const status = (await callService<{ enabled?: unknown }>(this.host, "update_status")) ?? {};
      if (status.enabled === false) {
        this.toast({ kind: "info", title: "Updates are not configured in this build" });
        return;
      }
      const o = asOffer(await callService(this.host, "update_check"));
      if (o) {
        this.dismissed.delete(o.version);
        this.offer.set(o);
      } else this.toast({ kind: "success", title: "Vantorel is up to date" });
    } catch (error) {
      this.toast({ kind: "error", title: "Could not check for updates", message: errorText(error) });
    }
  }

  async install(): Promise<void> {
    if (!(await this.confirmUnsaved())) return;
    const v = this.version();
    const blocked = v?.state === "blocked";
    const o = this.offer.value;
    const fallback = blocked && !!v?.downloadUrl;
    const set = (patch: Partial<UpdateOffer>) => this.offer.set({ ...(this.offer.value ?? o ?? { version: v?.latestVersion ?? "", installable: true, phase: "available", progress: null }), ...patch });
    set({ phase: "downloading", progress: null });
    try {
      await callService(this.host, "update_install", blocked ? { version: v?.latestVersion ?? null, fallback } : {});
    } catch (error) {
      this.log("error", `update_install: ${errorText(error)}`);
      let message = fallback && isErrorBody(error) && error.code === "not_found" ? "The update cannot be installed automatically." : errorText(error);
      if (fallback) {
        try {
          await callService(this.host, "version_open_download");
          message += " The download page was opened in your browser.";
        } catch (e) {
          this.log("warning", `download page: ${errorText(e)}`);
        }
      }
      set({ phase: "error", error: message });
    }
  }
}

// ---- version policy ----

const kMonths = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

export function blockedBody(s: VersionStatus, app: string): string {
  const own = s.message?.trim();
  if (own) return own;
  const current = s.currentVersion ?? "";
  if (s.reason === "blocked_version") return `${app} ${current} has a known problem and has been withdrawn.`;
  if (s.reason === "force_update" && s.latestVersion) return `${app} ${s.latestVersion} is a required update.`;
  if (s.reason === "below_min_supported" && s.minSupportedVersion) return `${app} ${current} is no longer supported. The oldest supported version is ${s.minSupportedVersion}.`;
  return `${app} ${current} is no longer supported.`;
}

export function versionLine(s: VersionStatus): string {
  return `You have ${s.currentVersion ?? ""}${s.latestVersion ? ` · Latest is ${s.latestVersion}` : ""}`;
}

/** The note of a status taken from the cache, or null for a fresh one. */
export function cacheNote(s: VersionStatus, now: Date): string | null {
  if (!s.fromCache) return null;
  let when = "";
  if (typeof s.checkedAt === "number" && Number.isFinite(s.checkedAt)) {
    const at = new Date(s.checkedAt * 1000);
    const day = (d: Date) => new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
    const two = (n: number) => String(n).padStart(2, "0");
    const days = Math.round((day(now) - day(at)) / 86400000);
    const text = days === 0 ? `today at ${two(at.getHours())}:${two(at.getMinutes())}` : days === 1 ? "yesterday" : `on ${at.getDate()} ${kMonths[at.getMonth()]} ${at.getFullYear()}`;
    when = `Last checked ${text}. `;
  }
  return `${when}This stays in effect until a check confirms otherwise.`;
}

export class VersionHook {
  readonly status = new Latest<VersionStatus | null>(null);
  private stops: Array<() => void> = [];

  constructor(private host: HostApi, private log: Log) {}

  start(): void {
    this.stops.push(
      subscribe<unknown>(this.host, "vantorel://version-status", (payload) => {
        const s = asVersion(payload);
        if (s) this.status.set(s, true);
      }),
    );
    void callService(this.host, "version_status").then(
      (payload) => {
        const s = asVersion(payload);
        if (s) this.status.answer(s);
      },
      (error: unknown) => this.log("warning", `version_status: ${errorText(error)}`),
    );
  }

  stop(): void {
    for (const s of this.stops.splice(0)) s();
  }

  async checkAgain(): Promise<void> {
    try {
      const s = asVersion(await callService(this.host, "version_check_now"));
      if (s) this.status.set(s);
    } catch (error) {
      this.log("warning", `version_check_now: ${errorText(error)}`);
    }
  }

  get blocked(): boolean {
    return this.status.value?.state === "blocked";
  }
}

// ---- help ----

export const kWebsite = "https://vantorel.com";

export function kernelDisplayName(kernel: string | undefined | null): string {
  return kernel === "vantorel-kernel" ? "Vantorel kernel" : (kernel ?? "");
}

/** The host's help items: web site, support mail and bug report. */
export function helpActions(host: HostApi, toast: (t: ToastIn) => void, log: Log, update?: UpdateHook): Record<string, () => void> {
  return {
    website: () => void host.openUrl(kWebsite).catch((error: unknown) => log("warning", `cannot open ${kWebsite}: ${errorText(error)}`)),
    contact_support: () =>
      void callService(host, "contact_support").catch((error: unknown) => toast({ kind: "error", title: "Could not open the mail app", message: errorText(error) })),
    report_bug: () =>
      void callService<{ mailAppOpened?: unknown; mailError?: unknown }>(host, "report_bug").then(
        (r) =>
          toast(
            r?.mailAppOpened === true
              ? { kind: "info", title: "Bug report ready", message: "Attach the report file from the folder that opened, then press Send in your mail app." }
              : {
                  kind: "error",
                  title: "Could not open the mail app",
                  message: typeof r?.mailError === "string" && r.mailError ? r.mailError : "The report was saved; open it from the folder and email it to support.",
                },
          ),
        (error: unknown) => toast({ kind: "error", title: "Could not prepare the bug report", message: errorText(error) }),
      ),
    ...(update ? { check_updates: () => void update.checkNow() } : {}),
  };
}
