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
