// A stand-in for the desktop program's control server: an AF_UNIX socket
// and control.json in a fresh 0700 folder (socket and file 0600), the
// hello with a token, scripted replies, and every received line recorded.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import crypto from 'node:crypto';

// `replies` maps a method to its reply body ({result} or {error}), or to a
// function of the params giving one.
export async function startStandIn({ replies = {} } = {}) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'vantorel-mcp-client-'));
  fs.chmodSync(folder, 0o700);
  const endpoint = path.join(folder, 'control.sock');
  const controlFile = path.join(folder, 'control.json');
  const token = crypto.randomBytes(32).toString('hex');
  const lines = [];
  const sockets = new Set();

  // Methods: "echo" answers {echo: params}; "slow" answers after `ms`
  // milliseconds (params.ms, default 1500); others answer an error object.
  const answer = (socket, request) => {
    const reply = (body) => socket.writable && socket.write(JSON.stringify({ id: request.id, ...body }) + '\n');
    const scripted = replies[request.method];
    if (scripted) return reply(typeof scripted === 'function' ? scripted(request.params) : scripted);
    if (request.method === 'echo') return reply({ result: { echo: request.params } });
    if (request.method === 'slow') {
      setTimeout(() => reply({ result: { late: true } }), (request.params && request.params.ms) || 1500);
      return;
    }
    reply({ error: { code: 'unknown_method', message: `no method ${request.method}` } });
  };

  const server = net.createServer((socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
    let buffered = '';
    let greeted = false;
    socket.on('data', (chunk) => {
      buffered += chunk.toString('utf8');
      for (let lf; (lf = buffered.indexOf('\n')) >= 0;) {
        const line = buffered.slice(0, lf);
        buffered = buffered.slice(lf + 1);
        lines.push(line);
        const message = JSON.parse(line);
        if (!greeted) {
          greeted = true;
          const ok = message.hello && message.hello.token === token;
          socket.write(JSON.stringify(ok
            ? { hello: { ok: true, protocol: 1, appVersion: '0.5.2', kernel: 'stand-in 1' } }
            : { hello: { ok: false, error: { code: 'unauthorized', message: 'invalid token' } } }) + '\n');
          continue;
        }
        answer(socket, message);
      }
    });
  });
  await new Promise((resolve) => server.listen(endpoint, resolve));
  fs.chmodSync(endpoint, 0o600);
  const file = { version: 1, pid: process.pid, appVersion: '0.5.2', endpoint, token };
  fs.writeFileSync(controlFile + '.tmp', JSON.stringify(file, null, 2), { mode: 0o600 });
  fs.renameSync(controlFile + '.tmp', controlFile);

  return {
    controlFile,
    token,
    lines,
    async close() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}
