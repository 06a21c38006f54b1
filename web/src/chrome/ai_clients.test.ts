import { describe, expect, it } from "vitest";
import { ClientsLoader, clientState, confirmation, mcpJson, missingServerText, namesText, outcome, readClientsStatus, rowButtons, rowLine, serverCommand, statusLine, type AiClient } from "./ai_clients";

const client = (patch: Partial<AiClient> = {}): AiClient => ({
  id: "c", name: "Cursor", method: "config", installed: true, configPath: "/home/u/.cursor/mcp.json", cliPath: null,
  registered: false, upToDate: false, preview: '{"vantorel":{}}', restartHint: null, ...patch,
});

describe("AI clients", () => {
  it.each([
    [{ connectedClients: 2, available: true, names: ["Cursor", "Claude Code"] }, "Connected: Cursor and Claude Code. Ask your assistant to work with Vantorel."],
    [{ connectedClients: 3, available: true, names: ["A", "B", "A", "C", " "] }, "Connected: A, B and C. Ask your assistant to work with Vantorel."],
    [{ connectedClients: 2, available: true, names: [] }, "Connected: 2 sessions. Ask your assistant to work with Vantorel."],
    [{ connectedClients: 1, available: true }, "Connected: 1 session. Ask your assistant to work with Vantorel."],
    [{ connectedClients: 0, available: true }, "Ready. Start a chat in a connected AI client — it connects when it first uses a Vantorel tool."],
    [{ connectedClients: 0, available: false }, "AI control is not available in this window."],
  ])("status %j", (status, text) => {
    expect(statusLine(status).text).toBe(text);
  });

  it("never says Ready while the MCP server is missing, and says how to build it where the shell knows", () => {
    expect(statusLine({ connectedClients: 0, available: true }, false).text).toBe("Not ready. The Vantorel MCP server (vantorel-mcp) is missing, so no AI client can start it.");
    expect(statusLine({ connectedClients: 1, available: true, names: ["Cursor"] }, false).text).toBe("Connected: Cursor. Ask your assistant to work with Vantorel.");
    expect(statusLine({ connectedClients: 0, available: false }, false).text).toBe("AI control is not available in this window.");
    const built = readClientsStatus({ mcpCommand: "/b/vantorel-mcp", clients: [] });
    const missing = readClientsStatus({ mcpCommand: null, mcpHint: "Build it.", clients: [] });
    expect([serverCommand(null, { connectedClients: 0, available: true, mcpCommand: "/a" }), serverCommand(built, { connectedClients: 0, available: true }), serverCommand(missing, { connectedClients: 0, available: true, mcpCommand: "/a" })]).toEqual(["/a", "/b/vantorel-mcp", null]);
    expect(missingServerText(missing.mcpHint)).toBe("The Vantorel MCP server (vantorel-mcp) is missing from this build, so clients cannot be connected. Build it.");
    expect(missingServerText(readClientsStatus({ mcpCommand: null, clients: [] }).mcpHint)).toMatch(/from this installation, .* Reinstall Vantorel\.$/);
  });

  it.each([
    [client({ registered: true, upToDate: true }), "connected", "/home/u/.cursor/mcp.json", { label: "Reconnect", enabled: true, primary: false }, { enabled: true }],
    [client({ registered: true }), "outdated", "Set up for a different copy of Vantorel. Reconnect to use this one. (/home/u/.cursor/mcp.json)", { label: "Reconnect", enabled: true, primary: true }, { enabled: true }],
    [client(), "disconnected", "/home/u/.cursor/mcp.json", { label: "Connect", enabled: true, primary: true }, null],
    [client({ method: "cli", configPath: null }), "disconnected", "Command-line tool not found.", { label: "Connect", enabled: false, primary: true }, null],
    [client({ installed: false }), "missing", "Not found on this computer.", null, null],
  ])("%# is %s", (c, state, line, connect, disconnect) => {
    expect([clientState(c), rowLine(c), rowButtons(c, "/opt/vantorel-mcp", false)]).toEqual([state, line, { connect, disconnect }]);
  });

  it("disables every connect without the server program and every button while an action runs", () => {
    expect(rowButtons(client(), null, false).connect?.enabled).toBe(false);
    expect(rowButtons(client({ registered: true, upToDate: true }), "/x", true)).toEqual({ connect: { label: "Reconnect", enabled: false, primary: false }, disconnect: { enabled: false } });
  });

  it("words the confirmation by method and action", () => {
    const text = (c: AiClient, a: "connect" | "disconnect") => confirmation(c, a).parts.map((p) => p.text).join("");
    expect(text(client({ registered: true }), "connect")).toBe("Vantorel will update this entry in /home/u/.cursor/mcp.json. Other servers in the file are kept, and a backup copy is saved next to it first.");
    expect(text(client(), "disconnect")).toBe("Vantorel will remove the vantorel entry from /home/u/.cursor/mcp.json. Other servers are kept, and a backup copy is saved first.");
    const cli = client({ method: "cli", cliPath: "/usr/bin/claude", registered: true, preview: "claude mcp add vantorel /opt/mcp" });
    expect([text(cli, "connect"), confirmation(cli, "connect").preview, confirmation(cli, "connect").button]).toEqual(["Vantorel will run this command (replacing the existing entry):", "claude mcp add vantorel /opt/mcp", "Reconnect Cursor"]);
    expect(text(cli, "disconnect")).toBe("Vantorel will use /usr/bin/claude to remove the vantorel server entry.");
  });

  it.each([
    ["connect", { ok: true, message: "entry written" }, undefined, { ok: true, text: "Connected. Restart Cursor (or start a new session) to use Vantorel.", detail: "entry written" }],
    ["disconnect", { ok: true, restartHint: "Reload the window." }, undefined, { ok: true, text: "Disconnected. Reload the window." }],
    ["disconnect", { ok: true }, undefined, { ok: true, text: "Disconnected. Restart Cursor to apply the change." }],
    ["connect", { ok: false }, undefined, { ok: false, text: "Could not connect Cursor." }],
    ["connect", { ok: false, message: "file is read-only" }, undefined, { ok: false, text: "file is read-only" }],
    ["connect", undefined, "boom", { ok: false, text: "boom" }],
  ] as const)("%s answered %j", (action, answer, thrown, expected) => {
    expect(outcome(client(), action, answer, thrown)).toEqual(expected);
  });

  it("takes only the newest answer and keeps a list after a later failure", async () => {
    const answers: Array<(v: unknown) => void> = [];
    const rejects: Array<(e: unknown) => void> = [];
    const loader = new ClientsLoader(() => new Promise((res, rej) => (answers.push(res), rejects.push(rej))), () => undefined);
    const first = loader.load();
    const second = loader.load();
    answers[1]!({ mcpCommand: "/b", clients: [] });
    answers[0]!({ mcpCommand: "/a", clients: [] });
    await Promise.all([first, second]);
    expect([loader.status?.mcpCommand, loader.loading]).toEqual(["/b", false]);
    const third = loader.load();
    rejects[2]!({ code: "io", message: "gone" });
    await third;
    expect([loader.status?.mcpCommand, loader.error]).toEqual(["/b", null]);
  });

  it("writes the hand setup with two-space indentation", () => {
    expect(mcpJson("/opt/vantorel-mcp")).toBe('{\n  "mcpServers": {\n    "vantorel": {\n      "command": "/opt/vantorel-mcp"\n    }\n  }\n}');
    expect(JSON.parse(mcpJson("/x", true)).mcpServers.vantorel.args).toEqual(["--profile", "core"]);
    expect(namesText(undefined, 1)).toBe("1 session");
  });
});
