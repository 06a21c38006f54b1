// An AI client follows the session, mates two parts in an assembly, steers
// the view, styles a part and opens a STEP file in the real desktop
// program: the official MCP client starts vantorel-mcp over stdio, which
// reaches vantorel-desktop (one start for the whole run) through
// control.json and the control socket.
// Usage: xvfb-run -a node session_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

await withRealDesktop(mcpProgram, desktopProgram, async ({ call, root, stopDesktop, connect }) => {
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
    // Distance runs along a's normal and wants opposed normals unless
    // flipped: measured from the block's -X face, the plate's -X face lies
    // 30 mm behind it, both facing the same way.
    { op: 'add_mate', mate: { id: 'gap', type: 'distance', value: 30, flip: true, a: { component: 'block', face: { normal: '-X' } }, b: { component: 'plate', face: { normal: '-X' } } } },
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
  (placed.transform.rotation ?? [0, 0, 0]).forEach((angle) => assert.ok(Math.abs(angle) < 1e-6, JSON.stringify(placed.transform)));
  assert.deepEqual(solved.mates.map((mate) => [mate.id, mate.status]), [['seat', 'ok'], ['gap', 'ok']], JSON.stringify(solved.mates));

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
    assert.equal(r.isError, false, textOf(r));
    return r.content[1].data;
  };
  const before = await image();
  assert.equal(textOf(await call('set_display_mode', { mode: 'zebra', stripes: 12 })), 'Display mode set to zebra. Call render_views to see it; set shaded-edges again when done.');
  const after = await image();
  assert.notEqual(after, before);
  assert.equal(textOf(await call('set_display_mode', { mode: 'shaded-edges' })), 'Display mode set to shaded-edges.');

  // A look on the block's body, then removed again.
  const styled = await call('set_appearance', { model_id: block.model, body_id: 'b0', color: '#2a5db0', finish: 'satin' });
  assert.equal(styled.isError, false, textOf(styled));
  assert.ok(textOf(styled).startsWith(`Set the appearance of body b0 on part ${block.model}: now at revision `), textOf(styled));
  const looked = JSON.parse(textOf(await call('get_part', { model_id: block.model })));
  // The finish brings its own roughness and metalness along.
  const look = looked.bodies[0].appearance;
  assert.deepEqual([look?.color, look?.finish], ['#2a5db0', 'satin'], JSON.stringify(look));
  const reset = await call('set_appearance', { model_id: block.model, body_id: 'b0', reset: true });
  assert.equal(reset.isError, false, textOf(reset));
  assert.equal(JSON.parse(textOf(await call('get_part', { model_id: block.model }))).bodies[0].appearance, undefined);

  const info = JSON.parse(textOf(await call('get_model_info', { model_id: plate.model })));
  assert.equal(info.bodyCount, 1);
  assert.deepEqual(info.bbox.size, [100, 60, 10]);

  // The plate goes out as STEP and comes back as an imported model with
  // its body and totals; the open shows in the operation list.
  const stepPath = path.join(root, 'plate.step');
  const exported = await call('export_model', { model_id: plate.model, format: 'step', path: stepPath });
  assert.equal(exported.isError, false, textOf(exported));
  const opened = await call('open_step_file', { path: stepPath });
  const openedText = textOf(opened);
  assert.equal(opened.isError, false, openedText);
  const openedMatch = /^Opened "plate" as model (\S+); it is now shown in the user's Vantorel window\./.exec(openedText);
  assert.ok(openedMatch, openedText);
  const imported = JSON.parse(openedText.slice(openedText.indexOf('\n{') + 1));
  assert.equal(imported.kind, 'imported');
  assert.equal(imported.bodyCount, 1);
  assert.equal(imported.totals.volume, 60000);
  assert.deepEqual(imported.bbox.size, [100, 60, 10]);
  const operations = await call('operation_status', {});
  assert.equal(operations.isError, false, textOf(operations));
  const listedOps = JSON.parse(textOf(operations)).operations;
  const openOp = listedOps.find((op) => op.operationId === imported.operationId);
  assert.deepEqual([openOp?.modelId, openOp?.status], [openedMatch[1], 'committed'], JSON.stringify(listedOps));
  // The refused batch is on the list as failed, with its reason.
  assert.ok(listedOps.some((op) => op.modelId === asm && op.status === 'failed' && op.error.includes("'nothere'")), JSON.stringify(listedOps));

  // With the desktop gone, the status says it is not running.
  await stopDesktop();
  const again = await connect();
  const gone = await again.callTool({ name: 'vantorel_status', arguments: {} });
  assert.equal(gone.isError, true);
  assert.equal(textOf(gone), 'Vantorel is not running. Ask the user to open the Vantorel app, then try again.');
});
console.log('vantorel-mcp followed the session, mated an assembly and steered the view in the real desktop program');
