// Where the floating panels over the viewport stand: in the right-hand
// column below the view cube (134 px square at the top right, 8 px in), so
// that none covers the cube; they scroll in themselves rather than run past
// the selection bar at the foot of the viewport.
export const kPanelsBelowViewCube = "absolute top-[150px] right-2 z-10 flex max-h-[calc(100%-206px)] flex-col gap-2 overflow-y-auto";
