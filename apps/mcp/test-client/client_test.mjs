// Drives a vantorel-mcp program through the official MCP client over stdio
// against the stand-in control server. Usage: node client_test.mjs <program>
import assert from 'node:assert/strict';
import Ajv from 'ajv';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { startStandIn } from './stand_in.mjs';

const program = process.argv[2];
assert.ok(program, 'usage: node client_test.mjs <vantorel-mcp program>');

async function connect(standIn, args = []) {
  const transport = new StdioClientTransport({
    command: program,
    args,
    env: { ...process.env, VANTOREL_CONTROL_FILE: standIn.controlFile, VANTOREL_MCP_LOG: 'trace' },
    stderr: 'pipe',
  });
  let stderr = '';
  transport.stderr.on('data', (chunk) => { stderr += chunk.toString('utf8'); });
  const client = new Client({ name: 'claude-code-test-client', version: '9.9.9' });
  await client.connect(transport);
  return { client, transport, stderr: () => stderr };
}

const textOf = (result) => result.content.map((c) => c.text).join('');
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const standIn = await startStandIn();
const sessions = [];
try {
  // Full profile: identity, instructions, ping, a call through the stand-in.
  const full = await connect(standIn);
  sessions.push(full);
  const info = full.client.getServerVersion();
  assert.equal(info.name, 'vantorel-mcp');
  assert.equal(info.version, '0.5.2');
  assert.match(full.client.getInstructions(), /Call vantorel_status first to confirm the app is running/);
  assert.deepEqual(await full.client.ping(), {});

  const { tools } = await full.client.listTools();
  const route = tools.find((t) => t.name === 'stand_in_call');
  assert.ok(route, 'the test route is listed');
  const validate = new Ajv({ strict: false }).compile(route.inputSchema);
  const args = { method: 'echo', params: { x: 1 } };
  assert.ok(validate(args), 'the arguments fit the published schema');
  const echoed = await full.client.callTool({ name: 'stand_in_call', arguments: args });
  assert.equal(echoed.isError, false);
  assert.deepEqual(JSON.parse(textOf(echoed)), { echo: { x: 1 } });

  const hello = JSON.parse(standIn.lines[0]).hello;
  assert.deepEqual(hello.aiClient, { name: 'Claude Code', version: '9.9.9' });
  assert.equal(hello.token, standIn.token);

  // A call cancelled by an AbortSignal: its late reply is dropped and the
  // next call is fine.
  const abort = new AbortController();
  const cancelled = full.client.callTool({ name: 'stand_in_call', arguments: { method: 'slow', params: { ms: 800 } } },
    undefined, { signal: abort.signal });
  await sleep(200);
  abort.abort('changed my mind');
  await assert.rejects(cancelled);
  await sleep(1000);  // the late reply arrives and is dropped
  const after = await full.client.callTool({ name: 'stand_in_call', arguments: { method: 'echo', params: [2] } });
  assert.deepEqual(JSON.parse(textOf(after)), { echo: [2] });

  // A remote error becomes an error result with advice.
  const failed = await full.client.callTool({ name: 'stand_in_call', arguments: { method: 'nope' } });
  assert.equal(failed.isError, true);
  assert.equal(textOf(failed), 'Vantorel error [unknown_method]: no method nope\n' +
    'Hint: This Vantorel version does not support that operation. Ask the user to update Vantorel.');

  // An answer past what the client takes in one message (12 MiB of text)
  // is told about instead, and the session goes on.
  const huge = await full.client.callTool({ name: 'stand_in_call',
    arguments: { method: 'echo', params: 'x'.repeat(12 * 1024 * 1024) } });
  assert.equal(huge.isError, true);
  assert.match(textOf(huge), /^The answer of stand_in_call was not sent: it is \d+ bytes as a message, more than MCP clients take in one \(8388608 here\)/);
  const later = await full.client.callTool({ name: 'stand_in_call', arguments: { method: 'echo', params: [3] } });
  assert.deepEqual(JSON.parse(textOf(later)), { echo: [3] });

  await full.client.close();
  assert.ok(!full.stderr().includes(standIn.token), 'the token never reaches the log');
  assert.match(full.stderr(), /reply for unknown or abandoned request id=\d+/);

  // Core profile: the compact instructions with the worked example filled in.
  const core = await connect(standIn, ['--profile', 'core']);
  sessions.push(core);
  const compact = core.client.getInstructions();
  assert.match(compact, /^Vantorel tools \(compact set\)\./);
  assert.ok(compact.includes('"hole_d":6'));
  assert.ok(!/\{[A-Z_]+\}/.test(compact), 'no placeholder is left');
  await core.client.close();
  console.log('vantorel-mcp passed the MCP client test');
} catch (e) {
  for (const s of sessions) console.error('--- server log ---\n' + s.stderr());
  throw e;
} finally {
  await standIn.close();
}
