// Ten tools an AI client uses while it builds, each through the official MCP
// client against the real desktop program and checked by value: a
// constrained sketch solved against the part's parameters and then edited,
// a sketch of 55,000 lines solved whole,
// the modeling reference's topic as stored, an assembly's bill of materials
// with masses, its interference volume before and after a mate seats the
// block and that of a lid pushed into its enclosure's rim, settled exactly,
// the mate options of two faces, a drag that the mates allow, a DXF
// inspected and imported (its entity counts and the solid it makes), and a
// selection read back. One desktop start for the whole run.
// Usage: xvfb-run -a node tools_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { textOf, waitFor, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);
const here = path.dirname(fileURLToPath(import.meta.url));

// The JSON between a reply's first line and its closing "Next:" line.
const jsonBeforeNext = (text) => JSON.parse(text.slice(text.indexOf('\n') + 1, text.lastIndexOf('\nNext: ')));
// The JSON object a reply holds, from its first "{" to its last "}".
const jsonIn = (text) => JSON.parse(text.slice(text.indexOf('{'), text.lastIndexOf('}') + 1));
const near = (a, b, tolerance, what) => assert.ok(Math.abs(a - b) <= tolerance, `${what}: ${a}, expected ${b}`);

// A fully constrained w × h plate with a centred Ø10 hole, drawn at 60 × 30.
const plateSketch = {
  id: 'plate_sk', type: 'sketch', plane: { base: 'XY' },
  entities: [
    { id: 'l1', type: 'line', start: [0, 0], end: [60, 0] },
    { id: 'l2', type: 'line', start: [60, 0], end: [60, 30] },
    { id: 'l3', type: 'line', start: [60, 30], end: [0, 30] },
    { id: 'l4', type: 'line', start: [0, 30], end: [0, 0] },
    { id: 'hole', type: 'circle', center: [30, 15], radius: 5 }],
  constraints: [
    { type: 'coincident', refs: ['l1.end', 'l2.start'] },
    { type: 'coincident', refs: ['l2.end', 'l3.start'] },
    { type: 'coincident', refs: ['l3.end', 'l4.start'] },
    { type: 'coincident', refs: ['l4.end', 'l1.start'] },
    { type: 'horizontal', refs: ['l1'] }, { type: 'horizontal', refs: ['l3'] },
    { type: 'vertical', refs: ['l2'] }, { type: 'vertical', refs: ['l4'] },
    { type: 'coincident', refs: ['l1.start', 'origin'] }],
  dimensions: [
    { id: 'width', type: 'length', refs: ['l1'], value: 'w' },
    { id: 'height', type: 'length', refs: ['l2'], value: 'h' },
    { id: 'hole_d', type: 'diameter', refs: ['hole'], value: 10 },
    { id: 'hole_x', type: 'horizontal_distance', refs: ['origin', 'hole.center'], value: 'w/2' },
    { id: 'hole_y', type: 'vertical_distance', refs: ['origin', 'hole.center'], value: 'h/2' }],
};

// An ASCII DXF in millimetres: a 40 × 20 outline of four lines on OUTLINE,
// a Ø8 circle on HOLES and a line on NOTES, which the import leaves out.
function dxfText() {
  const pair = (code, value) => `${code}\n${value}\n`;
  const line = (layer, x1, y1, x2, y2) => pair(0, 'LINE') + pair(8, layer) + pair(10, x1) + pair(20, y1) + pair(30, 0) +
    pair(11, x2) + pair(21, y2) + pair(31, 0);
  return pair(0, 'SECTION') + pair(2, 'HEADER') + pair(9, '$INSUNITS') + pair(70, 4) + pair(0, 'ENDSEC') +
    pair(0, 'SECTION') + pair(2, 'ENTITIES') +
    line('OUTLINE', 0, 0, 40, 0) + line('OUTLINE', 40, 0, 40, 20) + line('OUTLINE', 40, 20, 0, 20) + line('OUTLINE', 0, 20, 0, 0) +
    pair(0, 'CIRCLE') + pair(8, 'HOLES') + pair(10, 20) + pair(20, 10) + pair(30, 0) + pair(40, 4) +
    line('NOTES', 0, 30, 40, 30) +
    pair(0, 'ENDSEC') + pair(0, 'EOF');
}

