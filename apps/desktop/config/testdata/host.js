window.__fixtureHost = Object.freeze({ invoke: () => Promise.reject(new Error("fixture host")) });
