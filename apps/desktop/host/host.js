// The desktop window's host object, injected before any script of the page
// runs, in the top frame of the embedded interface only.
//
// Calls leave as one message each to the window's "vantorel" handler:
// {cmd, args} with the arguments as JSON text, or {cmd, bytes} for raw bytes.
// The window answers with an envelope, {"ok":true,"value":V} or
// {"ok":false,"error":E}, which becomes the resolution or the rejection.
// A large envelope comes first as the arguments of a call to the answer
// keeper published below, and the reply is then {"ticket":N} naming it.
// Events arrive as arguments of a call to the deliverer published below,
// never as script text.
//
// An event is taken in by the page in a task of its own after the call that
// brought it has returned: taken inside that call, the page's whole work on a
// model's change (its panels, its sketch lines) ran while the program's copies
// of the payload were still held beside its text and its parsed form. Answers
// that come meanwhile wait their turn behind it, so that everything is taken in
// in the order it came; the deliverer's call ends only once its event has been
// taken in, so the window's pacing of changes stays as it was.
(() => {
  "use strict";
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.vantorel;
  if (!channel) return;

  // Taken now, so that later changes to the page's globals cannot reroute
  // calls or answers.
  const post = channel.postMessage.bind(channel);
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const isView = ArrayBuffer.isView;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const encode = encodeURIComponent;
  const report = console.error.bind(console);
  const PromiseCtor = Promise;
  // A task of its own for each arrival, with none of the delay that timers
  // set in a row take on.
  const turns = new MessageChannel();
  const later = turns.port2.postMessage.bind(turns.port2, null);

  // Arrivals not yet taken in, oldest first; one is taken in per task, so
  // that what an answer's resolution sets going runs before the next arrival
  // is taken in, as when each was taken in by the task that brought it.
  const arrivals = [];
  let draining = false;

  function takeNext() {
    const next = arrivals.shift();
    if (arrivals.length > 0) later();
    else draining = false;
    next();
  }
  turns.port1.onmessage = takeNext;

  function arrive(take) {
    arrivals.push(take);
    if (draining) return;
    draining = true;
    later();
  }

  // Envelopes handed over ahead of their replies, by ticket.
  const parked = new Map();

  function park(ticket, envelope) {
    parked.set(ticket, envelope);
    return true;
  }

  function unpark(answer) {
    if (typeof answer.ticket !== "number") return answer;
    const envelope = parked.get(answer.ticket);
    parked.delete(answer.ticket);
    return parse(envelope);
  }

  function send(cmd, args) {
    let message;
    try {
      if (args instanceof ArrayBuffer) message = { cmd, bytes: new Uint8Array(args) };
      else if (isView(args)) message = { cmd, bytes: new Uint8Array(args.buffer, args.byteOffset, args.byteLength) };
      else message = { cmd, args: stringify(args === undefined ? {} : args) };
    } catch (error) {
      return PromiseCtor.reject(error);
    }
    return post(message)
      .then((envelope) => (arrivals.length === 0 ? envelope : new PromiseCtor((taken) => arrive(() => taken(envelope)))))
      .then((envelope) => {
        let answer;
        try {
          answer = unpark(parse(envelope));
        } catch {
          throw new Error("the desktop window sent an unreadable answer");
        }
        if (answer.ok === true) return answer.value;
        throw answer.error;
      });
  }

  // Subscriptions by id; an event reaches every handler of its name in the
  // order they subscribed.
  const listeners = new Map();
  let nextId = 1;

  function unlistenFn(event, id) {
    return () => {
      if (!listeners.delete(id)) return;
      send("plugin:event|unlisten", { event, eventId: id }).catch(() => undefined);
    };
  }

  function listen(event, handler) {
    const id = nextId++;
    listeners.set(id, { event: String(event), handler });
    return send("plugin:event|listen", { event: String(event), handler: id }).then(
      () => unlistenFn(String(event), id),
      (error) => {
        listeners.delete(id);
        throw error;
      },
    );
  }

  function hand(event, payload) {
    for (const [id, entry] of [...listeners]) {
      if (entry.event !== event) continue;
      try {
        entry.handler({ event, id, payload });
      } catch (error) {
        report(error);
      }
    }
  }

  // Parsed at once, so that an unreadable payload is refused by this call and
  // its text is held by nothing once the call has returned.
  function deliver(event, payloadText) {
    let payload;
    try {
      payload = parse(payloadText);
    } catch {
      return false;
    }
    return new PromiseCtor((taken) =>
      arrive(() => {
        hand(event, payload);
        taken(true);
      }),
    );
  }

  const host = freeze({
    invoke: (command, args) => send(String(command), args),
    listen,
    convertFileSrc: (path, scheme) => `${scheme}://localhost/${encode(path)}`,
    isFullscreen: () => send("plugin:window|is_fullscreen", {}),
    setFullscreen: (on) => send("plugin:window|set_fullscreen", { value: on === true }).then(() => undefined),
    onResized: (handler) => listen("webshell://resize", () => handler()),
    onDragDrop: (handler) => listen("webshell://drag-drop", (e) => handler(e.payload)),
    startDragging: () => send("plugin:window|start_dragging", {}).then(() => undefined),
    toggleMaximize: () => send("plugin:window|internal_toggle_maximize", {}).then(() => undefined),
    openUrl: (url) => send("plugin:opener|open_url", { url: String(url) }).then(() => undefined),
  });

  define(window, "__VANTOREL_HOST__", { value: host, writable: false, configurable: false, enumerable: false });
  define(window, "__VANTOREL_HOST_ANSWERS__", {
    value: freeze(park),
    writable: false,
    configurable: false,
    enumerable: false,
  });
  define(window, "__VANTOREL_HOST_EVENTS__", {
    value: freeze(deliver),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
