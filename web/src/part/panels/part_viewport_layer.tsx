// Part editing's share of the viewport: cosmetic thread lines, reference
// images and their pointer handling, and the depth and extrude handles.
import { useEffect, useMemo, useReducer } from "react";
import { useUi } from "../../store/hooks";
import { threadLines, type ThreadRecord } from "../hole_tables";
import { PathImages, shownReferences, addCalibrationPoint, corners, geometry, referenceFrame, rotationKnob, toWorld, topCentre, type Placement, type ReferenceRecord, type Vec2 } from "../references";
import { ReferenceManipulator } from "../reference_flows";
import type { PartStateRecord } from "../part_state";
import { DepthHandleOverlay } from "./depth_handle_overlay";
import { ExtrudeHandleOverlay } from "./extrude_handle_overlay";
import { usePartController, usePartViewport, type PartViewportHooks } from "./part_context";
import { useUiStoreApi } from "../../store/hooks";

export function PartViewportLayer({ readImage }: { readImage?: (path: string) => Promise<string> }) {
  const hooks = usePartViewport();
  if (!hooks) return null;
  return <Layer hooks={hooks} readImage={readImage} />;
}

function Layer({ hooks, readImage }: { hooks: PartViewportHooks; readImage?: (path: string) => Promise<string> }) {
  const store = useUiStoreApi();
  const controller = usePartController();
  const parts = useUi((s) => s.parts);
  const active = useUi((s) => s.activeModelId);
  const edit = useUi((s) => s.referenceEdit);
  const [loaded, bump] = useReducer((n: number) => n + 1, 0);
  const images = useMemo(() => new PathImages(readImage ?? (() => Promise.reject(new Error("no image reader"))), bump), [readImage]);

  const [, viewChanged] = useReducer((n: number) => n + 1, 0);
  useEffect(() => hooks.onViewChange?.(viewChanged), [hooks]);

  const threads = active ? ((parts[active] as PartStateRecord | undefined)?.report?.threads as ThreadRecord[] | undefined) : undefined;
  useEffect(() => {
    hooks.setThreadLines?.(threadLines(Array.isArray(threads) ? threads : []));
  }, [hooks, threads]);

  useEffect(() => {
    hooks.setReferenceImages?.(shownReferences(parts as never, edit as never, (p) => images.get(p)));
  }, [hooks, parts, edit, images, loaded]);
  useEffect(() => () => hooks.setReferenceImages?.([]), [hooks]);

  useEffect(() => {
    if (!edit || !controller || !hooks.setPointerInterceptor) return;
    const modelId = edit.modelId;
    const reference = () => {
      const e = store.getState().referenceEdit;
      const state = store.getState().parts[modelId] as PartStateRecord | undefined;
      return ((state?.document.references ?? []).find((r) => r.id === e?.referenceId) as ReferenceRecord | undefined) ?? null;
    };
    const manipulator = new ReferenceManipulator({
      reference,
      report: () => (store.getState().parts[modelId] as PartStateRecord | undefined)?.report ?? null,
      mode: () => (store.getState().referenceEdit?.mode === "calibrate" ? "calibrate" : "move"),
      aspect: () => 0.75,
      pixelSize: () => hooks.pixelSize(),
      project: (p) => hooks.project(p),
      showDraft: (p: Placement | null) => {
        const e = store.getState().referenceEdit;
        if (e) store.getState().setReferenceEdit({ ...e, draft: p });
      },
      addPoint: (p: Vec2) => {
        const e = store.getState().referenceEdit;
        if (e) store.getState().setReferenceEdit({ ...e, points: addCalibrationPoint((e.points as Vec2[] | undefined) ?? [], p) });
      },
      send: (patch) => controller.apply(modelId, [{ op: "update_reference", id: reference()?.id, patch }]),
    });
    let claimed = false;
    const remove = hooks.setPointerInterceptor((e) => {
      const sample = { rayOrigin: e.rayOrigin, rayDirection: e.rayDirection, shift: e.shift, touch: e.touch };
      if (e.phase === "down") return (claimed = e.button === 0 && manipulator.press(sample));
      if (!claimed) return false;
      if (e.phase === "move") manipulator.move(sample);
      else if (e.phase === "up") {
        claimed = false;
        void manipulator.release(sample);
      } else {
        claimed = false;
        manipulator.cancel();
      }
      return true;
    });
    return () => remove?.();
  }, [edit?.modelId, edit?.referenceId, controller, hooks, store]);

  const handles = (() => {
    if (!edit || edit.mode === "calibrate") return null;
    const state = parts[edit.modelId] as PartStateRecord | undefined;
    const ref = (state?.document.references ?? []).find((r) => r.id === edit.referenceId) as ReferenceRecord | undefined;
    const frame = ref ? referenceFrame(ref, state?.report) : null;
    if (!ref || !frame) return null;
    const placement = (edit.draft as Placement | null | undefined) ?? ref.placement;
    const g = geometry(placement, 0.75);
    const screen = (p: Vec2) => hooks.project(toWorld(frame, p));
    const cs = corners(g).map(screen);
    const top = screen(topCentre(g));
    const knob = screen(rotationKnob(g, hooks.pixelSize()));
    return (
      <svg className="pointer-events-none absolute inset-0 h-full w-full overflow-visible">
        {top && knob && <line x1={top[0]} y1={top[1]} x2={knob[0]} y2={knob[1]} stroke="#2f7bf5" strokeWidth={1.5} />}
        {cs.map((c, i) => c && <rect key={i} x={c[0] - 5} y={c[1] - 5} width={10} height={10} rx={2} fill="white" stroke="#2f7bf5" strokeWidth={1.5} />)}
        {knob && <circle cx={knob[0]} cy={knob[1]} r={6} fill="#2f7bf5" stroke="white" strokeWidth={1.5} />}
      </svg>
    );
  })();
  return (
    <>
      {handles}
      <DepthHandleOverlay viewport={hooks} />
      <ExtrudeHandleOverlay viewport={hooks} size={hooks.size()} />
    </>
  );
}
