// An AI client draws, measures, converts and styles a block in the real
// desktop program: the official MCP client starts vantorel-mcp over stdio,
// which reaches vantorel-desktop (started here with fresh HOME and XDG
// folders, under the caller's X server) through control.json and the
// control socket. `pdftotext` reads the exported drawing.
// Usage: node drawing_e2e.mjs <vantorel-mcp> <vantorel-desktop>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { textOf, withRealDesktop } from './real_desktop.mjs';

const [mcpProgram, desktopProgram] = process.argv.slice(2);

// The entities of a DXF file, each its type and its (code, value) pairs.
function dxfEntities(file) {
  const lines = fs.readFileSync(file, 'utf8').split(/\r?\n/);
  const entities = [];
  for (let i = 0; i + 1 < lines.length; i += 2) {
    const code = Number(lines[i].trim()), value = lines[i + 1].trim();
    if (code === 0) entities.push({ type: value, g: [] });
    else if (entities.length) entities[entities.length - 1].g.push([code, value]);
  }
  return entities;
}
const get = (e, code) => Number(e.g.find(([c]) => c === code)?.[1]);
const layer = (e) => e.g.find(([c]) => c === 8)?.[1];

// The VISIBLE layer of a DXF file: the open ends of its lines, arcs and
// open polylines ([x, y, entity]), its arcs and circles ({r}), and how many
// polylines it draws.
function visibleDxf(file) {
  const entities = dxfEntities(file);
  const out = { ends: [], arcs: 0, rounds: [], polylines: 0 };
  for (let k = 0; k < entities.length; ++k) {
    const e = entities[k];
    if (layer(e) !== 'VISIBLE') continue;
    if (e.type === 'LINE') {
      out.ends.push([get(e, 10), get(e, 20), k], [get(e, 11), get(e, 21), k]);
    } else if (e.type === 'ARC') {
      ++out.arcs;
      out.rounds.push({ r: get(e, 40) });
      for (const a of [get(e, 50), get(e, 51)]) {
        const t = (a * Math.PI) / 180;
        out.ends.push([get(e, 10) + get(e, 40) * Math.cos(t), get(e, 20) + get(e, 40) * Math.sin(t), k]);
      }
    } else if (e.type === 'CIRCLE') {
      out.rounds.push({ r: get(e, 40) });
    } else if (e.type === 'POLYLINE') {
      ++out.polylines;
      if (get(e, 70) === 1) continue;
      const vertices = [];
      for (let v = k + 1; v < entities.length && entities[v].type === 'VERTEX'; ++v) vertices.push(entities[v]);
      const at = (v) => [get(v, 10), get(v, 20), k];
      out.ends.push(at(vertices[0]), at(vertices[vertices.length - 1]));
    }
  }
  return out;
}

// Every open end meets another entity's within 1 µm of the sheet.
function assertClosed(ends, file) {
  for (const [x, y, k] of ends) {
    const met = ends.some(([u, v, j]) => j !== k && Math.hypot(u - x, v - y) <= 1e-3);
    assert.ok(met, `an open end at (${x}, ${y}) in ${file}`);
  }
}

