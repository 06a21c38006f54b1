// The tool catalogue and the reference resources as an AI client sees them:
// the official MCP client drives the real vantorel-mcp over stdio against
// the stand-in control server. Usage: node tools_client_test.mjs <vantorel-mcp>
//
// - listTools gives the 47 records in byte order of their names, equal to
//   golden/tools-full.json (UPDATE_GOLDEN=1 rewrites it);
// - every inputSchema compiles in ajv's draft 2020-12 class in strict mode,
//   so a misspelt keyword fails;
// - per tool, argument samples get the same verdict from ajv and from the
//   server (-32602 or not), except rows whose schema bounds the reader does
//   not hold (the tools check those values themselves);
// - listResources and readResource answer the stored texts byte for byte.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import Ajv2020 from 'ajv/dist/2020.js';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import { startStandIn } from './stand_in.mjs';

const program = process.argv[2];
assert.ok(program, 'usage: node tools_client_test.mjs <vantorel-mcp program>');
const here = path.dirname(fileURLToPath(import.meta.url));
const referenceDir = path.join(here, '..', 'reference');
const goldenFile = path.join(here, 'golden', 'tools-full.json');

// Strict mode, so an unknown or misspelt keyword fails to compile. The
// operation items name required members they leave undescribed (a
// component's `source`, a mate's `a`, a reference's image, plane and
// placement), which strictRequired alone would refuse.
const ajv = new Ajv2020({ strict: true, strictRequired: false, allowUnionTypes: true });
// The four formats the schemas use, with the ranges the readers hold.
const integerFormat = (max) => ({ type: 'number', validate: (n) => Number.isInteger(n) && n >= 0 && n <= max });
ajv.addFormat('uint32', integerFormat(4294967295));
ajv.addFormat('uint64', integerFormat(Number.MAX_SAFE_INTEGER));
ajv.addFormat('uint', integerFormat(Number.MAX_SAFE_INTEGER));
ajv.addFormat('double', { type: 'number', validate: (n) => Number.isFinite(n) });

