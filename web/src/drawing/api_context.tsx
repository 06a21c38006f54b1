// Components reach the drawing controller through this context.
import { createContext, useContext, type ReactNode } from "react";
import type { DrawingController } from "./controller";

const DrawingApiContext = createContext<DrawingController | null>(null);

export function DrawingApiProvider({ controller, children }: { controller: DrawingController; children: ReactNode }) {
  return <DrawingApiContext.Provider value={controller}>{children}</DrawingApiContext.Provider>;
}

export function useDrawingApi(): DrawingController {
  const controller = useContext(DrawingApiContext);
  if (!controller) throw new Error("useDrawingApi outside DrawingApiContext");
  return controller;
}
