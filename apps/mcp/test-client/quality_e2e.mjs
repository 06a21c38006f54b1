// An AI client checks surface quality and manufacturability of parts it
// built in the real desktop program: a block with filleted top edges goes
// through analyze_surfaces (with a full report on disk), a thin-walled box
// through check_design. One desktop start for the whole run.
// Usage: xvfb-run -a node quality_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

// The JSON block that follows a line "Structured result (JSON):".
const structured = (text) => JSON.parse(text.slice(text.indexOf('\nStructured result (JSON):\n') + 27));

// Every object's keys in byte order, at every depth.
function assertSortedKeys(value, where = '$') {
  if (Array.isArray(value)) {
    value.forEach((item, i) => assertSortedKeys(item, `${where}[${i}]`));
  } else if (value && typeof value === 'object') {
    const keys = Object.keys(value);
    const sorted = [...keys].sort((x, y) => Buffer.compare(Buffer.from(x), Buffer.from(y)));
    assert.deepEqual(keys, sorted, `keys of ${where}`);
    for (const key of keys) assertSortedKeys(value[key], `${where}.${key}`);
  }
}

await withRealDesktop(mcpProgram, desktopProgram, async ({ call, root, config }) => {
  const part = async (name, features) => {
    const model = /^Created part (\S+) /.exec(textOf(await call('new_part', { name })))[1];
    const applied = await call('apply_operations', { model_id: model, operations: features.map((feature) => ({ op: 'add_feature', feature })) });
    assert.equal(applied.isError, false, textOf(applied));
    return model;
  };

  // 40 x 30 x 10 with the four top edges rounded at r 3.
  const rounded = await part('Rounded', [
    { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', width: 40, height: 30 }] },
    { id: 'e1', type: 'extrude', sketch: 's1', distance: 10 },
    { id: 'f1', type: 'fillet', edges: { plane: 'max_z' }, radius: 3 },
  ]);
  const reportFile = path.join(root, 'reports', 'surf.json');
  const analysed = await call('analyze_surfaces', { model_id: rounded, spec: { required: 'G2' }, report_path: '~/reports/surf.json' });
  const analysedText = textOf(analysed);
  assert.equal(analysed.isError, false, analysedText);
  assert.match(analysedText, new RegExp(`^Surface analysis of ${rounded} \\(revision \\d+\\): 20 edges checked, 10 faces, `));
  assert.ok(analysedText.includes(`\nFull report written to ${reportFile}.\n`), analysedText);
  const result = structured(analysedText);
  assert.equal(result.modelId, rounded);
  assert.equal(result.reportPath, reportFile);
  assert.equal(result.spec.required, 'G2');
  // Nothing reaches G2: the box's sharp edges and the fillets' corner
  // mitres stop at G0, the fillets' tangent joins at G1 (their curvature
  // jumps by 1/r); the sharp ones come first.
  assert.equal(result.passingEdges + result.summary.failing, result.summary.edgesChecked);
  assert.deepEqual(result.summary.byContinuity, { g0: 12, g1: 8, g2: 0, none: 0 });
  const achieved = result.failingEdges.map((edge) => edge.achieved);
  assert.deepEqual(achieved, [...Array(12).fill('G0'), ...Array(8).fill('G1')], JSON.stringify(result.failingEdges));
  for (const edge of result.failingEdges.slice(12)) {
    assert.ok(edge.maxAngleDeg < 0.1 && Math.abs(edge.maxCurvatureDiff - 1 / 3) < 1e-3, JSON.stringify(edge));
  }
  // The two kinds of shortfall are counted apart, each in its own unit.
  assert.match(analysedText, /\nIssue groups:\n- error: 12 × edges below the required continuity \(89\.\d\d–90\.00 °\)\n- error: 8 × edges below the required continuity \(100\.00 %\)\n/);
  assert.deepEqual(result.issues.map((issue) => issue.edgeId), [result.failingEdges[0].edgeId, result.failingEdges[12].edgeId]);

  // The report holds the reply whole: every edge, sorted keys, unrounded
  // numbers, no final newline.
  const reportText = fs.readFileSync(reportFile, 'utf8');
  assert.ok(reportText.startsWith('{\n  "edges": [') && !reportText.endsWith('\n'), reportText.slice(0, 80));
  const report = JSON.parse(reportText);
  assertSortedKeys(report);
  assert.equal(report.edges.length, 20);
  assert.deepEqual(report.edges.map((e) => e.edgeId).sort((x, y) => x - y), [...Array(20).keys()]);
  const listedEdge = result.failingEdges.find((edge) => edge.maxCurvatureDiff > 0);
  const fullEdge = report.edges.find((edge) => edge.edgeId === listedEdge.edgeId);
  assert.ok(Math.abs(fullEdge.maxCurvatureDiff - listedEdge.maxCurvatureDiff) < 1e-4 * listedEdge.maxCurvatureDiff);

  // Asked for G1, the fillets pass and only the twelve G0 edges are listed;
  // the second report replaces the first.
  const relaxed = structured(textOf(await call('analyze_surfaces', { model_id: rounded, spec: { required: 'G1' }, report_path: reportFile })));
  assert.deepEqual([relaxed.passingEdges, relaxed.summary.failing, relaxed.summary.edgesChecked], [8, 12, 20]);
  assert.ok(relaxed.failingEdges.every((edge) => edge.achieved === 'G0'), JSON.stringify(relaxed.failingEdges));
  assert.equal(JSON.parse(fs.readFileSync(reportFile, 'utf8')).edges.filter((edge) => edge.passes).length, 8);

  // A path naming a file that is no report (here the desktop's own
  // control.json) is refused before anything runs, and the file stays.
  const controlFile = path.join(root, 'config', 'com.vantorel.desktop', 'control.json');
  const controlBytes = fs.readFileSync(controlFile);
  const refused = await call('analyze_surfaces', { model_id: rounded, report_path: controlFile });
  assert.equal(refused.isError, true);
  assert.equal(textOf(refused), 'Invalid arguments [bad_request]: report_path names an existing file that is not a surface report; choose a new file name');
  assert.deepEqual(fs.readFileSync(controlFile), controlBytes);
  assert.equal(JSON.parse(controlBytes).token, config.token);

  // A 40 x 30 x 20 box hollowed to 0.3 mm walls, open at the top: FDM
  // printing wants 0.8 mm.
  const thin = await part('Thin', [
    { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', width: 40, height: 30 }] },
    { id: 'e1', type: 'extrude', sketch: 's1', distance: 20 },
    { id: 'h1', type: 'shell', thickness: 0.3, openFaces: { normal: '+Z' } },
  ]);
  const checked = await call('check_design', { model_id: thin, process: 'print_fdm' });
  assert.equal(checked.isError, false, textOf(checked));
  const design = JSON.parse(textOf(checked));
  assert.equal(design.modelId, thin);
  assert.equal(design.process, 'print_fdm');
  assert.equal(design.limits.minWall, 0.8);
  const walls = design.issues.filter((issue) => issue.rule === 'min_wall');
  // Bottom and four sides.
  assert.equal(walls.length, 5, JSON.stringify(design.issues));
  for (const wall of walls) {
    assert.equal(wall.severity, 'error');
    assert.ok(Math.abs(wall.value - 0.3) < 0.02, JSON.stringify(wall));
  }
  assert.equal(design.summary.errors, design.issues.filter((issue) => issue.severity === 'error').length);
  assert.equal(design.issuesNotListed, undefined);
  assert.match(design.next, /^5 error\(s\), 0 warning\(s\)\. /);

  const one = JSON.parse(textOf(await call('check_design', { model_id: thin, process: 'print_fdm', max_issues: 1 })));
  assert.equal(one.issues.length, 1);
  assert.equal(one.issues[0].rule, 'min_wall');
  assert.equal(one.issuesNotListed, '4 more issues (lower severity) not listed; pass max_issues to see more');
  assert.deepEqual(one.summary, design.summary);

  // The rounded block is fine to print.
  const solid = JSON.parse(textOf(await call('check_design', { model_id: rounded, process: 'print_fdm' })));
  assert.deepEqual(solid.issues.filter((issue) => issue.severity === 'error'), []);
});
console.log('vantorel-mcp analysed the surfaces of a filleted block and checked a shelled box in the real desktop program');
