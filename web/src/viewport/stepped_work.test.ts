import { afterEach, describe, expect, it, vi } from "vitest";
import { pageClock, runInSlices, type SliceClock } from "./stepped_work";

/** A clock that each step moves on by its own milliseconds; the page's turns are counted and given at once. */
function steppedClock() {
  const clock = { t: 0, turns: 0, turnsAt: [] as number[] };
  const slices: SliceClock = {
    now: () => clock.t,
    yieldToPage: () => {
      clock.turns++;
      clock.turnsAt.push(clock.t);
      return Promise.resolve();
    },
  };
  return { clock, slices };
}

function* work(clock: { t: number }, costs: number[], log: string[], afterStep: (i: number) => void = () => undefined): Generator<number, string> {
  try {
    for (const [i, ms] of costs.entries()) {
      clock.t += ms;
      log.push(`step ${i}`);
      afterStep(i);
      yield i;
    }
    return "done";
  } finally {
    log.push("ended");
  }
}

describe("work in slices", () => {
  it("gives the page a turn once a slice has used its budget, and none for work within one slice", async () => {
    const cases = [
      { costs: [3, 3, 3, 3, 3, 3, 3, 3, 3, 3], turnsAt: [9, 18, 27] },
      { costs: [3, 3], turnsAt: [] },
      { costs: [20, 1, 1, 20], turnsAt: [20, 42] },
    ];
    for (const { costs, turnsAt } of cases) {
      const { clock, slices } = steppedClock();
      const log: string[] = [];
      expect(await runInSlices(work(clock, costs, log), () => false, slices, 8)).toBe("done");
      expect(clock.turnsAt).toEqual(turnsAt);
      expect(log).toHaveLength(costs.length + 1);
    }
  });

  it("stops at the first turn after it is cancelled, and ends the steps", async () => {
    const { clock, slices } = steppedClock();
    const log: string[] = [];
    let cancelled = false;
    const steps = work(clock, [5, 5, 5, 5, 5, 5], log, (i) => (cancelled = i === 1));
    expect(await runInSlices(steps, () => cancelled, slices, 8)).toBeNull();
    expect(log).toEqual(["step 0", "step 1", "ended"]);
    expect(clock.turns).toBe(1);
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("waits for the page's timer while the page is shown, and not while it is hidden", async () => {
    vi.useFakeTimers();
    for (const [visibilityState, waits] of [["visible", true], ["hidden", false]] as const) {
      vi.stubGlobal("document", { visibilityState });
      let turned = false;
      void pageClock.yieldToPage().then(() => (turned = true));
      await Promise.resolve();
      expect(turned).toBe(!waits);
      await vi.runAllTimersAsync();
      expect(turned).toBe(true);
    }
  });
});
