// A small static file server for the web game's folder, on the loopback address, for the
// browser tests and the figures (emblem-server --web does the same in production).
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

/// Serves `folder` at http://127.0.0.1:PORT/. Resolves to { url, close(), requests } where
/// requests lists the paths asked for, in order; `offline()` makes every request fail.
export async function serve(folder) {
  const root = path.resolve(folder);
  const requests = [];
  let refusing = false;
  const server = createServer(async (request, answer) => {
    const url = new URL(request.url, 'http://localhost');
    requests.push(url.pathname);
    if (refusing) {
      request.socket.destroy();
      return;
    }
    let file = path.normalize(path.join(root, decodeURIComponent(url.pathname)));
    if (file !== root && !file.startsWith(root + path.sep)) {
      answer.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = path.join(file, 'index.html');
      const body = await readFile(file);
      answer.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      answer.end(body);
    } catch {
      answer.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    offline(on = true) { refusing = on; },
    close: () => new Promise((resolve) => { server.closeAllConnections?.(); server.close(resolve); }),
  };
}

/// Serves `folder` with emblem-server's `--web` (same origin as the game's online services, as
/// in production), on a free loopback port with a throwaway store, seeded with the counters of
/// `catalogue` when given. `offline(true)` stops the server, `offline(false)` starts it again on
/// the same port and store.
export async function serveWithEmblemServer(folder, binary, catalogue = null) {
  const { spawn } = await import('node:child_process');
  const { mkdtempSync, writeFileSync, readFileSync, rmSync, existsSync } = await import('node:fs');
  const { randomBytes } = await import('node:crypto');
  const os = await import('node:os');
  const work = mkdtempSync(path.join(os.tmpdir(), 'emblem-web-server-'));
  writeFileSync(path.join(work, 'admin.key'), randomBytes(24).toString('hex'));
  let child = null;
  let listen = '127.0.0.1:0';
  const start = async () => {
    const portFile = path.join(work, 'port');
    rmSync(portFile, { force: true });
    child = spawn(binary, ['--listen', listen, '--port-file', portFile, '--store', `sqlite:${path.join(work, 'store.sqlite')}`,
      '--admin-key-file', path.join(work, 'admin.key'), '--web', path.resolve(folder),
      ...(catalogue ? ['--seed-catalogue', path.resolve(catalogue)] : [])], { stdio: ['ignore', 'ignore', 'inherit'] });
    let port = '';
    for (let i = 0; i < 200 && !port; i++) {
      await new Promise((resolve) => setTimeout(resolve, 50));
      if (existsSync(portFile)) port = readFileSync(portFile, 'utf8').trim();
    }
    if (!port) throw new Error(`${binary} did not start`);
    listen = `127.0.0.1:${port}`;
  };
  // Stops the server as a network that goes away would: at once (a graceful stop waits for the
  // browser's open requests), and for good after two seconds.
  const stop = async () => {
    if (!child) return;
    const running = child;
    const exited = new Promise((resolve) => running.once('exit', resolve));
    running.kill('SIGTERM');
    const late = setTimeout(() => running.kill('SIGKILL'), 2000);
    await exited;
    clearTimeout(late);
    child = null;
  };
  await start();
  return {
    url: `http://${listen}/index.html`,
    async offline(on = true) { await (on ? stop() : start()); },
    async close() { await stop(); rmSync(work, { recursive: true, force: true }); },
  };
}

/// A loopback proxy in front of `upstream` (a server's base URL) that counts what travels: for
/// each request its path, status and the bytes the answer took on the wire (headers and body as
/// sent, compressed or not). Resolves to { url(pathname), answers, bytes(), reset(), close() }.
export async function countingProxy(upstream) {
  const net = await import('node:net');
  const target = new URL(upstream);
  const answers = [];
  let wire = 0;
  const sockets = new Set();
  const proxy = net.createServer((client) => {
    const server = net.connect(Number(target.port), target.hostname);
    sockets.add(client);
    sockets.add(server);
    // Requests and answers of one connection, in order (HTTP/1.1 answers come in request order).
    const asked = [];
    let head = '';
    client.on('data', (chunk) => {
      head += chunk.toString('latin1');
      for (let end; (end = head.indexOf('\r\n\r\n')) >= 0;) {
        const [, method, where] = /^(\S+) (\S+)/.exec(head) || [];
        if (method) asked.push({ method, path: new URL(where, 'http://x').pathname });
        head = head.slice(end + 4);   // the browser's GETs carry no body
      }
      server.write(chunk);
    });
    // Each answer: its head, then as many body bytes as its Content-Length says (a 304 has none).
    let pending = Buffer.alloc(0);
    let bodyLeft = 0;
    server.on('data', (chunk) => {
      wire += chunk.length;
      client.write(chunk);
      pending = Buffer.concat([pending, chunk]);
      for (;;) {
        if (bodyLeft > 0) {
          const skip = Math.min(bodyLeft, pending.length);
          bodyLeft -= skip;
          pending = pending.subarray(skip);
          if (bodyLeft > 0) return;
        }
        const end = pending.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = pending.subarray(0, end).toString('latin1');
        pending = pending.subarray(end + 4);
        const status = Number((/^HTTP\/1\.[01] (\d{3})/.exec(head) || [])[1]);
        const length = Number((/\r\ncontent-length: *(\d+)/i.exec(head) || [])[1] || 0);
        const request = asked.shift();
        bodyLeft = status === 304 || status === 204 || (request && request.method === 'HEAD') ? 0 : length;
        const encoding = (/\r\ncontent-encoding: *(\S+)/i.exec(head) || [])[1] || '';
        if (request) answers.push({ ...request, status, encoding, bytes: end + 4 + bodyLeft });
      }
    });
    const end = () => { client.destroy(); server.destroy(); sockets.delete(client); sockets.delete(server); };
    client.on('close', end);
    server.on('close', end);
    client.on('error', end);
    server.on('error', end);
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  const { port } = proxy.address();
  return {
    url: (pathname = '/index.html') => `http://127.0.0.1:${port}${pathname}`,
    answers,
    bytes: () => wire,
    reset() { wire = 0; answers.length = 0; },
    close: () => new Promise((resolve) => { for (const socket of sockets) socket.destroy(); proxy.close(resolve); }),
  };
}
