// The engine as the assistants' view requests see it: the narrow surface of
// RequestViewport, answered by one ViewerEngine.
import type { CaptureOptions as RequestCaptureOptions, RequestViewport } from "../assistant/ui_requests";
import type { DisplayMode, EntityRef } from "../store/ui_store";
import type { EnvironmentPreset } from "./render_settings";
import type { Vec3 } from "./scene_math";
import type { StandardView } from "./view_math";
import type { ViewerEngine } from "./viewer_engine";

export function requestViewport(engine: ViewerEngine): RequestViewport {
  const back = (): Vec3 => {
    const d = engine.viewDirection();
    return [-d[0], -d[1], -d[2]];
  };
  return {
    getProjection: () => engine.getProjection(),
    fitAll: () => engine.fitAll(),
    fitBox: (box) => engine.setViewDirection(back(), { fit: true, fitBox: box }),
    setView: (name, o) => engine.setView(name as StandardView, { fit: o.fit, ...(o.fitBox ? { fitBox: o.fitBox } : {}) }),
    setViewDirection: (d, o) => engine.setViewDirection(d, { fit: o.fit, ...(o.fitBox ? { fitBox: o.fitBox } : {}) }),
    sectionPlane: (axis, offset, flip) => engine.sectionForAxis(axis, offset, flip),
    removeBody: (key) => engine.removeBody(key),
    bodiesBox: (keys) => engine.boundsOf(keys.map((k) => ({ bodyId: k, kind: "body" as const }))),
    setSelection: (refs: EntityRef[]) => engine.setSelection(refs),
    getSelection: () =>
      engine.getSelection().map((r) => {
        const info = engine.getEntityInfo(r);
        return {
          ...r,
          ...(r.kind === "face" && info?.area !== undefined ? { area: info.area } : {}),
          ...(r.kind === "edge" && info?.length !== undefined ? { length: info.length } : {}),
          ...(r.kind === "vertex" && info?.point ? { point: info.point } : {}),
        };
      }),
    setDisplayMode: (mode: DisplayMode) => engine.setDisplayMode(mode),
    isCurvatureDisplay: () => engine.getDisplayMode() === "curvature",
    hasCurvatureColours: (keys, kind) => engine.hasCurvatureColorsFor(keys, kind),
    getEnvironment: () => engine.getEnvironment(),
    capture: async (views, o: RequestCaptureOptions) => {
      const list = views.map((v) => (v.direction ? { from: v.direction, name: v.name } : v.name));
      const section = o.section === "off" ? null : o.section === "window" ? undefined : o.section;
      const images = await engine.capture(list, { width: o.width, height: o.height }, {
        projection: o.projection,
        quality: o.quality,
        background: o.background,
        environment: o.environment as EnvironmentPreset,
        ...(section !== undefined ? { section } : {}),
        includeReferences: o.includeReferences,
        bodies: o.bodies,
      });
      return images.map((i) => (typeof i === "string" ? i : ""));
    },
  };
}
