// Answers stay within what an MCP client takes, from the real desktop
// program: a part whose sketch holds 60,000 lines (imported from a DXF) is
// shown cut with its counts, read back a feature and a page at a time, and
// its solution is shown cut too; the session outlives every such answer.
// A 10 MB name or expression is refused in a short sentence, and every later
// call answers as before.
// Usage: xvfb-run -a node sizes_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

// What the official client takes in one message (its read buffer), and the
// text an answer is shown whole up to.
const kClientMessageBytes = 10 * 1024 * 1024;
const kAnswerTextBudget = 1024 * 1024;
const kLines = 60000;

// Disjoint 1 mm lines on a grid of 300 columns, 2 mm apart.
const line = (i) => {
  const x = (i % 300) * 2;
  const y = Math.floor(i / 300) * 2;
  return [[x, y], [x + 1, y]];
};

await withRealDesktop(mcpProgram, desktopProgram, async ({ call, root }) => {
  const answer = async (name, args) => {
    const a = await call(name, args);
    const text = textOf(a);
    assert.ok(Buffer.byteLength(text) < kClientMessageBytes / 4, `${name}: ${Buffer.byteLength(text)} bytes`);
    return { text, isError: a.isError };
  };
  const ok = async (name, args) => {
    const a = await answer(name, args);
    assert.equal(a.isError, false, `${name}: ${a.text.slice(0, 2000)}`);
    return a.text;
  };

  const dxf = path.join(root, 'grid.dxf');
  const parts = ['0\nSECTION\n2\nENTITIES\n'];
  for (let i = 0; i < kLines; ++i) {
    const [[x1, y1], [x2, y2]] = line(i);
    parts.push(`0\nLINE\n8\n0\n10\n${x1}\n20\n${y1}\n30\n0\n11\n${x2}\n21\n${y2}\n31\n0\n`);
  }
  parts.push('0\nENDSEC\n0\nEOF\n');
  fs.writeFileSync(dxf, parts.join(''));
  const part = /^Created part (\S+) /.exec(await ok('new_part', { name: 'Grid' }))[1];
  await ok('import_dxf', { path: dxf, model_id: part, feature_id: 'grid' });

  // The whole part: under the budget, its long list cut with its count and
  // the call that reads the rest.
  const whole = await ok('get_part', { model_id: part });
  assert.ok(Buffer.byteLength(whole) <= kAnswerTextBudget, `${Buffer.byteLength(whole)} bytes`);
  const shown = JSON.parse(whole);
  const grid = shown.document.features.find((f) => f.id === 'grid');
  assert.equal(grid.entities.length, 100);
  assert.equal(grid.entitiesShown, `0-99 of ${kLines}`);
  assert.match(shown.documentNote, new RegExp(`\\(grid\\.entities ${kLines}\\)`), shown.documentNote);
  assert.ok(shown.documentNote.includes(`get_part {"model_id": "${part}", "feature": "grid", "start": 0}`),
    shown.documentNote);
  assert.ok(shown.features.some((f) => f.startsWith('grid (sketch) ')), JSON.stringify(shown.features));

  // One feature a page at a time, up to its last page.
  const first = JSON.parse(await ok('get_part', { model_id: part, feature: 'grid' }));
  assert.equal(first.feature.entities.length, 1000);
  assert.equal(first.feature.entitiesShown, `0-999 of ${kLines}`);
  assert.deepEqual([first.feature.entities[0].start, first.feature.entities[0].end], line(0));
  assert.ok(first.note.includes(`"feature": "grid", "start": 1000}`), first.note);
  const last = JSON.parse(await ok('get_part', { model_id: part, feature: 'grid', start: kLines - 400 }));
  assert.equal(last.feature.entities.length, 400);
  assert.deepEqual([last.feature.entities[399].start, last.feature.entities[399].end], line(kLines - 1));
  assert.equal(last.feature.entitiesShown, `${kLines - 400}-${kLines - 1} of ${kLines}`);
  assert.match(last.note, /This is the last page\./);
  const none = await answer('get_part', { model_id: part, feature: 'nope' });
  assert.equal(none.isError, true);
  assert.match(none.text, /has no feature "nope"; its features: grid/);
  const unpaged = await answer('get_part', { model_id: part, start: 5 });
  assert.equal(unpaged.isError, true);
  assert.match(unpaged.text, /`start` pages the lists of one feature: give `feature` too/);

  // The sketch solved whole: its solution is shown cut, with its counts.
  const sketch = { type: 'sketch', plane: { base: 'XY' },
    entities: Array.from({ length: kLines }, (_, i) => ({ id: `l${i}`, type: 'line', start: line(i)[0], end: line(i)[1] })) };
  const solved = JSON.parse(await ok('solve_sketch', { model_id: part, sketch }));
  assert.equal(solved.entities.length, 100);
  assert.equal(solved.entitiesShown, `0-99 of ${kLines}`);
  assert.match(solved.note, /^The solution is \d+ bytes as text, more than one answer shows/);
  assert.match(solved.note, new RegExp(`entities ${kLines}`));
  assert.match(solved.summary, /closed region/);

  // Texts of 10 MB: a part name is refused with the limit named and nothing
  // created, a rename too; a refused expression quotes only its head. No
  // later answer carries the text, and every call goes on.
  const huge = 'n'.repeat(10 * 1024 * 1024);
  const countModels = async () => (await ok('list_models', {})).split('\n').length;
  const modelsBefore = await countModels();
  const refusedName = await answer('new_part', { name: huge });
  assert.equal(refusedName.isError, true, refusedName.text.slice(0, 400));
  assert.match(refusedName.text, /the part name is 10485760 bytes long; names are limited to 1024 bytes/);
  assert.ok(Buffer.byteLength(refusedName.text) < 4096, `${Buffer.byteLength(refusedName.text)} bytes`);
  const refusedRename = await answer('apply_operations', { model_id: part, operations: [{ op: 'rename_part', name: huge }] });
  assert.equal(refusedRename.isError, true);
  assert.match(refusedRename.text, /names are limited to 1024 bytes/);
  assert.ok(Buffer.byteLength(refusedRename.text) < 4096, `${Buffer.byteLength(refusedRename.text)} bytes`);
  const refusedExpression = await answer('apply_operations', { model_id: part, operations: [
    { op: 'set_parameter', name: 'w', value: 'q'.repeat(10 * 1024 * 1024) }] });
  assert.equal(refusedExpression.isError, true);
  assert.ok(Buffer.byteLength(refusedExpression.text) < 4096, `${Buffer.byteLength(refusedExpression.text)} bytes`);
  assert.match(refusedExpression.text, /q{120}\u2026/);
  for (const tool of ['vantorel_status', 'list_models']) {
    const text = await ok(tool, {});
    assert.ok(Buffer.byteLength(text) < 64 * 1024 && !text.includes('nnnnnnnnnnnnnnnn'), `${tool}: ${Buffer.byteLength(text)} bytes`);
  }
  assert.equal(await countModels(), modelsBefore);
  await ok('render_views', { model_id: part, views: ['iso'], width: 320, height: 200 });
  await ok('close_model', { model_id: part });

  // The session goes on.
  assert.match(await ok('vantorel_status', {}), /"running": true/);
  console.log('vantorel-mcp kept every answer within what the client takes');
});
