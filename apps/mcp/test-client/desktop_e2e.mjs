// An AI client builds a part in the real desktop program: the official MCP
// client starts vantorel-mcp over stdio, which reaches vantorel-desktop
// (started here with fresh HOME and XDG folders, under the caller's X
// server) through control.json and the control socket.
// Usage: node desktop_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

await withRealDesktop(mcpProgram, desktopProgram, async ({ client: first, root, connect }) => {
  let client = first;

  const created = await client.callTool({ name: 'new_part', arguments: { name: '  Block  ' } });
  assert.equal(created.isError, false, textOf(created));
  const createdText = textOf(created);
  const match = /^Created part (\S+) "Block"; it is open in the user's Vantorel window\. Next: add named parameters and features with apply_operations \(model_id "(\S+)"\); read modeling_reference first if you have not\.\n\{/.exec(createdText);
  assert.ok(match, createdText);
  const model = match[1];
  assert.equal(match[2], model);
  assert.equal(JSON.parse(createdText.slice(createdText.indexOf('\n') + 1)).modelId, model);

  // A malformed batch is refused before anything reaches the desktop.
  const refused = await client.callTool({ name: 'apply_operations', arguments: { model_id: model, operations: [{ op: 'Add_Feature' }] } });
  assert.equal(refused.isError, true);
  assert.match(textOf(refused), /^Invalid arguments \[bad_request\]: operations\[0\]: unknown op "Add_Feature"; valid ops: add_feature, /);
  assert.ok(textOf(refused).endsWith('\nNothing was sent to Vantorel; the part is unchanged. Fix the arguments and retry.'));

  // The 20 x 10 x 5 block, sent as JSON text as some clients do.
  const ops = [
    { op: 'add_feature', feature: { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', width: 20, height: 10 }] } },
    { op: 'add_feature', feature: { id: 'e1', type: 'extrude', sketch: 's1', distance: 5 } },
  ];
  const applied = await client.callTool({ name: 'apply_operations', arguments: { modelId: model, operations: JSON.stringify(ops) } });
  const appliedText = textOf(applied);
  assert.equal(applied.isError, false, appliedText);
  assert.match(appliedText, new RegExp(`^Applied 2 operation\\(s\\) on part ${model}: now at revision \\d+ \\(one undo step\\)\\.\\n\\{\\n`));
  assert.ok(appliedText.endsWith('\nNext: call render_views (e.g. views ["iso","top","front"]) to check the shape, compare the bbox sizes with the intended dimensions, and use mass_properties for exact volume/area/centre of mass.'));
  const report = JSON.parse(appliedText.slice(appliedText.indexOf('\n') + 1, appliedText.lastIndexOf('\nNext: ')));
  assert.equal(report.bodyCount, 1);
  assert.equal(report.totals.volume, 1000);
  assert.deepEqual(report.features, ['s1 (sketch) ok: 1 region(s)', 'e1 (extrude) ok']);
  assert.ok(report.changes.some((line) => line.includes('new body')), JSON.stringify(report.changes));

  // Named parameters: a dry run commits nothing, the real call one step.
  const revisionOf = async () => JSON.parse(textOf(await client.callTool({ name: 'get_part', arguments: { model_id: model } }))).revision;
  const revisionBefore = await revisionOf();
  const dry = await client.callTool({ name: 'set_parameters', arguments: { model_id: model, dry_run: true, values: { w: 20, half_w: 'w/2' } } });
  assert.equal(dry.isError, false, textOf(dry));
  assert.ok(textOf(dry).startsWith(`Dry run OK: set half_w = "w/2", w = 20 validated and the part regenerates. NOTHING was committed (part ${model} is still at revision ${revisionBefore}); `), textOf(dry));
  assert.equal(await revisionOf(), revisionBefore);
  const set = await client.callTool({ name: 'set_parameters', arguments: { model_id: model, values: { w: 20, half_w: 'w/2' } } });
  assert.equal(set.isError, false, textOf(set));
  assert.ok(textOf(set).startsWith(`Set half_w = "w/2", w = 20 on part ${model}: now at revision ${revisionBefore + 1} (one undo step).`), textOf(set));
  const setSummary = JSON.parse(textOf(set).slice(textOf(set).indexOf('\n') + 1, textOf(set).lastIndexOf('\nNext: ')));
  assert.deepEqual(setSummary.parameters, ['half_w = w/2 mm', 'w = 20 mm']);
  const badName = await client.callTool({ name: 'set_parameters', arguments: { model_id: model, values: { '2w': 1 } } });
  assert.equal(textOf(badName), 'Invalid arguments [bad_request]: parameter name "2w" is invalid; use letters, digits and _ and start with a letter or _\nNothing was sent to Vantorel; the part is unchanged. Fix the arguments and retry.');

  const part = await client.callTool({ name: 'get_part', arguments: { model_id: model } });
  const partText = textOf(part);
  assert.equal(part.isError, false, partText);
  assert.ok(partText.startsWith('{\n') && partText.endsWith('\n}'), partText);
  const summary = JSON.parse(partText);
  assert.equal(summary.modelId, model);
  assert.equal(summary.name, 'Block');
  assert.equal(summary.bodyCount, 1);
  assert.equal(summary.totals.volume, 1000);
  assert.deepEqual(summary.bodies[0].bbox.size, [20, 10, 5]);
  assert.equal(summary.parameters, undefined);
  assert.deepEqual(summary.document.features.map((f) => f.id), ['s1', 'e1']);
  // The document comes last, after the body list.
  assert.ok(partText.indexOf('"bodies"') < partText.indexOf('"document"'));

  // Saved without an extension: the part file gets ".vtpt".
  const target = path.join(root, 'parts', 'block');
  fs.mkdirSync(path.dirname(target));
  const saved = await client.callTool({ name: 'save_part', arguments: { model_id: model, path: ` "${target}" ` } });
  const savedText = textOf(saved);
  assert.equal(saved.isError, false, savedText);
  const savedMatch = new RegExp(`^Saved part ${model} to (.+\\.vtpt) \\(revision \\d+, (\\d+) bytes, sha256 ([0-9a-f]{64})\\)\\. It keeps all parameters and features; reopen it with open_step_file, which opens \\.vtpt parts too\\.$`).exec(savedText);
  assert.ok(savedMatch, savedText);
  const file = fs.readFileSync(savedMatch[1]);
  assert.equal(fs.realpathSync(savedMatch[1]), fs.realpathSync(target + '.vtpt'));
  assert.equal(file.length, Number(savedMatch[2]));
  assert.equal(crypto.createHash('sha256').update(file).digest('hex'), savedMatch[3]);

  const refusedPath = await client.callTool({ name: 'save_part', arguments: { model_id: model, path: target + '.step' } });
  assert.equal(refusedPath.isError, true);
  assert.equal(textOf(refusedPath), 'Invalid arguments [bad_request]: save_part writes Vantorel part files (.vtpt) and assemblies (.vtasm), so the path must end in one of them (got .step). Use export_model for STEP or STL.');

  // Two views of the block as PNG images of the asked size (the repeated
  // view once), two different pictures.
  const rendered = await client.callTool({ name: 'render_views', arguments: { views: ['iso', 'top', 'iso'], width: 320, height: 200 } });
  assert.equal(rendered.isError, false, textOf(rendered));
  assert.equal(rendered.content[0].text, 'Rendered 2 view(s) of the current Vantorel scene at 320x200 px, in this order: iso, top. (Units mm, Z up; front looks along +Y.)');
  assert.equal(rendered.content.length, 3);
  const pngs = [];
  for (const image of rendered.content.slice(1)) {
    assert.equal(image.type, 'image');
    assert.equal(image.mimeType, 'image/png');
    const png = Buffer.from(image.data, 'base64');
    assert.equal(png.subarray(1, 4).toString('latin1'), 'PNG');
    assert.equal(png.readUInt32BE(16), 320);
    assert.equal(png.readUInt32BE(20), 200);
    pngs.push(png);
  }
  assert.notDeepEqual(pngs[0], pngs[1], 'the iso and top views are one picture');
  const tooMany = await client.callTool({ name: 'render_views', arguments: { width: 63 } });
  assert.equal(textOf(tooMany), 'Invalid arguments [bad_request]: width must be between 64 and 2048 pixels (got 63)');

  // Undo takes the parameters back, redo sets them again, a rebuild keeps
  // the block.
  const undone = await client.callTool({ name: 'undo', arguments: { model_id: model } });
  const undoneText = textOf(undone);
  assert.equal(undone.isError, false, undoneText);
  assert.match(undoneText, new RegExp(`^Undid the last change on part ${model}: now at revision \\d+\\.\\n\\{`));
  assert.ok(undoneText.endsWith('\nCall render_views to see the restored state.'));
  const undoneSummary = JSON.parse(undoneText.slice(undoneText.indexOf('\n') + 1, undoneText.lastIndexOf('\n')));
  assert.deepEqual(undoneSummary.parameters, []);
  assert.equal(undoneSummary.totals.volume, 1000);
  const redone = await client.callTool({ name: 'redo', arguments: { modelId: model } });
  const redoneText = textOf(redone);
  assert.equal(redone.isError, false, redoneText);
  const redoneSummary = JSON.parse(redoneText.slice(redoneText.indexOf('\n') + 1, redoneText.lastIndexOf('\n')));
  assert.equal(redoneSummary.totals.volume, 1000);
  assert.deepEqual(redoneSummary.parameters, ['half_w = w/2 mm', 'w = 20 mm']);
  const rebuilt = await client.callTool({ name: 'rebuild_part', arguments: { model_id: ` ${model} ` } });
  const rebuiltText = textOf(rebuilt);
  assert.equal(rebuilt.isError, false, rebuiltText);
  assert.match(rebuiltText, new RegExp(`^Rebuilt on part ${model}: now at revision \\d+\\.\\n`));

  // The kernel's exact mass properties of the 20 x 10 x 5 block, then the
  // block as STEP, which the desktop opens again with the same volume.
  const mass = await client.callTool({ name: 'mass_properties', arguments: { model_id: model, density_g_cm3: 2.7 } });
  assert.equal(mass.isError, false, textOf(mass));
  const massAnswer = JSON.parse(textOf(mass));
  assert.equal(massAnswer.volume, 1000);
  assert.equal(massAnswer.volumeCm3, 1);
  assert.equal(massAnswer.mass_g, 2.7);
  assert.deepEqual(massAnswer.bbox.size, [20, 10, 5]);
  const stepTarget = path.join(root, 'parts', 'block-export');
  const exported = await client.callTool({ name: 'export_model', arguments: { model_id: model, path: stepTarget, format: 'step' } });
  const exportedText = textOf(exported);
  assert.equal(exported.isError, false, exportedText);
  const exportedMatch = new RegExp(`^Exported model ${model} as STEP to (.+\\.step) \\((\\d+ bytes|\\d+\\.\\d KB)\\)\\.`).exec(exportedText);
  assert.ok(exportedMatch, exportedText);
  assert.equal(fs.realpathSync(exportedMatch[1]), fs.realpathSync(stepTarget + '.step'));

  const listed = await client.callTool({ name: 'list_models', arguments: {} });
  const models = JSON.parse(textOf(listed));
  assert.equal(models.count, 1);
  assert.equal(models.models[0].modelId, model);

  // Undo and redo came back to the saved state, which leaves nothing unsaved:
  // a change after the save does.
  const changed = await client.callTool({ name: 'set_parameters', arguments: { model_id: model, values: { w: 24 } } });
  assert.equal(changed.isError, false, textOf(changed));

  // Closing removes the model and keeps its unsaved changes as a recovery
  // snapshot, which the answer names; the list is empty again and says what to do.
  const closed = await client.callTool({ name: 'close_model', arguments: { model_id: model } });
  assert.match(textOf(closed), new RegExp(`^Closed model ${model} and removed it from the Vantorel window\\. The unsaved changes of Block \\(revision \\d+\\) were kept as the recovery snapshot \\S+/${model}; Vantorel offers to reopen it at its next start\\.$`));
  const none = JSON.parse(textOf(await client.callTool({ name: 'list_models', arguments: {} })));
  assert.equal(none.count, 0);
  assert.match(none.note, /^No models are open\./);

  const reopened = await client.callTool({ name: 'open_step_file', arguments: { path: stepTarget + '.step' } });
  const reopenedText = textOf(reopened);
  assert.equal(reopened.isError, false, reopenedText);
  const reopenedModel = /as model (\S+);/.exec(reopenedText)[1];
  const reopenedMass = JSON.parse(textOf(await client.callTool({ name: 'mass_properties', arguments: { model_id: reopenedModel } })));
  assert.ok(Math.abs(reopenedMass.volume - 1000) < 1e-3, JSON.stringify(reopenedMass));
  await client.callTool({ name: 'close_model', arguments: { model_id: reopenedModel } });
  await client.close();

  // The compact tool set builds the worked plate of its instructions one
  // feature at a time.
  client = await connect({ VANTOREL_MCP_LOG: 'debug' }, ['--profile', 'core'], 'vantorel-e2e-core');
  const plateText = textOf(await client.callTool({ name: 'new_part', arguments: { name: 'Plate' } }));
  const plate = /^Created part (\S+) /.exec(plateText)[1];
  const call = async (name, args) => {
    const r = await client.callTool({ name, arguments: { model_id: plate, ...args } });
    assert.equal(r.isError, false, `${name}: ${textOf(r)}`);
    return textOf(r);
  };
  await call('set_parameters', { values: { width: 80, depth: 50, thickness: 8, hole_d: 6, margin: 10 } });
  await call('add_feature', { feature: { id: 'base_sk', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', center: [0, 0], width: 'width', height: 'depth' }] } });
  // Flat members and "operation": "add" on the first solid, as small models send them.
  await call('add_feature', { id: 'base', type: 'extrude', sketch: 'base_sk', distance: 'thickness', operation: 'add' });
  await call('add_feature', { feature: { id: 'holes', type: 'hole', plane: { base: 'XY', offset: 'thickness' }, symmetric: { x: 'width/2-margin', y: 'depth/2-margin' }, diameter: 'hole_d', through: true } });
  const platePart = JSON.parse(await call('get_part', {}));
  assert.equal(platePart.document, undefined);
  assert.equal(platePart.bodyCount, 1);
  assert.ok(platePart.parameters.includes('width = 80'), JSON.stringify(platePart.parameters));
  const plateMass = JSON.parse(await call('mass_properties', {}));
  assert.ok(Math.abs(plateMass.volume - (80 * 50 * 8 - 4 * Math.PI * 9 * 8)) < 0.5, JSON.stringify(plateMass));
  console.log('vantorel-mcp built and saved a part in the real desktop program');
});
