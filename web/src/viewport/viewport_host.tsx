// Mounts one engine in its container for as long as the component lives.
import { useEffect, useRef, useState } from "react";
import { ViewerEngine, type EngineOptions } from "./viewer_engine";

export interface ViewportHostProps {
  options?: EngineOptions;
  /** Called once the engine runs; what it returns is called before the engine is disposed. */
  onReady?: (engine: ViewerEngine) => (() => void) | void;
}

export function ViewportHost({ options, onReady }: ViewportHostProps) {
  const container = useRef<HTMLDivElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    const el = container.current;
    if (!el) return;
    let engine: ViewerEngine | null = null;
    let release: (() => void) | void = undefined;
    try {
      engine = new ViewerEngine(el, options);
      release = onReady?.(engine);
    } catch (error) {
      setFailure(error instanceof Error ? error.message : String(error));
    }
    return () => {
      release?.();
      engine?.dispose();
    };
    // The engine lives as long as the host; option changes go through its setters.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return (
    <div ref={container} className="absolute inset-0" data-testid="viewport">
      {failure && (
        <div role="alert" className="p-4">
          <p>3D viewport unavailable</p>
          <p className="text-sm">{failure}</p>
        </div>
      )}
    </div>
  );
}
