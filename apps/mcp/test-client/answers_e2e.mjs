// An AI client reads answers that must not mislead it, from the real
// desktop program: a counterbored hole counted once, a view placed over
// another named in the warnings, a close that says where the unsaved work
// went, refusals with advice that fits them, one volume for an imported
// exact body, and a bug report that names the model it describes.
// Usage: xvfb-run -a node answers_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

const jsonAfterFirstLine = (text) => JSON.parse(text.slice(text.indexOf('\n') + 1));
const malformed = 'An operation is malformed';

await withRealDesktop(mcpProgram, desktopProgram, async ({ call, root }) => {
  const answer = async (name, args) => {
    const a = await call(name, args);
    return { text: textOf(a), isError: a.isError };
  };
  const ok = async (name, args) => {
    const a = await answer(name, args);
    assert.equal(a.isError, false, `${name}: ${a.text}`);
    return a.text;
  };
  const newPart = async (name, features) => {
    const part = /^Created part (\S+) /.exec(await ok('new_part', { name }))[1];
    if (features.length > 0) {
      await ok('apply_operations', { model_id: part, operations: features.map((feature) => ({ op: 'add_feature', feature })) });
    }
    return part;
  };

  // A 40 x 20 x 10 plate with two M6 counterbored holes of one hole feature:
  // two holes, each with its counterbore.
  const plateFeatures = [
    { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', center: [0, 0], width: 40, height: 20 }] },
    { id: 'e1', type: 'extrude', sketch: 's1', distance: 10 },
  ];
  const plate = await newPart('Counterbored', [
    ...plateFeatures,
    { id: 'cb', type: 'hole', plane: { base: 'XY', offset: 10 }, points: [[-10, 0], [10, 0]], size: 'M6', through: true,
      counterbore: { diameter: 11, depth: 4 } },
  ]);
  const recognized = JSON.parse(await ok('recognize_features', { model_id: plate }));
  const body = recognized.bodies[0];
  assert.equal(body.counts.holes, 2, JSON.stringify(body));
  assert.deepEqual(body.holeSizes, { 'M6 counterbore (cb)': 2 }, JSON.stringify(body));
  for (const hole of body.holes) {
    assert.equal(hole.wizard.role, 'drill', JSON.stringify(hole));
    assert.equal(hole.counterbore?.diameter, 11, JSON.stringify(hole));
    assert.equal(hole.counterbore.partOf, hole.id, JSON.stringify(hole));
  }

  // The counterbored plate as STEP, opened again: one exact body with the
  // volume mass_properties gives, not the display mesh's.
  const step = path.join(root, 'out', 'counterbored.step');
  fs.mkdirSync(path.dirname(step), { recursive: true });
  await ok('export_model', { model_id: plate, path: step, format: 'step' });
  const opened = await ok('open_step_file', { path: step });
  const imported = /as model (\S+);/.exec(opened)[1];
  const importedBody = jsonAfterFirstLine(opened).bodies[0];
  const exactVolume = JSON.parse(await ok('mass_properties', { model_id: imported })).volume;
  const partVolume = JSON.parse(await ok('mass_properties', { model_id: plate })).volume;
  assert.equal(importedBody.exact, true, opened);
  assert.ok(Math.abs(importedBody.volume - exactVolume) < 1e-3, `${importedBody.volume} against ${exactVolume}`);
  assert.ok(Math.abs(exactVolume - partVolume) < 1e-3 * partVolume, `${exactVolume} against the part's ${partVolume}`);

  // A section view added to a 5:1 drawing of a plain 40 x 20 x 10 plate
  // finds no free place: the warnings name the view it lies over.
  const plain = await newPart('Plain plate', plateFeatures);
  const drawn = await ok('new_drawing', { source: plain, views: ['front'], scale: '5:1' });
  const drawing = /^Created drawing (\S+);/.exec(drawn)[1];
  const front = jsonAfterFirstLine(drawn).views[0].id;
  const added = await ok('apply_drawing_operations', { model_id: drawing, operations: [
    { op: 'add_view', view: { id: 'secA', type: 'section', parent: front, plane: { point: [0, 0], direction: 'vertical' } } },
  ] });
  const state = JSON.parse(await ok('get_drawing', { model_id: drawing }));
  const overlap = state.warnings.find((w) => w.startsWith('view secA overlaps view '));
  assert.equal(overlap, `view secA overlaps view ${front} on the sheet; move it to a free place or choose a smaller scale`,
               JSON.stringify(state.warnings));
  assert.ok(added.includes(overlap), added);

  // Refusals that are no malformed request say so.
  const fresh = await newPart('Empty', []);
  const undone = await answer('undo', { model_id: fresh });
  assert.equal(undone.isError, true);
  assert.ok(undone.text.startsWith('Vantorel error [bad_request]: nothing to undo\nHint: The model has no earlier change'), undone.text);
  assert.ok(!undone.text.includes(malformed), undone.text);
  const weighed = await answer('mass_properties', { model_id: fresh });
  assert.equal(weighed.isError, true);
  assert.ok(weighed.text.startsWith('Vantorel error [bad_request]: the part has no bodies\nHint: The part has no solid yet'), weighed.text);
  assert.ok(!weighed.text.includes(malformed), weighed.text);

  // A bug report names the model it describes; where that is not the model
  // this session worked on last, it says so.
  await ok('mass_properties', { model_id: plain });
  const report = await ok('prepare_bug_report', { title: 'Which model', what_happened: 'checking the described model', expected: 'its id', include_model_info: true, open_mail_app: false });
  const details = JSON.parse(report.slice(report.indexOf('\n\n') + 2, report.indexOf('\n\n--- report text')));
  const described = details.describedModel;
  assert.ok(described && described.modelId && described.name, report);
  assert.ok(report.includes(`The report describes model ${described.modelId} "${described.name}" (${described.kind}), ${described.chosenAs}.`), report);
  assert.ok(report.includes(`\n- Id: ${described.modelId}\n`), report);
  const listed = JSON.parse(await ok('list_models', {})).models.find((m) => m.modelId === described.modelId);
  assert.equal(listed?.name, described.name, report);
  assert.equal(report.includes(`This session last worked on ${plain}, which the report does not describe`), described.modelId !== plain, report);

  // Springs are built through profile copies: their figures are not called
  // exact and say how near they are, here for the reference's spring (whole
  // turns) and for others of other sizes, a part turn more and a square wire.
  // A pipe bend is the exact sweep: no note, the exact figure. The exact
  // volume is the profile's area times the way its centre travels.
  const kExactShare = 1e-3;
  const sweeps = [
    { name: 'Spring', area: Math.PI * 1.5 * 1.5, travel: 2 * Math.PI * 20 * 5, reference: 4440,
      features: [{ id: 'wire_sk', type: 'sketch', plane: { base: 'XZ' }, profiles: [{ kind: 'circle', center: [20, 0], diameter: 3 }] },
        { id: 'spring', type: 'sweep', sketch: 'wire_sk', path: { helix: { radius: 20, pitch: 8, turns: 5, axis: 'Z', origin: [0, 0, 0] } } }] },
    { name: 'Square spring', area: 16, travel: 2 * Math.PI * 8 * 1.04,
      features: [{ id: 'sq', type: 'sketch', plane: { base: 'XZ' }, profiles: [{ kind: 'rect', center: [8, 0], width: 4, height: 4 }] },
        { id: 'coil', type: 'sweep', sketch: 'sq', path: { helix: { radius: 8, pitch: 9, turns: 1.04 } } }] },
    { name: 'Bend', area: 9 * Math.PI, travel: 50 + (Math.PI / 2) * 20, exact: true,
      features: [{ id: 'ring', type: 'sketch', plane: { base: 'XZ' }, profiles: [{ kind: 'circle', center: [0, 0], diameter: 6 }] },
        { id: 'pipe', type: 'sweep', sketch: 'ring', path: { plane: { base: 'XY' }, start: [0, 0], segments: [{ line: [0, 50] },
          { arc: { through: [20 - 20 * Math.cos(Math.PI / 4), 50 + 20 * Math.sin(Math.PI / 4)], to: [20, 70] } }] } }] },
  ];
  for (const sweep of sweeps) {
    const id = sweep.features[1].id;
    const built = await newPart(sweep.name, []);
    const applied = await ok('apply_operations', { model_id: built, operations: sweep.features.map((feature) => ({ op: 'add_feature', feature })) });
    const mass = JSON.parse(await ok('mass_properties', { model_id: built }));
    const exact = sweep.area * sweep.travel;
    if (sweep.exact) {
      assert.ok(!applied.includes('"accuracy"'), applied);
      assert.notEqual(mass.exact, false, JSON.stringify(mass));
      assert.equal(mass.accuracy, undefined, JSON.stringify(mass));
      assert.ok(Math.abs(mass.volume - exact) <= 1e-3, `${sweep.name}: ${mass.volume} against ${exact}`);
      continue;
    }
    assert.ok(applied.includes(`"accuracy": [\n    "${id}: a sweep`), applied);
    assert.equal(mass.exact, false, JSON.stringify(mass));
    assert.ok(mass.accuracy[0].startsWith(`${id}: a sweep`), JSON.stringify(mass));
    assert.ok(mass.accuracy[0].includes('less than 0.1 % below those of the exact sweep'), JSON.stringify(mass));
    assert.ok(mass.volume < exact && mass.volume > exact * (1 - kExactShare), `${sweep.name}: ${mass.volume} against ${exact}`);
    if (sweep.reference) assert.equal(Math.round(mass.volume / 10) * 10, sweep.reference, `${mass.volume}`);
    const body = JSON.parse(await ok('get_part', { model_id: built })).bodies[0].bodyId;
    const measured = JSON.parse(await ok('measure', { model_id: built, a: { kind: 'body', body_id: body } }));
    assert.equal(measured.exact, false, JSON.stringify(measured));
    assert.ok(measured.accuracy[0].startsWith(`${id}: a sweep`), JSON.stringify(measured));
  }
  const plainBody = JSON.parse(await ok('get_part', { model_id: plain })).bodies[0].bodyId;
  const boxed = JSON.parse(await ok('measure', { model_id: plain, a: { kind: 'body', body_id: plainBody } }));
  assert.equal(boxed.exact, true, JSON.stringify(boxed));
  assert.equal(boxed.accuracy, undefined, JSON.stringify(boxed));

  // Closing an edited part keeps its changes for recovery, and the answer says where.
  await ok('apply_operations', { model_id: plain, operations: [{ op: 'rename_part', name: 'Plain plate 2' }] });
  const closed = await ok('close_model', { model_id: plain });
  assert.match(closed, new RegExp(`^Closed model ${plain} and removed it from the Vantorel window\\. The unsaved changes of .+ \\(revision \\d+\\) were kept as the recovery snapshot \\S+; Vantorel offers to reopen it at its next start\\.$`));
});
console.log('vantorel-mcp read a counterbored plate, an overlapping view, kept work, fitting refusals, an exact import and a named bug report');
