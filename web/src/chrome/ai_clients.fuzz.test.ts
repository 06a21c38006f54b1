import { describe, expect, it } from "vitest";
import { pick, seededRandom } from "../testing/fuzz";
import { clientState, confirmation, outcome, readClientsStatus, rowButtons, rowLine } from "./ai_clients";

const values: unknown[] = [null, undefined, 0, 1, NaN, "", "x", "cli", "config", true, false, [], {}, [{}], { id: "a" }, "/p"];
const keys = ["id", "name", "method", "installed", "configPath", "cliPath", "registered", "upToDate", "preview", "restartHint", "ok", "message"];

describe("AI client answers under random shapes", () => {
  it("never throws and keeps only clients with an id and a name", () => {
    const random = seededRandom(41151);
    for (let i = 0; i < 2000; i++) {
      const clients = Array.from({ length: Math.floor(random() * 4) }, () => {
        const c: Record<string, unknown> = {};
        for (let k = Math.floor(random() * 8); k > 0; k--) c[pick(random, keys)] = pick(random, values);
        return random() < 0.2 ? pick(random, values) : c;
      });
      const raw = random() < 0.1 ? pick(random, values) : { mcpCommand: pick(random, values), clients: random() < 0.1 ? pick(random, values) : clients };
      const status = readClientsStatus(raw);
      for (const c of status.clients) {
        expect(typeof c.id === "string" && c.id !== "" && typeof c.name === "string").toBe(true);
        clientState(c);
        rowLine(c);
        rowButtons(c, status.mcpCommand, random() < 0.5);
        confirmation(c, random() < 0.5 ? "connect" : "disconnect");
        expect(typeof outcome(c, "connect", pick(random, values)).text).toBe("string");
      }
    }
  });
});