// How far (x, y) lies from the VISIBLE entities of a DXF file other than
// entity `skip`: its lines, arcs, circles and polylines' segments.
function visibleDistance(file, x, y, skip) {
  const entities = dxfEntities(file);
  const toSegment = (ax, ay, bx, by) => {
    const dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    const t = len2 > 0 ? Math.min(1, Math.max(0, ((x - ax) * dx + (y - ay) * dy) / len2)) : 0;
    return Math.hypot(x - ax - t * dx, y - ay - t * dy);
  };
  let nearest = Infinity;
  for (let k = 0; k < entities.length; ++k) {
    const e = entities[k];
    if (k === skip || layer(e) !== 'VISIBLE') continue;
    if (e.type === 'LINE') {
      nearest = Math.min(nearest, toSegment(get(e, 10), get(e, 20), get(e, 11), get(e, 21)));
    } else if (e.type === 'CIRCLE' || e.type === 'ARC') {
      const cx = get(e, 10), cy = get(e, 20), r = get(e, 40);
      let a = (Math.atan2(y - cy, x - cx) * 180) / Math.PI;
      const from = e.type === 'ARC' ? get(e, 50) : 0, to = e.type === 'ARC' ? get(e, 51) : 360;
      const sweep = (((to - from) % 360) + 360) % 360 || 360, at = (((a - from) % 360) + 360) % 360;
      if (at <= sweep) nearest = Math.min(nearest, Math.abs(Math.hypot(x - cx, y - cy) - r));
      for (const b of [from, to]) {
        const t = (b * Math.PI) / 180;
        nearest = Math.min(nearest, Math.hypot(x - cx - r * Math.cos(t), y - cy - r * Math.sin(t)));
      }
    } else if (e.type === 'POLYLINE') {
      const v = [];
      for (let j = k + 1; j < entities.length && entities[j].type === 'VERTEX'; ++j) v.push([get(entities[j], 10), get(entities[j], 20)]);
      if (get(e, 70) === 1 && v.length) v.push(v[0]);
      for (let j = 1; j < v.length; ++j) nearest = Math.min(nearest, toSegment(...v[j - 1], ...v[j]));
    }
  }
  return nearest;
}

// The scale a view's "a:b" text names.
const ratio = (text) => { const [a, b] = text.split(':').map(Number); return a / b; };