await withRealDesktop(mcpProgram, desktopProgram, async ({ call, root }) => {
  const ok = async (name, args) => {
    const result = await call(name, args);
    assert.equal(result.isError, false, `${name}: ${textOf(result)}`);
    return textOf(result);
  };
  const newPart = async (name, features) => {
    const model = /^Created part (\S+) /.exec(await ok('new_part', { name }))[1];
    if (features.length) await ok('apply_operations', { model_id: model, operations: features.map((feature) => ({ op: 'add_feature', feature })) });
    return model;
  };

  // modeling_reference: the answer starts with the whole stored text between
  // the topic's marker and the next.
  const stored = fs.readFileSync(path.join(here, '..', 'reference', 'modeling.md'), 'utf8');
  const start = stored.indexOf('\n', stored.indexOf('<!-- topic: holes -->')) + 1;
  const topic = stored.slice(start, stored.indexOf('<!-- topic: ', start)).trim();
  const holes = await ok('modeling_reference', { topic: 'holes' });
  assert.ok(holes.startsWith(topic), holes.slice(0, 200));

  // solve_sketch: the plate drawn at 60 × 30 solves to w = 80, h = 40 with
  // its hole in the middle, and nothing is left to move.
  const plate = await newPart('Plate', []);
  await ok('set_parameters', { model_id: plate, values: { w: 80, h: 40 } });
  const revision = JSON.parse(await ok('get_part', { model_id: plate })).revision;
  const solved = jsonIn(await ok('solve_sketch', { model_id: plate, sketch: plateSketch }));
  assert.deepEqual([solved.status, solved.dof, solved.regions, solved.solved], ['fully_constrained', 0, 1, true]);
  const entity = (sketch, id) => sketch.entities.find((e) => e.id === id);
  const nearPoint = (p, q, what) => p.forEach((v, i) => near(v, q[i], 1e-6, `${what}[${i}]`));
  nearPoint(entity(solved, 'l1').start, [0, 0], 'l1.start');
  nearPoint(entity(solved, 'l2').start, [80, 0], 'l2.start');
  nearPoint(entity(solved, 'l3').start, [80, 40], 'l3.start');
  nearPoint(entity(solved, 'hole').center, [40, 20], 'hole.center');
  near(entity(solved, 'hole').radius, 5, 1e-9, 'hole radius');

  // edit_sketch: a fillet of r 3 at the corner of l1 and l2 adds a tangent
  // arc there, shortens both lines and drops the two dimensions it cut.
  const edited = jsonIn(await ok('edit_sketch', { model_id: plate, sketch: plateSketch, edits: [{ edit: 'fillet', corner: 'l1.end', radius: 3 }] }));
  assert.deepEqual(edited.created, ['a1']);
  const arc = entity(edited, 'a1');
  assert.equal(arc.type, 'arc');
  nearPoint(arc.center, [77, 3], 'a1.center');
  nearPoint(arc.start, [77, 0], 'a1.start');
  nearPoint(arc.end, [80, 3], 'a1.end');
  nearPoint(entity(edited, 'l1').end, [77, 0], 'l1.end');
  nearPoint(entity(edited, 'l2').start, [80, 3], 'l2.start');
  assert.deepEqual(edited.notes, ['fillet: removed width', 'fillet: removed height']);
  assert.deepEqual(edited.dimensions.map((d) => d.id), ['hole_d', 'hole_x', 'hole_y']);
  assert.deepEqual(edited.constraints.filter((c) => c.refs.includes('a1')).map((c) => c.type).sort(), ['tangent', 'tangent']);
  assert.equal(edited.regions, 1);
  // A sketch of 55,000 vertical lines (5.7 MB of text, some 42 MiB once
  // read, more than requests could hold before: the size of sketches parts
  // hold) is taken and solved whole. Its solution, some 9 MiB of answer
  // text, near the 10 MiB the official client reads, is shown cut to its
  // first lines, with its count.
  const count = 55000;
  const many = {
    id: 'many_sk', type: 'sketch', plane: { base: 'XY' },
    entities: Array.from({ length: count }, (_, i) => ({ id: `v${i}`, type: 'line', start: [i, 0], end: [i + 0.5, 10] })),
    constraints: Array.from({ length: count }, (_, i) => ({ type: 'vertical', refs: [`v${i}`] })),
  };
  const manySolved = jsonIn(await ok('solve_sketch', { model_id: plate, sketch: many }));
  assert.equal(manySolved.solved, true);
  assert.equal(manySolved.entities.length, 100);
  assert.equal(manySolved.entitiesShown, `0-99 of ${count}`);
  assert.match(manySolved.note, new RegExp(`^The solution is \\d+ bytes as text, .*\\(entities ${count}, openSegments ${count}, underConstrained ${count}\\)`));
  const last = entity(manySolved, 'v99');
  near(last.start[0], last.end[0], 1e-6, 'the last line shown is vertical');

  // Neither tool changed the part.
  const unchanged = JSON.parse(await ok('get_part', { model_id: plate }));
  assert.equal(unchanged.revision, revision);
  assert.deepEqual(unchanged.features ?? [], []);

  // An assembly of a fixed 100 × 60 × 10 base and a 20 × 20 × 20 block
  // sunk 5 mm into it.
  const box = async (name, x, y, z) => newPart(name, [
    { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', width: x, height: y }] },
    { id: 'e1', type: 'extrude', sketch: 's1', distance: z }]);
  const base = await box('Base', 100, 60, 10);
  const block = await box('Block', 20, 20, 20);
  const asm = /^Created assembly (\S+);/.exec(await ok('new_assembly', { name: 'Stack' }))[1];
  await ok('apply_assembly_operations', { model_id: asm, operations: [
    { op: 'add_component', component: { id: 'base', source: { model: base }, fixed: true } },
    { op: 'add_component', component: { id: 'block', source: { model: block }, transform: { position: [0, 0, 5] } } }] });

  // check_interference: the sunk part is 20 × 20 × 5.
  const clash = jsonIn(await ok('check_interference', { model_id: asm }));
  assert.equal(clash.checkedPairs, 1);
  assert.equal(clash.pairs.length, 1, JSON.stringify(clash));
  const [pair] = clash.pairs;
  assert.deepEqual([pair.a, pair.b, pair.classification], ['base', 'block', 'clash']);
  near(pair.volume, 2000, 2, 'shared volume');
  near(pair.depth, 5, 1e-3, 'penetration depth');
  near(pair.bbox.min[2], 5, 1e-3, 'overlap bottom');
  near(pair.bbox.max[2], 10, 1e-3, 'overlap top');

  // assembly_bom: steel masses of 60,000 and 8,000 mm³.
  const bom = JSON.parse(await ok('assembly_bom', { model_id: asm, density_g_cm3: 7.85 }));
  assert.deepEqual(bom.items.map((i) => [i.number, i.name, i.quantity, i.components, i.source]),
    [['1', 'Base', 1, ['base'], 'part'], ['2', 'Block', 1, ['block'], 'part']]);
  near(bom.items[0].volume, 60000, 1e-6, 'Base volume');
  near(bom.items[1].volume, 8000, 1e-6, 'Block volume');
  near(bom.items[0].mass, 471, 0.05, 'Base mass');
  near(bom.items[1].mass, 62.8, 0.05, 'Block mass');
  near(bom.totalMass, 533.8, 0.05, 'total mass');
  assert.equal(bom.totalComponents, 2);

  // mate_options: the block's bottom and the base's top, planes facing
  // each other at z = 5 and z = 10.
  const bottom = { component: 'block', face: { normal: '-Z' } };
  const top = { component: 'base', face: { normal: '+Z' } };
  const options = jsonIn(await ok('mate_options', { model_id: asm, a: bottom, b: top }));
  assert.equal(options.types[0], 'coincident');
  assert.deepEqual([options.a.kind, options.a.direction, options.b.kind, options.b.direction],
    ['plane', [0, 0, -1], 'plane', [0, 0, 1]]);
  near(options.a.origin[2], 5, 1e-9, 'the block bottom');
  near(options.b.origin[2], 10, 1e-9, 'the base top');

  // The mate seats the block on the base: no clash is left.
  const seated = jsonBeforeNext(await ok('apply_assembly_operations', { model_id: asm, operations: [
    { op: 'add_mate', mate: { id: 'seat', type: 'coincident', a: bottom, b: top } }] }));
  assert.deepEqual(seated.components.find((c) => c.id === 'block').bbox.min, [-10, -10, 10]);
  const clear = jsonIn(await ok('check_interference', { model_id: asm }));
  assert.deepEqual([clear.checkedPairs, clear.pairs], [1, []]);

  // solve_assembly: dragged 20 mm along x, the block slides on the base's
  // top (z stays, it only turns about z) and nothing is committed.
  const dragged = jsonIn(await ok('solve_assembly', { model_id: asm, drag: { component: 'block', grab: [10, 10, 30], target: [30, 10, 30] } }));
  assert.deepEqual(dragged.moved, ['block']);
  const pose = dragged.placements[0].transform;
  near(pose.position[2], 10, 1e-6, 'dragged z');
  assert.ok(pose.position[0] > 15 && pose.position[0] < 25, JSON.stringify(pose));
  const grabbed = pose.rotation ?? [0, 0, 0];
  near(grabbed[0], 0, 1e-6, 'rotation about x');
  near(grabbed[1], 0, 1e-6, 'rotation about y');
  const kept = JSON.parse(await ok('get_assembly', { model_id: asm }));
  assert.deepEqual(kept.components.find((c) => c.id === 'block').transform.position, [0, 0, 10]);

  // check_interference on an enclosure 80 × 60 × 40, every edge rounded 5,
  // shelled 2 open at the top (knife edges round the sharp 70 × 50 opening),
  // and its lid: a plate with a lip 69.6 × 49.6 × 3 below it, resting on the
  // rim. Pushed s across a wall, the lip cuts into the wall's top over its
  // length L: per height w above the rounds' centre line the wall runs from
  // the inner round √(9 − w²) (the inner face from w = 3) to the outer round
  // √(25 − w²), beyond the opening's edge; the lip reaches s − 0.2 past it.
  const enclosure = await newPart('Enclosure', [
    { id: 'f1', type: 'box', size: [80, 60, 40], corner: [-40, -30, 0] },
    { id: 'f2', type: 'fillet', edges: { all: true }, radius: 5 },
    { id: 'f3', type: 'shell', thickness: 2, openFaces: { plane: 'max_z' } }]);
  const lid = await newPart('Lid', [
    { id: 'f1', type: 'box', size: [80, 60, 3], corner: [-40, -30, 0] },
    { id: 'f2', type: 'box', size: [69.6, 49.6, 3], corner: [-34.8, -24.8, -3], operation: 'add' }]);
  const closed = /^Created assembly (\S+);/.exec(await ok('new_assembly', { name: 'Closed' }))[1];
  await ok('apply_assembly_operations', { model_id: closed, operations: [
    { op: 'add_component', component: { id: 'box', source: { model: enclosure }, fixed: true } },
    { op: 'add_component', component: { id: 'lid', source: { model: lid }, fixed: true, transform: { position: [0, 0, 40] } } }] });
  const quarter = (w, r) => 0.5 * (w * Math.sqrt(r * r - w * w) + r * r * Math.asin(Math.min(w / r, 1)));
  const lipInWall = (s, length) => {
    const reach = s - 0.2;
    const w0 = Math.sqrt(9 - reach * reach);
    const w1 = Math.sqrt(25 - reach * reach);
    return length * (reach * (3 - w0) - (quarter(3, 3) - quarter(w0, 3)) + reach * (w1 - 3) + quarter(5, 5) - quarter(w1, 5));
  };
  // Patches merge transforms per key: every row gives both parts' rotation.
  for (const [what, position, rotation, shared] of [
    ['moved 1 along +x', [1, 0, 40], [0, 0, 0], lipInWall(1, 49.6)],
    ['moved 1 along +y', [0, 1, 40], [0, 0, 0], lipInWall(1, 69.6)],
    ['both turned 90° about z, moved 1 along +x', [0, 1, 40], [0, 0, 90], lipInWall(1, 49.6)],
    ['resting', [0, 0, 40], [0, 0, 0], 0]]) {
    await ok('apply_assembly_operations', { model_id: closed, operations: [
      { op: 'update_component', id: 'box', patch: { transform: { rotation } } },
      { op: 'update_component', id: 'lid', patch: { transform: { position, rotation } } }] });
    const found = jsonIn(await ok('check_interference', { model_id: closed }));
    if (shared === 0) {
      assert.deepEqual(found.pairs, [], what);
      continue;
    }
    assert.equal(found.pairs.length, 1, `${what}: ${JSON.stringify(found)}`);
    const [lidPair] = found.pairs;
    assert.deepEqual([lidPair.classification, lidPair.exact, found.method], ['clash', true, 'mesh+exact'], what);
    // The reply rounds to 4 decimals.
    near(lidPair.volume, shared, 1e-4, `${what}: the shared volume`);
  }

  // inspect_dxf and import_dxf: a 40 × 20 outline with a Ø8 hole, and a
  // note line on its own layer.
  const dxfPath = path.join(root, 'gasket.dxf');
  fs.writeFileSync(dxfPath, dxfText());
  const inspected = JSON.parse(await ok('inspect_dxf', { path: dxfPath }));
  assert.equal(inspected.units, 'mm');
  assert.deepEqual(inspected.counts, { circle: 1, line: 5 });
  assert.deepEqual(inspected.layers.map((l) => [l.name, l.entities]), [['HOLES', 1], ['NOTES', 1], ['OUTLINE', 4]]);
  assert.deepEqual(inspected.extents, [[0, 0], [40, 30]]);
  const imported = JSON.parse(await ok('import_dxf', { path: dxfPath, layers: ['OUTLINE', 'HOLES'] }));
  assert.deepEqual([imported.newPart, imported.sketchId, imported.import.entities], [true, 'dxf1', 5]);
  assert.deepEqual(imported.import.counts, { circle: 1, line: 4 });
  assert.match(imported.sketch.message, /^1 region\(s\); /);
  const gasket = imported.modelId;
  const extruded = await ok('apply_operations', { model_id: gasket, operations: [
    { op: 'add_feature', feature: { id: 'e1', type: 'extrude', sketch: 'dxf1', distance: 5 } }] });
  const report = jsonBeforeNext(extruded);
  // The report rounds to 4 decimals; a polygon for the hole would miss by 0.4.
  near(report.totals.volume, 40 * 20 * 5 - Math.PI * 16 * 5, 1e-3, 'the gasket volume');

  // set_selection and get_selection: the gasket's body and one face, read
  // back with the face's area as the kernel measures it.
  // The page selects what it shows: the gasket's mesh arrives after the
  // extrusion's answer.
  const wanted = [{ model_id: gasket, kind: 'body', body_id: 'b0' }, { model_id: gasket, kind: 'face', body_id: 'b0', id: 0 }];
  const selected = await waitFor('the page selects the gasket body and face', 30, async () => {
    const text = await ok('set_selection', { items: wanted });
    return text.startsWith('Selected 2 item(s)') && text;
  });
  assert.equal(selected, "Selected 2 item(s) in the user's Vantorel window.");
  const selection = JSON.parse(await ok('get_selection', {}));
  assert.equal(selection.count, 2, JSON.stringify(selection));
  const items = selection.items.map((i) => [i.modelId, i.bodyId, i.kind, i.id ?? null]).sort();
  assert.deepEqual(items, [[gasket, 'b0', 'body', null], [gasket, 'b0', 'face', 0]].sort());
  const face = selection.items.find((i) => i.kind === 'face');
  const measured = JSON.parse(await ok('measure', { model_id: gasket, a: { kind: 'face', body_id: 'b0', id: 0 } }));
  // Face 0 is the bottom: the outline less the hole, as the kernel
  // measures it, and within half a percent as the page's mesh has it.
  assert.deepEqual([measured.a.geometry, measured.a.normal], ['plane', [0, 0, -1]]);
  near(measured.a.area, 40 * 20 - Math.PI * 16, 1e-3, 'the bottom face area');
  near(face.area, measured.a.area, 0.005 * measured.a.area, "the page's area of the bottom face");
  assert.equal(await ok('set_selection', { items: [] }), "Cleared the selection in the user's Vantorel window.");
  assert.equal(JSON.parse(await ok('get_selection', {})).count, 0);
});
console.log('vantorel-mcp drove ten tools against the real desktop program');
