// Starts the real vantorel-desktop with fresh HOME and XDG folders under the
// caller's X server, waits until its page is ready, and hands a body the
// official MCP client connected to vantorel-mcp over stdio. Whatever the body
// does, both programs end before this returns, and the folders are removed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function waitFor(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`${what} within ${seconds} s`);
}

export const textOf = (result) => result.content.map((c) => c.text ?? '').join('');

// One raw control connection, used only to wait until the page is ready
// (the MCP server itself is the road under test).
function controlStatus(config) {
  return new Promise((resolve) => {
    const socket = net.createConnection(config.endpoint);
    let buffer = '';
    let sent = false;
    const done = (value) => { socket.destroy(); resolve(value); };
    socket.setTimeout(10000, () => done(null));
    socket.on('error', () => done(null));
    socket.on('connect', () => {
      socket.write(JSON.stringify({ hello: { client: 'vantorel-mcp', token: config.token, aiClient: { name: 'e2e-probe' } } }) + '\n');
    });
    socket.on('data', (chunk) => {
      buffer += chunk.toString('utf8');
      let at;
      while ((at = buffer.indexOf('\n')) >= 0) {
        const line = JSON.parse(buffer.slice(0, at));
        buffer = buffer.slice(at + 1);
        if (line.hello && !sent) {
          sent = true;
          socket.write(JSON.stringify({ id: 1, method: 'status' }) + '\n');
        } else if (line.id === 1) {
          done(line.result || null);
        }
      }
    });
  });
}

// Every tool call gets this long before the run counts as hung.
const kCallTimeoutMs = 120000;

// body(session) with session = { client, call(name, args), root, env,
// config, stopDesktop(), connect(extraEnv, args, name) }; connect() starts a
// further vantorel-mcp and returns its client, closed at the end like the
// first.
export async function withRealDesktop(mcpProgram, desktopProgram, body) {
  assert.ok(mcpProgram && desktopProgram, 'usage: node <script> <vantorel-mcp> <vantorel-desktop>');
  const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-mcp-e2e-'));
  const env = { ...process.env, HOME: root, XDG_CONFIG_HOME: path.join(root, 'config'), XDG_RUNTIME_DIR: path.join(root, 'run') };
  delete env.VANTOREL_CONTROL_FILE;
  fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
  const desktopLog = path.join(root, 'desktop.log');
  const logFd = fs.openSync(desktopLog, 'w');
  const desktop = spawn(desktopProgram, [], { env, stdio: ['ignore', logFd, logFd] });
  const ended = () => desktop.exitCode !== null || desktop.signalCode !== null;
  const stopDesktop = async () => {
    if (!ended()) desktop.kill('SIGTERM');
    await waitFor('the desktop program ends on SIGTERM', 30, ended).catch((e) => { desktop.kill('SIGKILL'); throw e; });
  };
  let mcpStderr = '';
  const clients = [];
  const connect = async (extraEnv = {}, args = [], name = 'vantorel-e2e') => {
    const transport = new StdioClientTransport({ command: mcpProgram, args, env: { ...env, ...extraEnv }, stderr: 'pipe' });
    transport.stderr.on('data', (chunk) => { mcpStderr += chunk.toString('utf8'); });
    const client = new Client({ name, version: '1.0.0' });
    await client.connect(transport);
    clients.push(client);
    return client;
  };
  let config;
  try {
    const controlFile = path.join(env.XDG_CONFIG_HOME, 'com.vantorel.desktop', 'control.json');
    await waitFor('control.json appears', 60, () => fs.existsSync(controlFile));
    config = await waitFor('control.json is complete', 10, () => {
      try { return JSON.parse(fs.readFileSync(controlFile, 'utf8')); } catch { return null; }
    });
    await waitFor('the page is ready', 90, async () => (await controlStatus(config))?.uiReady === true);
    const client = await connect({ VANTOREL_MCP_LOG: 'debug' });
    const call = (name, args) => client.callTool({ name, arguments: args }, undefined, { timeout: kCallTimeoutMs });
    await body({ client, call, root, env, config, stopDesktop, connect });
    assert.ok(!mcpStderr.includes(config.token), 'the control token never reaches the log');
  } catch (e) {
    console.error('--- vantorel-mcp log ---\n' + mcpStderr);
    console.error('--- desktop log ---\n' + fs.readFileSync(desktopLog, 'utf8'));
    throw e;
  } finally {
    for (const client of clients) await client.close().catch(() => {});
    await stopDesktop();
    fs.closeSync(logFd);
    fs.rmSync(root, { recursive: true, force: true });
  }
}
