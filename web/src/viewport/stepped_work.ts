// Long work of the page in slices: steps run one after another until a
// slice has used its budget, then the page gets its turn (input, frames)
// before the next slice. Work that fits in one slice never waits.

/** What slicing needs of the page: its clock and a way to let it run before the next slice. */
export interface SliceClock {
  now(): number;
  /** Settles once the page has had its turn. */
  yieldToPage(): Promise<void>;
}

/**
 * The page's own clock. A hidden page takes no input, and its timers may be held back for a second or more, so it
 * goes on at once instead of waiting for them.
 */
export const pageClock: SliceClock = {
  now: () => performance.now(),
  yieldToPage: () =>
    typeof document !== "undefined" && document.visibilityState === "hidden" ? Promise.resolve() : new Promise((resolve) => setTimeout(resolve, 0)),
};

/**
 * Milliseconds of the page's time one slice may take: well under a frame at 60 Hz, so that the page answers input
 * between slices at once.
 */
export const kSliceBudgetMs = 8;

/**
 * Runs the steps to their result in slices of `budgetMs`, or answers null when `cancelled` holds before a slice (a
 * newer load took the place of this one); steps already taken leave nothing behind but what they built.
 */
export async function runInSlices<T>(
  steps: Generator<unknown, T>,
  cancelled: () => boolean,
  clock: SliceClock = pageClock,
  budgetMs = kSliceBudgetMs,
): Promise<T | null> {
  let sliceStart = clock.now();
  for (;;) {
    const next = steps.next();
    if (next.done) return next.value;
    if (clock.now() - sliceStart < budgetMs) continue;
    await clock.yieldToPage();
    if (cancelled()) {
      steps.return(undefined as T);
      return null;
    }
    sliceStart = clock.now();
  }
}
