// The AI assistants dialog's logic: the connection line, each AI client's
// state, row text, buttons, confirmation and outcome, the client list loaded
// with sequence numbers (only the newest answer counts), and the hand setup
// for other MCP clients. The answers are outside input and are checked.
import { errorText } from "../bridge/errors";
import type { ControlStatus } from "../flows/desktop_host";

export interface AiClient {
  id: string;
  name: string;
  method: "config" | "cli";
  installed: boolean;
  configPath: string | null;
  cliPath: string | null;
  registered: boolean;
  upToDate: boolean;
  preview: string | null;
  restartHint: string | null;
}

export interface AiClientsStatus {
  mcpCommand: string | null;
  /** How to make the missing server, where the shell can say (a development build). */
  mcpHint?: string | null;
  clients: AiClient[];
}

export const kServerName = "vantorel";

const str = (v: unknown) => (typeof v === "string" && v !== "" ? v : null);

/** The status answer, keeping only well-formed clients. */
export function readClientsStatus(value: unknown): AiClientsStatus {
  const o = (value && typeof value === "object" ? value : {}) as Record<string, unknown>;
  const clients: AiClient[] = [];
  for (const raw of Array.isArray(o.clients) ? o.clients : []) {
    if (!raw || typeof raw !== "object") continue;
    const c = raw as Record<string, unknown>;
    if (typeof c.id !== "string" || c.id === "" || typeof c.name !== "string") continue;
    clients.push({
      id: c.id,
      name: c.name,
      method: c.method === "cli" ? "cli" : "config",
      installed: c.installed === true,
      configPath: str(c.configPath),
      cliPath: str(c.cliPath),
      registered: c.registered === true,
      upToDate: c.upToDate === true,
      preview: str(c.preview),
      restartHint: str(c.restartHint),
    });
  }
  return { mcpCommand: str(o.mcpCommand), mcpHint: str(o.mcpHint), clients };
}

export type ClientState = "connected" | "outdated" | "disconnected" | "missing";

export function clientState(c: AiClient): ClientState {
  if (c.registered) return c.upToDate ? "connected" : "outdated";
  return c.installed ? "disconnected" : "missing";
}

export const clientPath = (c: AiClient) => (c.method === "config" ? c.configPath : c.cliPath);

export const kStateChips: Record<ClientState, string> = { connected: "Connected", outdated: "Needs update", missing: "Not installed", disconnected: "Not connected" };

export function namesText(names: string[] | undefined, count: number): string {
  const distinct = [...new Set((names ?? []).map((n) => n.trim()).filter(Boolean))];
  if (distinct.length === 0) return `${count} session${count === 1 ? "" : "s"}`;
  if (distinct.length === 1) return distinct[0]!;
  return `${distinct.slice(0, -1).join(", ")} and ${distinct.at(-1)}`;
}

/** The connection line; `serverFound` false once it is known that no client could start the MCP server. */
export function statusLine(c: ControlStatus, serverFound = true): { text: string; tone: "green" | "accent" | "grey" } {
  if (c.connectedClients > 0) return { text: `Connected: ${namesText(c.names, c.connectedClients)}. Ask your assistant to work with Vantorel.`, tone: "green" };
  if (c.available && !serverFound) return { text: "Not ready. The Vantorel MCP server (vantorel-mcp) is missing, so no AI client can start it.", tone: "grey" };
  if (c.available) return { text: "Ready. Start a chat in a connected AI client — it connects when it first uses a Vantorel tool.", tone: "accent" };
  return { text: "AI control is not available in this window.", tone: "grey" };
}

/** The warning of a missing MCP server: the way to build it where the shell gives one, else to reinstall. */
export function missingServerText(hint: string | null | undefined): string {
  return hint
    ? `The Vantorel MCP server (vantorel-mcp) is missing from this build, so clients cannot be connected. ${hint}`
    : "The Vantorel MCP server (vantorel-mcp) is missing from this installation, so clients cannot be connected. Reinstall Vantorel.";
}

/** The server's command: the newest client list's once one arrived (a server built meanwhile counts), else the start-up one. */
export function serverCommand(status: AiClientsStatus | null, control: ControlStatus): string | null {
  return status ? status.mcpCommand : (control.mcpCommand ?? null);
}

export function rowLine(c: AiClient): string {
  const state = clientState(c);
  const path = clientPath(c);
  if (state === "missing") return "Not found on this computer.";
  if (state === "outdated") return `Set up for a different copy of Vantorel. Reconnect to use this one.${path ? ` (${path})` : ""}`;
  if (path) return path;
  return c.method === "cli" ? "Command-line tool not found." : "";
}

