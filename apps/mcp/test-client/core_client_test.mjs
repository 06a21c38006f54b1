// The compact tool set and the modeling tools as an AI client sees them: the
// official MCP client drives the real vantorel-mcp over stdio against the
// stand-in control server, which answers scripted replies and records every
// request. Usage: node core_client_test.mjs <vantorel-mcp>
import assert from 'node:assert/strict';
import Ajv2020 from 'ajv/dist/2020.js';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { startStandIn } from './stand_in.mjs';

const program = process.argv[2];
assert.ok(program, 'usage: node core_client_test.mjs <vantorel-mcp program>');

// m0 has no body yet; m1 has one.
const documents = {
  m0: { document: { parameters: [] }, report: { revision: 1, bodies: [] } },
  m1: { document: { parameters: [{ name: 'w', value: 80 }, { name: 'd', value: 'w/2' }] },
        report: { revision: 2, bodies: [{ bodyId: 'b0' }] } },
};
const replies = {
  get_document: (p) => (documents[p.modelId] ? { result: documents[p.modelId] }
    : { error: { code: 'not_found', message: `model ${p.modelId} not found` } }),
  apply_operations: { result: { document: {}, report: { revision: 3, errors: 0 }, applied: 1 } },
  export_model: { result: { path: '/tmp/out/plate.step', bytes: 1280, warnings: ['face 4 approximated'] } },
  mass_properties: { result: { volume: 987.654321, mass: 2.6666666667, density: 2.7, bbox: { min: [0, 0, 0], max: [20, 10, 5] } } },
  solve_sketch: { result: { status: 'under_constrained', dof: 2, underConstrained: ['l1', 'p2'], regions: 1 } },
};

const standIn = await startStandIn({ replies });
const requests = () => standIn.lines.map((l) => JSON.parse(l)).filter((m) => m.method);
let seen = 0;
// The requests since the last look, as "method params".
const newRequests = () => {
  const all = requests();
  const fresh = all.slice(seen).map((m) => `${m.method} ${JSON.stringify(m.params)}`);
  seen = all.length;
  return fresh;
};

