// Mounts one engine in its container for as long as the component lives,
// with the controls laid over its canvas.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { ViewerEngine, type EngineOptions } from "./viewer_engine";
import { ViewCube } from "./viewport_controls";

export interface ViewportHostProps {
  options?: EngineOptions;
  /** Called once the engine runs; what it returns is called before the engine is disposed. */
  onReady?: (engine: ViewerEngine) => (() => void) | void;
  onDispose?: () => void;
  /** The view cube shows unless this is false. */
  showViewCube?: boolean;
  /** Toolbars, panels and overlays drawn over the canvas once the engine exists. */
  overlay?: (engine: ViewerEngine) => ReactNode;
}

export function ViewportHost({ options, onReady, onDispose, showViewCube = true, overlay }: ViewportHostProps) {
  const container = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [engine, setEngine] = useState<ViewerEngine | null>(null);
  useEffect(() => {
    const el = container.current;
    if (!el) return;
    let made: ViewerEngine | null = null;
    let release: (() => void) | void = undefined;
    try {
      made = new ViewerEngine(el, { showAxes: true, ...options });
      release = onReady?.(made);
      setEngine(made);
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
    }
    return () => {
      release?.();
      setEngine(null);
      if (made) onDispose?.();
      made?.dispose();
    };
    // The engine lives as long as the host; option changes go through its setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div className="absolute inset-0">
      {/* Positioned inline: the engine makes a container without an inline position relative, which would collapse it. */}
      <div ref={container} style={{ position: "absolute", inset: 0 }} data-testid="viewport">
        {failure && (
          <div role="alert" className="flex h-full flex-col items-center justify-center p-4">
            <p>3D viewport unavailable</p>
            <p className="text-sm">{failure}</p>
          </div>
        )}
      </div>
      {engine && showViewCube && <ViewCube engine={engine} />}
      {engine && overlay?.(engine)}
    </div>
  );
}
