// The three invocation wrappers; they differ only in how a rejection is
// mapped (document and service commands never pass a non-body rejection on).
import type { HostApi, HostEvent, Unlisten } from "./host";
import { documentRejection, serviceRejection } from "./errors";

export type Args = Record<string, unknown>;

export function callCommand<T = unknown>(host: HostApi, command: string, args: Args = {}): Promise<T> {
  return host.invoke(command, args).then(
    (value) => value as T,
    (error: unknown) => {
      throw documentRejection(error);
    },
  );
}

export function callService<T = unknown>(host: HostApi, command: string, args: Args = {}): Promise<T> {
  return host.invoke(command, args).then(
    (value) => value as T,
    (error: unknown) => {
      throw serviceRejection(error);
    },
  );
}

export function callPlain<T = unknown>(host: HostApi, command: string, args: Args = {}): Promise<T> {
  return host.invoke(command, args) as Promise<T>;
}

/**
 * Subscribes to one event and returns an unsubscribe function at once. When
 * it is called before the host has confirmed the subscription, the
 * unsubscription happens as soon as the confirmation arrives.
 */
export function subscribe<T>(host: HostApi, event: string, handler: (payload: T) => void): Unlisten {
  let unlisten: Unlisten | null = null;
  let released = false;
  host
    .listen(event, (e: HostEvent) => {
      if (!released) handler(e.payload as T);
    })
    .then(
      (u) => {
        if (released) u();
        else unlisten = u;
      },
      () => {
        // A subscription the host refused has nothing to release.
      },
    );
  return () => {
    if (released) return;
    released = true;
    if (unlisten) unlisten();
  };
}