export interface RowButtons {
  connect: { label: "Connect" | "Reconnect"; enabled: boolean; primary: boolean } | null;
  disconnect: { enabled: boolean } | null;
}

export function rowButtons(c: AiClient, mcpCommand: string | null, anyBusy: boolean): RowButtons {
  const state = clientState(c);
  if (state === "missing") return { connect: null, disconnect: null };
  const path = clientPath(c);
  const registered = state === "connected" || state === "outdated";
  return {
    connect: { label: registered ? "Reconnect" : "Connect", enabled: !anyBusy && mcpCommand !== null && c.installed && path !== null, primary: state !== "connected" },
    disconnect: registered ? { enabled: !anyBusy && path !== null } : null,
  };
}

export type Action = "connect" | "disconnect";

/** The confirmation's text in parts: plain text and the path shown in a monospace font. */
export function confirmation(c: AiClient, action: Action): { parts: Array<{ text: string; mono?: boolean }>; preview: string | null; button: string } {
  const path = clientPath(c) ?? "";
  const verb = action === "disconnect" ? "Disconnect" : c.registered ? "Reconnect" : "Connect";
  const button = `${verb} ${c.name}`;
  if (c.method === "config") {
    if (action === "connect") {
      return {
        parts: [{ text: `Vantorel will ${c.registered ? "update" : "add"} this entry in ` }, { text: path, mono: true }, { text: ". Other servers in the file are kept, and a backup copy is saved next to it first." }],
        preview: c.preview,
        button,
      };
    }
    return { parts: [{ text: `Vantorel will remove the ${kServerName} entry from ` }, { text: path, mono: true }, { text: ". Other servers are kept, and a backup copy is saved first." }], preview: null, button };
  }
  if (action === "connect") return { parts: [{ text: `Vantorel will run this command${c.registered ? " (replacing the existing entry)" : ""}:` }], preview: c.preview, button };
  return { parts: [{ text: "Vantorel will use " }, { text: path, mono: true }, { text: ` to remove the ${kServerName} server entry.` }], preview: null, button };
}

export interface Outcome {
  ok: boolean;
  text: string;
  detail?: string;
}

/** The line under a row after an action, from the answer or the thrown error. */
export function outcome(c: AiClient, action: Action, answer: unknown, thrown?: unknown): Outcome {
  if (thrown !== undefined) return { ok: false, text: errorText({ code: "internal", message: thrownText(thrown) }) };
  const a = (answer && typeof answer === "object" ? answer : {}) as Record<string, unknown>;
  const message = str(a.message);
  if (a.ok !== true) return { ok: false, text: message ?? `Could not ${action} ${c.name}.` };
  const hint = str(a.restartHint) ?? (action === "connect" ? `Restart ${c.name} (or start a new session) to use Vantorel.` : `Restart ${c.name} to apply the change.`);
  return { ok: true, text: `${action === "connect" ? "Connected" : "Disconnected"}. ${hint}`, ...(message ? { detail: message } : {}) };
}

function thrownText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e && typeof e === "object" && typeof (e as { message?: unknown }).message === "string") return (e as { message: string }).message;
  return String(e);
}

/** Loads the list; an answer older than the newest request is dropped. */
export class ClientsLoader {
  private seq = 0;
  status: AiClientsStatus | null = null;
  error: string | null = null;
  loading = false;

  constructor(private fetch: () => Promise<unknown>, private changed: () => void) {}

  async load(): Promise<void> {
    const mine = ++this.seq;
    this.loading = true;
    this.changed();
    try {
      const value = await this.fetch();
      if (mine !== this.seq) return;
      this.status = readClientsStatus(value);
      this.error = null;
    } catch (e) {
      if (mine !== this.seq) return;
      if (this.status === null) this.error = errorText(e);
    }
    this.loading = false;
    this.changed();
  }
}

export function mcpJson(command: string, core = false): string {
  return JSON.stringify({ mcpServers: { [kServerName]: core ? { command, args: ["--profile", "core"] } : { command } } }, null, 2);
}

export const kExamplePrompts = [
  "Open ~/Downloads/bracket.step in Vantorel and show me all four standard views.",
  "Model a 60 × 40 × 8 mm mounting plate with four M5 holes in Vantorel.",
  "What are the overall dimensions and volume of the open part?",
  "I selected a face in Vantorel. What is its area?",
];