const M = { model_id: 'm1' };
const P = { model_id: 'm1', path: '/tmp/vantorel-client-test/out' };
// [tool, arguments, bounds not held by the reader]
const samples = [
  ['vantorel_status', {}], ['list_models', { anything: 1 }], ['get_selection', {}],
  ['operation_status', { operation_id: 'op1', wait_seconds: 5, cancel: false }], ['operation_status', { cancel: 'yes' }],
  ['open_step_file', { path: '/tmp/a.step', request_id: null }], ['open_step_file', {}],
  ['get_model_info', M], ['get_model_info', { model_id: 7 }], ['close_model', {}],
  ['render_views', { views: ['iso', { from: [0, 0, -1], name: 'under' }], width: 800, section: { axis: 'x' } }],
  ['render_views', { views: ['sideways'] }], ['render_views', { width: 5000 }, true], ['render_views', { views: [] }, true],
  ['render_views', { isolate: { bodies: [] } }, true], ['render_views', { section: { offset: 1 } }],
  ['set_view', { view: 'top', from: [1, 0, 0], fit: true, projection: 'persp' }], ['set_view', { from: [1, 0] }],
  ['set_display_mode', { mode: 'zebra', stripes: 24, width: 0.5, direction: 'horizontal' }], ['set_display_mode', {}],
  ['set_display_mode', { mode: 'curvature', kind: 'maxAbs' }], ['set_display_mode', { mode: 'glass' }],
  ['fit_view', {}], ['fit_view', { model_id: ['m1'] }],
  ['set_selection', { items: [{ model_id: 'm1', kind: 'face', body_id: 'b0', id: 3 }] }], ['set_selection', { items: [{ model_id: 'm1' }] }],
  ['new_part', { name: 'Bracket' }], ['new_part', { name: 5 }],
  ['get_part', M], ['undo', {}], ['redo', M],
  ['apply_operations', { ...M, operations: [{ op: 'add_feature', feature: { id: 'b', type: 'box' } }], dry_run: true }],
  ['apply_operations', { model_id: 'm1' }], ['apply_operations', { ...M, operations: [] }, true],
  ['set_parameters', { ...M, values: { width: 90, d: 'w/2' } }], ['set_parameters', { ...M, values: { width: true } }],
  ['rebuild_part', { ...M, force: true }], ['rebuild_part', { ...M, force: 'yes' }],
  ['save_part', { ...P }], ['save_part', M],
  ['export_model', { ...P, format: 'step' }], ['export_model', { ...P, format: 'STEP' }],
  ['mass_properties', { ...M, density_g_cm3: 2.7 }], ['mass_properties', { ...M, density_g_cm3: 'heavy' }],
  ['solve_sketch', { ...M, sketch: { type: 'sketch' } }], ['solve_sketch', M],
  ['modeling_reference', { topic: 'holes' }], ['modeling_reference', { topic: 'Holes' }],
  ['measure', { a: { kind: 'face', body_id: 'b0', id: 3 }, b: { kind: 'point', point: [0, 0, 0] } }],
  ['measure', { a: { kind: 'vertex' } }], ['measure', { a: { kind: 'point', point: [1, 2] } }],
  ['measure', { a: { kind: 'edge', id: 4294967296 } }],
  ['new_drawing', { source: 'm1', views: ['front', 'iso'], sheet_size: 'A3', scale: '1:2' }], ['new_drawing', { views: ['front'] }],
  ['get_drawing', { model_id: 'd1', all_edges: true }], ['get_drawing', { all_edges: true }],
  ['apply_drawing_operations', { model_id: 'd1', operations: [{ op: 'auto_dimension' }] }],
  ['apply_drawing_operations', { model_id: 'd1', operations: [{ op: 'explode_everything' }] }, true],
  ['export_drawing', { model_id: 'd1', path: '/tmp/d.pdf', format: 'pdf' }], ['export_drawing', { model_id: 'd1', path: '/tmp/d.png', format: 'png' }],
  ['new_assembly', {}], ['new_assembly', { name: null }], ['new_assembly', { name: [] }],
  ['get_assembly', { model_id: 'a1' }],
  ['apply_assembly_operations', { model_id: 'a1', operations: [{ op: 'rebuild' }] }],
  ['apply_assembly_operations', { model_id: 'a1', operations: 'not an array' }, true],
  ['assembly_bom', { model_id: 'a1', structure: 'flat', density_g_cm3: 7.85 }], ['assembly_bom', { model_id: 'a1', structure: 'bottom' }],
  ['solve_assembly', { model_id: 'a1', drag: { component: 'c1', grab: [0, 0, 0], target: [1, 2, 3] } }],
  ['solve_assembly', { model_id: 'a1', drag: { component: 'c1', grab: [0, 0], target: [1, 2, 3] } }],
  ['mate_options', { model_id: 'a1', a: { component: 'c1' }, b: { component: 'c2' } }], ['mate_options', { model_id: 'a1', a: {} }],
  ['check_interference', { model_id: 'a1', components: ['c1'] }], ['check_interference', { model_id: 'a1', components: 'c1' }],
  ['check_design', { ...M, process: 'cnc', params: { minWall: null }, build_direction: [0, 0, 1], max_issues: 10 }],
  ['check_design', { ...M, process: 'milling' }], ['check_design', { ...M, params: [1] }], ['check_design', { ...M, max_issues: -1 }],
  ['analyze_surfaces', { spec: { required: 'G1', g1_angle_deg: 0.5 }, face_ids: [3, 7] }],
  ['analyze_surfaces', { spec: { tolerance: 1 } }], ['analyze_surfaces', { spec: { required: 'G3' } }], ['analyze_surfaces', { face_ids: [-1] }],
  ['prepare_bug_report', { title: 't', what_happened: 'w', expected: 'e', steps_to_reproduce: ['a'] }],
  ['prepare_bug_report', { title: 't', what_happened: 'w', expected: 'e', steps_to_reproduce: null }], ['prepare_bug_report', { title: 't' }],
  ['convert_to_part', { model_id: 'm3' }], ['convert_to_part', {}],
  ['recognize_features', { ...M, include_planes: true, max_items: 10 }], ['recognize_features', { ...M, max_items: 1.5 }],
  ['list_materials', { query: 'steel', category: 'metal' }], ['list_materials', { category: 'wood' }],
  ['set_material', { ...M, material: null }], ['set_material', { ...M, material: { name: 'PU foam', density: 0.05 } }], ['set_material', M],
  ['set_appearance', { ...M, color: '#2a5db0', finish: 'satin', metalness: 0.8 }], ['set_appearance', { ...M, finish: 'chrome' }],
  ['edit_sketch', { ...M, sketch: 's1', edits: [] }], ['edit_sketch', { ...M, sketch: 's1' }],
  ['inspect_dxf', { path: '/tmp/a.dxf', units: 'mm' }], ['inspect_dxf', { units: 'mm' }],
  ['import_dxf', { path: '/tmp/a.dxf', layers: ['0'], scale: 1, text: false }], ['import_dxf', { path: '/tmp/a.dxf', layers: '0' }],
];