async function connect(args) {
  let stderr = '';
  const transport = new StdioClientTransport({
    command: program, args,
    env: { ...process.env, VANTOREL_CONTROL_FILE: standIn.controlFile, VANTOREL_MCP_LOG: 'warn' }, stderr: 'pipe',
  });
  transport.stderr.on('data', (chunk) => { stderr += chunk.toString('utf8'); });
  const client = new Client({ name: 'vantorel-core-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, log: () => stderr };
}
const text = (r) => r.content.filter((c) => c.type === 'text').map((c) => c.text).join('\n');

const core = await connect(['--profile', 'core']);
try {
  const { tools } = await core.client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ['add_feature', 'apply_operations', 'close_model', 'export_model', 'get_part',
    'list_models', 'mass_properties', 'modeling_reference', 'new_part', 'render_views', 'save_part', 'set_material',
    'set_parameters', 'undo', 'vantorel_status']);
  const ajv = new Ajv2020({ strict: true, allowUnionTypes: true });
  for (const t of tools) {
    assert.equal(t.annotations, undefined, t.name);
    assert.equal(t.inputSchema.$schema, undefined, t.name);
    ajv.compile(t.inputSchema);
  }

  let r = await core.client.callTool({ name: 'add_feature', arguments: { model_id: 'm1', id: 'b', type: 'box', size: [10, 10, 10] } });
  assert.equal(r.isError, false, text(r));
  assert.deepEqual(newRequests().filter((l) => l.startsWith('apply_operations')),
    ['apply_operations {"modelId":"m1","ops":[{"feature":{"id":"b","size":[10,10,10],"type":"box"},"op":"add_feature"}],"strict":true}']);

  r = await core.client.callTool({ name: 'add_feature', arguments: { model_id: 'm0', id: 'e1', type: 'extrude', sketch: 's1', distance: 5, operation: 'add' } });
  const sent = newRequests();
  assert.equal(sent[0], 'get_document {"modelId":"m0"}');
  assert.equal(sent.at(-1), 'apply_operations {"modelId":"m0","ops":[{"feature":{"distance":5,"id":"e1","sketch":"s1","type":"extrude"},"op":"add_feature"}],"strict":true}');

  r = await core.client.callTool({ name: 'save_part', arguments: { model_id: 'm0', path: '/tmp/out/p.vtpt' } });
  assert.equal(r.isError, true);
  assert.match(text(r), /^Refusing to save_part: part m0 has no body yet/);
  assert.deepEqual(newRequests(), ['get_document {"modelId":"m0"}']);

  r = await core.client.callTool({ name: 'get_part', arguments: {} });
  assert.equal(r.isError, true);
  assert.equal(text(r), 'failed to deserialize parameters: missing field `model_id`\n\nCorrect input: {"model_id":"m1"}');

  r = await core.client.callTool({ name: 'get_part', arguments: { model_id: 'm1' } });
  const part = JSON.parse(text(r));
  assert.equal(part.document, undefined);
  assert.deepEqual(part.parameters, ['w = 80', 'd = w/2']);

  await assert.rejects(core.client.callTool({ name: 'rebuild_part', arguments: { model_id: 'm1' } }), (e) => e.code === -32602);
  await core.client.close();
} catch (e) {
  console.error('--- server log ---\n' + core.log());
  throw e;
}

const full = await connect([]);
try {
  const { tools } = await full.client.listTools();
  assert.ok(!tools.some((t) => t.name === 'add_feature'));
  newRequests();
  let r = await full.client.callTool({ name: 'export_model', arguments: { model_id: 'm1', path: '/tmp/out/plate', format: 'step' } });
  assert.equal(text(r), 'Exported model m1 as STEP to /tmp/out/plate.step (1.2 KB).\nWARNING: the file is incomplete or approximate (1 issue):\n- face 4 approximated');
  assert.deepEqual(newRequests(), ['export_model {"format":"step","modelId":"m1","path":"/tmp/out/plate.step"}']);
  r = await full.client.callTool({ name: 'export_model', arguments: { model_id: 'm1', path: '/tmp/out/plate.igs' } });
  assert.equal(r.isError, true);
  assert.deepEqual(newRequests(), []);

  r = await full.client.callTool({ name: 'mass_properties', arguments: { model_id: 'm1', body_id: ' b0 ', density_g_cm3: 2.7 } });
  const mass = JSON.parse(text(r));
  assert.deepEqual([mass.bodyId, mass.volumeCm3, mass.mass_g, mass.mass_kg, mass.massSource],
    ['b0', 0.9877, 2.6667, 0.0027, 'density_g_cm3 argument']);
  assert.deepEqual(mass.bbox.size, [20, 10, 5]);
  // The document is read after the figures, to tell how near curved sweeps are.
  assert.deepEqual(newRequests(), ['mass_properties {"bodyId":"b0","modelId":"m1"}', 'get_document {"modelId":"m1"}']);
  r = await full.client.callTool({ name: 'mass_properties', arguments: { model_id: 'm1', density_g_cm3: 25.0001 } });
  assert.equal(text(r), 'Invalid arguments [bad_request]: density_g_cm3 must be between 0 and 25 g/cm³ (got 25.0001); e.g. aluminium 2.70, steel 7.85');

  r = await full.client.callTool({ name: 'solve_sketch', arguments: { model_id: 'm1', sketch: { type: 'sketch' } } });
  assert.equal(JSON.parse(text(r)).summary, 'Under-constrained: 2 degree(s) of freedom left (can move: l1, p2); 1 closed region(s)');

  r = await full.client.callTool({ name: 'modeling_reference', arguments: { topic: 'full' } });
  const resource = await full.client.readResource({ uri: 'vantorel://reference/modeling' });
  assert.equal(text(r), resource.contents[0].text);
  await assert.rejects(full.client.callTool({ name: 'modeling_reference', arguments: { topic: 'Holes' } }),
    (e) => e.code === -32602 && e.message.includes('`surface_analysis`'));
  await full.client.close();
  console.log('vantorel-mcp passed the core profile and modeling tools client test');
} catch (e) {
  console.error('--- server log ---\n' + full.log());
  throw e;
} finally {
  await standIn.close();
}
