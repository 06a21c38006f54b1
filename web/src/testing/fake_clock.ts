// A clock for tests of code that sets timers: `timers` stands in for the
// page's set/clear/now, and `advance` moves time on, running every timer that
// falls due, in the order they were set.
export function fakeClock() {
  let now = 0;
  const due: Array<{ at: number; fn: () => void; live: boolean }> = [];
  return {
    timers: {
      set: (fn: () => void, ms: number) => {
        const t = { at: now + ms, fn, live: true };
        due.push(t);
        return t;
      },
      clear: (h: unknown) => void ((h as { live: boolean }).live = false),
      now: () => now,
    },
    advance(ms: number) {
      now += ms;
      for (const t of due) if (t.live && t.at <= now) (t.live = false), t.fn();
    },
  };
}