// The modeling resource as the stored text makes it: topics cut at their
// markers, joined by a blank line, then the closing pointer.
const closing = '\n\n(2D drawings of parts: call modeling_reference with topic "drawings"; materials, appearances and renders: topic "materials".)';
function fullModelingText(stored) {
  const marker = '<!-- topic: ';
  const bodies = [];
  for (let at = stored.indexOf(marker); at >= 0;) {
    const close = stored.indexOf('-->', at + marker.length);
    if (close < 0) break;
    let start = close + 3;
    while (stored[start] === '\r' || stored[start] === '\n') start++;
    const next = stored.indexOf(marker, start);
    bodies.push(stored.slice(start, next < 0 ? stored.length : next).replace(/\s+$/u, ''));
    at = next;
  }
  return bodies.join('\n\n') + closing;
}

const standIn = await startStandIn();
let stderr = '';
const transport = new StdioClientTransport({
  command: program,
  env: { ...process.env, VANTOREL_CONTROL_FILE: standIn.controlFile, VANTOREL_MCP_LOG: 'warn' },
  stderr: 'pipe',
});
transport.stderr.on('data', (chunk) => { stderr += chunk.toString('utf8'); });
const client = new Client({ name: 'vantorel-tools-test', version: '1.0.0' });
try {
  await client.connect(transport);

  const { tools } = await client.listTools();
  assert.equal(tools.length, 47);
  const names = tools.map((t) => t.name);
  assert.deepEqual(names, [...names].sort((a, b) => (Buffer.from(a).compare(Buffer.from(b)))));
  if (process.env.UPDATE_GOLDEN === '1') {
    fs.writeFileSync(goldenFile, JSON.stringify(tools, null, 2) + '\n');
  }
  assert.deepEqual(tools, JSON.parse(fs.readFileSync(goldenFile, 'utf8')), 'the catalogue equals golden/tools-full.json');
  for (const t of tools) {
    assert.deepEqual(Object.keys(t).filter((k) => !['name', 'description', 'inputSchema', 'annotations'].includes(k)), [], t.name);
    assert.equal(t.inputSchema.title, undefined, t.name);
    assert.equal(t.inputSchema.description, undefined, t.name);
  }

  const validators = new Map(tools.map((t) => [t.name, ajv.compile(t.inputSchema)]));
  const covered = new Set();
  for (const [tool, args, boundsNotHeld] of samples) {
    covered.add(tool);
    const valid = validators.get(tool)(args);
    let refused = false;
    try {
      await client.callTool({ name: tool, arguments: args });
    } catch (e) {
      assert.equal(e.code, -32602, `${tool}: ${e.message}`);
      assert.match(e.message, /failed to deserialize parameters: /);
      refused = true;
    }
    const row = `${tool} ${JSON.stringify(args)}`;
    if (boundsNotHeld) {
      assert.ok(!valid && !refused, `${row}: a bound the schema states and the reader leaves to the tool`);
    } else {
      assert.equal(!refused, valid, `${row}: ajv says ${valid ? 'valid' : 'invalid'}, the server ${refused ? 'refused' : 'accepted'}`);
    }
  }
  assert.deepEqual([...covered].sort(), [...names].sort(), 'every tool has samples');

  const { resources } = await client.listResources();
  assert.deepEqual(resources.map((r) => [r.uri, r.mimeType]), [
    ['vantorel://reference/modeling', 'text/markdown'], ['vantorel://reference/drawing', 'text/markdown']]);
  const modeling = await client.readResource({ uri: 'vantorel://reference/modeling' });
  assert.equal(modeling.contents.length, 1);
  assert.equal(modeling.contents[0].mimeType, 'text/plain');
  const text = modeling.contents[0].text;
  assert.equal(text, fullModelingText(fs.readFileSync(path.join(referenceDir, 'modeling.md'), 'utf8')));
  assert.ok(!text.includes('<!-- topic:'));
  assert.ok(text.endsWith(closing) && Buffer.byteLength(closing) === 127);
  assert.equal(text.slice(0, -closing.length).split('\n\n').length - 1, 13);
  const drawing = await client.readResource({ uri: 'vantorel://reference/drawing' });
  assert.equal(drawing.contents[0].mimeType, 'text/plain');
  assert.equal(drawing.contents[0].text, fs.readFileSync(path.join(referenceDir, 'drawings.md'), 'utf8'));
  assert.ok(drawing.contents[0].text.endsWith('\r\n'));
  for (const uri of ['vantorel://reference/modeling/', 'VANTOREL://reference/modeling']) {
    await assert.rejects(client.readResource({ uri }), (e) => e.code === -32002 && e.message.includes(`unknown resource ${uri}`));
  }
  await client.close();
  console.log('vantorel-mcp passed the tool catalogue client test');
} catch (e) {
  console.error('--- server log ---\n' + stderr);
  throw e;
} finally {
  await standIn.close();
}
