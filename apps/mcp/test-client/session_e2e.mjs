// An AI client follows the session, mates two parts in an assembly, steers
// the view and styles a part in the real desktop program: the official MCP
// client starts vantorel-mcp over stdio, which reaches vantorel-desktop
// (started here with fresh HOME and XDG folders, under the caller's X
// server) through control.json and the control socket.
// Usage: node session_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

const [mcpProgram, desktopProgram] = process.argv.slice(2);
assert.ok(mcpProgram && desktopProgram, 'usage: node session_e2e.mjs <vantorel-mcp> <vantorel-desktop>');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const value = await probe();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`${what} within ${seconds} s`);
}

// One raw control connection, used only to wait until the page is ready
// (the MCP server itself is the road under test).
async function controlStatus(config) {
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

const root = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-mcp-e2e-'));
const env = { ...process.env, HOME: root, XDG_CONFIG_HOME: path.join(root, 'config'), XDG_RUNTIME_DIR: path.join(root, 'run') };
delete env.VANTOREL_CONTROL_FILE;
fs.mkdirSync(env.XDG_RUNTIME_DIR, { mode: 0o700 });
const desktopLog = path.join(root, 'desktop.log');
const logFd = fs.openSync(desktopLog, 'w');
const desktop = spawn(desktopProgram, [], { env, stdio: ['ignore', logFd, logFd] });
let mcpStderr = '';
let client;
const textOf = (result) => result.content.map((c) => c.text).join('');

try {
  const controlFile = path.join(env.XDG_CONFIG_HOME, 'com.vantorel.desktop', 'control.json');
  await waitFor('control.json appears', 60, () => fs.existsSync(controlFile));
  const config = await waitFor('control.json is complete', 10, () => {
    try { return JSON.parse(fs.readFileSync(controlFile, 'utf8')); } catch { return null; }
  });
  await waitFor('the page is ready', 90, async () => (await controlStatus(config))?.uiReady === true);

  const transport = new StdioClientTransport({ command: mcpProgram, args: [], env: { ...env, VANTOREL_MCP_LOG: 'debug' }, stderr: 'pipe' });
  transport.stderr.on('data', (chunk) => { mcpStderr += chunk.toString('utf8'); });
  client = new Client({ name: 'vantorel-e2e', version: '1.0.0' });
  await client.connect(transport);

  const call = async (name, args) => client.callTool({ name, arguments: args });
  const jsonBeforeNext = (text) => JSON.parse(text.slice(text.indexOf('\n{') + 1, text.lastIndexOf('\nNext: ')));

  const first = JSON.parse(textOf(await call('vantorel_status', {})));
  assert.equal(first.running, true);
  assert.equal(first.uiReady, true);
  assert.equal(first.mcpServerVersion, '0.5.2');
  assert.equal(first.openModelCount, 0);

  // Two boxes: a plate 100 x 60 x 10 and a block 20 x 20 x 20.
  const box = async (name, w, h, d) => {
    const created = textOf(await call('new_part', { name }));
    const model = /^Created part (\S+) /.exec(created)[1];
    const ops = [
      { op: 'add_feature', feature: { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', width: w, height: h }] } },
      { op: 'add_feature', feature: { id: 'e1', type: 'extrude', sketch: 's1', distance: d } },
    ];
    const applied = await call('apply_operations', { model_id: model, operations: ops });
    assert.equal(applied.isError, false, textOf(applied));
    const part = JSON.parse(textOf(await call('get_part', { model_id: model })));
    return { model, bbox: part.bodies[0].bbox };
  };
  const plate = await box('Plate', 100, 60, 10);
  const block = await box('Block', 20, 20, 20);
  const status = JSON.parse(textOf(await call('vantorel_status', {})));
  assert.equal(status.openModelCount, 2);
  assert.deepEqual(status.models.map((m) => m.modelId).sort(), [plate.model, block.model].sort());
  assert.equal(status.models[0].bodies, undefined);

  const created = await call('new_assembly', { name: ' Stack ' });
  const createdText = textOf(created);
  assert.equal(created.isError, false, createdText);
  const asm = /^Created assembly (\S+); it is open in the user's Vantorel window\./.exec(createdText)[1];

  const batch = [
    { op: 'add_component', component: { id: 'plate', source: { model: plate.model }, fixed: true } },
    { op: 'add_component', component: { id: 'block', source: { model: block.model }, transform: { position: [25, 20, 50] } } },
    { op: 'add_mate', mate: { id: 'seat', type: 'coincident', a: { component: 'block', face: { normal: '-Z' } }, b: { component: 'plate', face: { normal: '+Z' } } } },
    { op: 'add_mate', mate: { id: 'gap', type: 'distance', value: 30, a: { component: 'plate', face: { normal: '-X' } }, b: { component: 'block', face: { normal: '-X' } } } },
  ];
  const applied = await call('apply_assembly_operations', { model_id: asm, operations: batch });
  const appliedText = textOf(applied);
  assert.equal(applied.isError, false, appliedText);
  assert.match(appliedText, new RegExp(`^Applied 4 operation\\(s\\) on assembly ${asm}: now at revision (\\d+) \\(one undo step\\)\\.`));
  assert.ok(appliedText.endsWith('check_interference and assembly_bom verify it.'));
  const solved = jsonBeforeNext(appliedText);
  const placed = solved.components.find((c) => c.id === 'block');
  // The block's -X face 30 mm from the plate's, its bottom on the plate's
  // top; y is free and the solver moves minimally, so it stays.
  const expected = [plate.bbox.min[0] + 30 - block.bbox.min[0], 20, plate.bbox.max[2] - block.bbox.min[2]];
  placed.transform.position.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-6, JSON.stringify(placed.transform)));
  for (const mate of solved.mates) assert.equal(mate.status, 'ok', JSON.stringify(mate));

  const revisionOf = async () => JSON.parse(textOf(await call('get_assembly', { model_id: asm }))).revision;
  const revision = await revisionOf();
  const missing = [{ op: 'rebuild' }, { op: 'remove_component', id: 'nothere' }];
  const rolledBack = await call('apply_assembly_operations', { model_id: asm, operations: missing });
  assert.equal(rolledBack.isError, true);
  assert.ok(textOf(rolledBack).endsWith(`\nNothing was changed: the whole batch was rolled back (assembly ${asm}). Fix the operation named by opIndex / the mate or component named by featureId and resend the batch (get_assembly shows the current state).`), textOf(rolledBack));
  assert.equal(await revisionOf(), revision);
  const dry = await call('apply_assembly_operations', { model_id: asm, operations: [{ op: 'rebuild' }], dry_run: true });
  assert.equal(dry.isError, false, textOf(dry));
  assert.ok(textOf(dry).startsWith('Dry run OK: 1 operation(s) validated and the assembly solves. NOTHING was committed;'));
  assert.equal(await revisionOf(), revision);

  // The view: top with a section at z = 5.
  const view = await call('set_view', { view: 'top', section: { axis: 'z', offset: 5 } });
  const viewText = textOf(view);
  assert.equal(view.isError, false, viewText);
  const section = JSON.parse(/section view on \((.*)\)\.$/s.exec(viewText)[1]);
  assert.deepEqual(section.normal, [0, 0, 1]);
  assert.equal(section.offset, 5);
  assert.equal(textOf(await call('set_view', { section: { axis: 'off' } })), "In the user's Vantorel window: section view off.");
  assert.equal(textOf(await call('fit_view', { model_id: asm })), `Zoomed the user's view to fit model ${asm}.`);
  const selection = JSON.parse(textOf(await call('get_selection', {})));
  assert.equal(selection.count, 0);

  // Zebra stripes change the next rendered image.
  const image = async () => {
    const r = await call('render_views', { views: ['iso'], width: 160, height: 120 });
    return r.isError ? null : r.content[1].data;
  };
  const before = await image();
  assert.equal(textOf(await call('set_display_mode', { mode: 'zebra', stripes: 12 })), 'Display mode set to zebra. Call render_views to see it; set shaded-edges again when done.');
  const after = await image();
  if (before !== null) assert.notEqual(after, before);
  assert.equal(textOf(await call('set_display_mode', { mode: 'shaded-edges' })), 'Display mode set to shaded-edges.');

  // A look on the block's body, then removed again.
  const styled = await call('set_appearance', { model_id: block.model, body_id: 'b0', color: '#2a5db0', finish: 'satin' });
  assert.equal(styled.isError, false, textOf(styled));
  assert.ok(textOf(styled).startsWith(`Set the appearance of body b0 on part ${block.model}: now at revision `), textOf(styled));
  const looked = JSON.parse(textOf(await call('get_part', { model_id: block.model })));
  assert.deepEqual(looked.bodies[0].appearance, { color: '#2a5db0', finish: 'satin' });
  const reset = await call('set_appearance', { model_id: block.model, body_id: 'b0', reset: true });
  assert.equal(reset.isError, false, textOf(reset));
  assert.equal(JSON.parse(textOf(await call('get_part', { model_id: block.model }))).bodies[0].appearance, undefined);

  const info = JSON.parse(textOf(await call('get_model_info', { model_id: plate.model })));
  assert.equal(info.bodyCount, 1);
  assert.deepEqual(info.bbox?.size ?? info.bodies[0].bbox.size, [100, 60, 10]);
  const operations = await call('operation_status', {});
  assert.equal(operations.isError, false, textOf(operations));
  JSON.parse(textOf(operations));

  await client.close();
  client = undefined;
  // With the desktop gone, the status says it is not running.
  desktop.kill('SIGTERM');
  await waitFor('the desktop program ends on SIGTERM', 30, () => desktop.exitCode !== null || desktop.signalCode !== null);
  const again = new StdioClientTransport({ command: mcpProgram, args: [], env, stderr: 'pipe' });
  client = new Client({ name: 'vantorel-e2e', version: '1.0.0' });
  await client.connect(again);
  const gone = await call('vantorel_status', {});
  assert.equal(gone.isError, true);
  assert.equal(textOf(gone), 'Vantorel is not running. Ask the user to open the Vantorel app, then try again.');
  await client.close();
  client = undefined;
  assert.ok(!mcpStderr.includes(config.token), 'the control token never reaches the log');
  console.log('vantorel-mcp followed the session, mated an assembly and steered the view in the real desktop program');
} catch (e) {
  console.error('--- vantorel-mcp log ---\n' + mcpStderr);
  console.error('--- desktop log ---\n' + fs.readFileSync(desktopLog, 'utf8'));
  throw e;
} finally {
  if (client) await client.close().catch(() => {});
  if (desktop.exitCode === null && desktop.signalCode === null) desktop.kill('SIGTERM');
  await waitFor('the desktop program ends on SIGTERM', 30, () => desktop.exitCode !== null || desktop.signalCode !== null)
    .catch((e) => { desktop.kill('SIGKILL'); throw e; });
  fs.closeSync(logFd);
  fs.rmSync(root, { recursive: true, force: true });
}