await withRealDesktop(mcpProgram, desktopProgram, async ({ client, root }) => {
  const call = async (name, args) => {
    const answer = await client.callTool({ name, arguments: args });
    return { text: textOf(answer), isError: answer.isError };
  };
  const ok = async (name, args) => {
    const a = await call(name, args);
    assert.equal(a.isError, false, `${name}: ${a.text}`);
    return a.text;
  };
  const jsonAfterFirstLine = (text) => JSON.parse(text.slice(text.indexOf('\n') + 1));

  // The 40 x 30 x 10 block with a 6 mm hole through its middle.
  const created = await ok('new_part', { name: 'Block' });
  const part = /^Created part (\S+) /.exec(created)[1];
  await ok('apply_operations', { model_id: part, operations: [
    { op: 'add_feature', feature: { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'rect', center: [0, 0], width: 40, height: 30 }] } },
    { op: 'add_feature', feature: { id: 'e1', type: 'extrude', sketch: 's1', distance: 10 } },
    { op: 'add_feature', feature: { id: 'h1', type: 'hole', plane: { base: 'XY', offset: 10 }, points: [[0, 0]], diameter: 6, through: true } },
  ] });

  // A drawing of it: the top view shows the one hole.
  const drawn = await ok('new_drawing', { source: part, views: ['front', 'top', 'iso'], sheet_size: 'A4', title_block: { title: 'Block plate' } });
  const drawing = /^Created drawing (\S+);/.exec(drawn)[1];
  const summary = jsonAfterFirstLine(drawn);
  const [front, top] = summary.views;  // in the order asked: front, top, iso
  assert.ok(top, drawn);
  assert.equal(top.holes.length, 1, JSON.stringify(top));
  assert.equal(top.holes[0].diameter, 6.0);

  const long = front.edges.find((e) => e.shape === 'line' && Math.abs(Math.abs(e.a[0] - e.b[0]) - 40) < 1e-6);
  assert.ok(long, JSON.stringify(front.edges));
  const dimension = { op: 'add_dimension', dimension: { view: front.id, kind: 'horizontal', refs: [long.id] } };
  const dry = await ok('apply_drawing_operations', { model_id: drawing, operations: [dimension], dry_run: true });
  assert.ok(dry.startsWith('Dry run OK: 1 operation(s) validated; NOTHING was committed.\n'), dry);
  const before = JSON.parse(await ok('get_drawing', { model_id: drawing }));
  assert.equal(before.revision, summary.revision);
  const applied = await ok('apply_drawing_operations', { model_id: drawing, operations: [dimension] });
  assert.match(applied, new RegExp(`^Applied 1 operation\\(s\\) to drawing ${drawing}: now at revision ${summary.revision + 1} \\(one undo step\\)\\.\\n`));
  const missing = await call('apply_drawing_operations', { model_id: drawing, operations: [{ op: 'remove_view', id: 'no-such-view' }] });
  assert.equal(missing.isError, true);
  assert.ok(missing.text.endsWith('\nNothing was changed: the whole batch was rolled back. Fix the failing operation (opIndex) and send the corrected batch again; get_drawing lists valid view and edge ids.'), missing.text);
  const after = JSON.parse(await ok('get_drawing', { model_id: drawing }));
  assert.equal(after.revision, summary.revision + 1);

  // PDF to a path without extension: the format names it.
  const target = path.join(root, 'out', 'plate');
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const pdf = await ok('export_drawing', { model_id: drawing, path: target, format: 'pdf' });
  assert.match(pdf, /^Wrote pdf drawing to .*plate\.pdf \(\d+\.\d KB\)\.$/);
  const pdfText = execFileSync('pdftotext', [target + '.pdf', '-']).toString('utf8');
  assert.ok(pdfText.includes('40'), pdfText);
  assert.ok(pdfText.includes('Block plate'), pdfText);
  await ok('apply_drawing_operations', { model_id: drawing, operations: [{ op: 'add_sheet' }] });
  const dxf = await ok('export_drawing', { model_id: drawing, path: target + '.dxf' });
  const files = /^Wrote 2 dxf files, one per sheet \(\d+\.\d KB\): (.+)$/.exec(dxf);
  assert.ok(files, dxf);
  for (const f of files[1].split(', ')) assert.ok(fs.existsSync(f), f);

  // A block rounded on its top, seen from above: its outline is four exact
  // corner arcs and four sides, all listed, and the DXF draws it closed.
  const rounded = /^Created part (\S+) /.exec(await ok('new_part', { name: 'Rounded' }))[1];
  await ok('apply_operations', { model_id: rounded, operations: [
    { op: 'add_feature', feature: { id: 'b', type: 'box', size: [60, 40, 20], center: [0, 0, 10] } },
    { op: 'add_feature', feature: { id: 'f1', type: 'fillet', edges: { parallel: 'Z' }, radius: 5 } },
    { op: 'add_feature', feature: { id: 'f2', type: 'fillet', edges: { plane: 'max_z' }, radius: 2 } },
  ] });
  const roundedDrawn = await ok('new_drawing', { source: rounded, views: ['top'], auto_dimension: false });
  const roundedDrawing = /^Created drawing (\S+);/.exec(roundedDrawn)[1];
  const [plan] = jsonAfterFirstLine(roundedDrawn).views;
  assert.equal(plan.edges.length, 8, JSON.stringify(plan.edges));
  const corners = plan.edges.filter((e) => e.shape === 'arc');
  assert.equal(corners.length, 4, JSON.stringify(plan.edges));
  for (const c of corners) assert.ok(Math.abs(c.radius - 5) < 1e-6, JSON.stringify(c));
  const planDxf = path.join(root, 'out', 'rounded.dxf');
  await ok('export_drawing', { model_id: roundedDrawing, path: planDxf });
  const { ends, arcs: arcsDrawn } = visibleDxf(planDxf);
  assert.equal(arcsDrawn, 4);
  assertClosed(ends, planDxf);

  // A ring (a tube r 5 about a circle R 20) and a ball R 10, outlined where
  // no model edge lies: listed and drawn as their exact circles, arcs and
  // lines, closed, with no polyline in the DXF.
  for (const [name, features, top, front] of [
    ['Ring', [
      { id: 's1', type: 'sketch', plane: { base: 'XZ' }, profiles: [{ kind: 'circle', center: [20, 0], diameter: 10 }] },
      { id: 'r1', type: 'revolve', sketch: 's1', axis: { origin: [0, 0], direction: [0, 1] } },
    ], [25, 15], [5]],
    ['Ball', [{ id: 's', type: 'sphere', radius: 10 }], [10], [10]],
  ]) {
    const id = /^Created part (\S+) /.exec(await ok('new_part', { name }))[1];
    await ok('apply_operations', { model_id: id, operations: features.map((feature) => ({ op: 'add_feature', feature })) });
    const made = await ok('new_drawing', { source: id, views: ['front', 'top'], auto_dimension: false });
    const drawingId = /^Created drawing (\S+);/.exec(made)[1];
    const views = JSON.parse(await ok('get_drawing', { model_id: drawingId })).views;
    for (const [view, radii] of [[views[0], front], [views[1], top]]) {
      for (const r of radii) {
        const round = view.edges.find((e) => (e.shape === 'circle' || e.shape === 'arc') && Math.abs(e.radius - r) < 1e-6);
        assert.ok(round, `${name} ${view.id}: no circle R ${r} in ${JSON.stringify(view.edges)}`);
      }
      assert.ok(!view.edges.some((e) => e.shape === 'curve'), `${name} ${view.id}: ${JSON.stringify(view.edges)}`);
    }
    const file = path.join(root, 'out', `${name}.dxf`);
    await ok('export_drawing', { model_id: drawingId, path: file });
    const dxf = visibleDxf(file);
    assert.equal(dxf.polylines, 0, `${name}: polylines in ${file}`);
    const scale = ratio(views[1].scale);
    for (const r of [...top, ...front])
      assert.ok(dxf.rounds.some((c) => Math.abs(c.r - r * scale) < 1e-6), `${name}: no DXF circle R ${r * scale}`);
    assertClosed(dxf.ends, file);
  }

  // A drafted cup (Ø60, 1° draft, bottom round 3, shelled 2) with four
  // drain holes Ø4 in its floor: in its iso view the side outlines run the
  // wall's whole height (they were stubs of 0.8 to 5.6 mm), and every end
  // of the DXF's visible lines lies on another within 1 µm of the sheet.
  const cup = /^Created part (\S+) /.exec(await ok('new_part', { name: 'Cup' }))[1];
  await ok('apply_operations', { model_id: cup, operations: [
    { id: 's1', type: 'sketch', plane: { base: 'XY' }, profiles: [{ kind: 'circle', center: [0, 0], diameter: 60 }] },
    { id: 'e1', type: 'extrude', sketch: 's1', distance: 40, draftAngle: 1 },
    { id: 'f1', type: 'fillet', edges: { plane: 'min_z' }, radius: 3 },
    { id: 'sh', type: 'shell', thickness: 2, openFaces: { normal: '+Z' } },
    { id: 'h', type: 'cylinder', radius: 2, height: 8, base: [15, 0, -2], operation: 'cut' },
    { id: 'p', type: 'circular_pattern', features: ['h'], axis: { origin: [0, 0, 0], direction: [0, 0, 1] }, count: 4 },
  ].map((feature) => ({ op: 'add_feature', feature })) });
  const cupDrawn = await ok('new_drawing', { source: cup, views: ['front', 'top', 'iso'], auto_dimension: false });
  const cupDrawing = /^Created drawing (\S+);/.exec(cupDrawn)[1];
  const cupDxf = path.join(root, 'out', 'cup.dxf');
  await ok('export_drawing', { model_id: cupDrawing, path: cupDxf });
  const cupEnds = visibleDxf(cupDxf).ends;
  assert.ok(cupEnds.length > 10, `${cupDxf}: ${cupEnds.length} ends`);
  for (const [x, y, k] of cupEnds) {
    const off = visibleDistance(cupDxf, x, y, k);
    assert.ok(off <= 1e-3, `an end at (${x}, ${y}) in ${cupDxf} lies ${off} mm from any other line`);
  }

  // A spring seen along its axis: the coil's seams the sheet draws are
  // listed without asking for all edges.
  const spring = /^Created part (\S+) /.exec(await ok('new_part', { name: 'Spring' }))[1];
  await ok('apply_operations', { model_id: spring, operations: [
    { op: 'add_feature', feature: { id: 'w', type: 'sketch', plane: { base: 'XZ' }, profiles: [{ kind: 'circle', center: [20, 0], diameter: 3 }] } },
    { op: 'add_feature', feature: { id: 'c', type: 'sweep', sketch: 'w', path: { helix: { radius: 20, pitch: 8, turns: 5 } } } },
  ] });
  const springDrawn = await ok('new_drawing', { source: spring, views: ['top'], auto_dimension: false });
  const [coil] = jsonAfterFirstLine(springDrawn).views;
  const seams = coil.edges.filter((e) => e.shape === 'curve');
  assert.ok(seams.length >= 2, JSON.stringify(coil.edges));

  // Measures of the top face and of top against bottom.
  const bodyId = jsonAfterFirstLine(created).bodies?.[0]?.bodyId ?? 'b0';
  const faces = JSON.parse(await ok('recognize_features', { model_id: part, include_planes: true })).bodies[0].planes;
  const topFace = faces.find((p) => p.normal?.[2] === 1);
  const bottomFace = faces.find((p) => p.normal?.[2] === -1);
  assert.ok(topFace && bottomFace, JSON.stringify(faces));
  const face = (f) => ({ kind: 'face', body_id: bodyId, id: f.faceId ?? f.id });
  const area = JSON.parse(await ok('measure', { model_id: part, a: face(topFace) }));
  assert.ok(Math.abs(area.a.area - (1200 - 9 * Math.PI)) < 1e-3, JSON.stringify(area));
  const apart = JSON.parse(await ok('measure', { model_id: part, a: face(topFace), b: face(bottomFace) }));
  assert.ok(Math.abs(apart.distance.value - 10) < 1e-6, JSON.stringify(apart));

  // The block as STEP, converted back into a part: its hole is recognized.
  const step = path.join(root, 'out', 'block.step');
  await ok('export_model', { model_id: part, path: step, format: 'step' });
  const opened = await ok('open_step_file', { path: step });
  const imported = /as model (\S+);/.exec(opened)[1];
  const converted = await ok('convert_to_part', { model_id: imported });
  const newPart = /into part (\S+) /.exec(converted)[1];
  const recognized = JSON.parse(await ok('recognize_features', { model_id: newPart }));
  assert.equal(recognized.bodies[0].holeSizes['Ø6 through'], 1, JSON.stringify(recognized.bodies[0]));

  // Aluminium: 2.7 g/cm³ of 11.71726 cm³.
  const set = await ok('set_material', { model_id: part, material: 'aluminium_6061' });
  assert.ok(set.startsWith(`Set material aluminium_6061 on part ${part}: now at revision `), set);
  const mass = JSON.parse(await ok('mass_properties', { model_id: part }));
  assert.ok(Math.abs(mass.mass_g - 31.6366) < 1e-3, JSON.stringify(mass));
  const library = JSON.parse(await ok('list_materials', { query: 'alumin' }));
  assert.equal(library.materials.find((m) => m.id === 'aluminium_6061').density, 2.7);

  // A bug report saved only: headline C, and the report exists.
  const report = await call('prepare_bug_report', { title: 'Test report', what_happened: 'nothing went wrong', expected: 'a saved draft', open_mail_app: false });
  assert.equal(report.isError, false, report.text);
  assert.ok(report.text.startsWith('DRAFT SAVED, NOTHING HAS BEEN SENT and no mail app was opened.'), report.text);
  const details = JSON.parse(report.text.slice(report.text.indexOf('\n\n') + 2, report.text.indexOf('\n\n--- report text')));
  const saved = details.reportPath.replace(/^~/, root);
  assert.ok(saved.endsWith('report.md') && fs.existsSync(saved), report.text);
  assert.ok(fs.realpathSync(saved).startsWith(fs.realpathSync(root)), details.reportPath);
  console.log('vantorel-mcp drew, measured, converted and styled a block in the real desktop program');
});
