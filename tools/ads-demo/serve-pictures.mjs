// Serves the PNG pictures of one folder and of its subfolders (one per language) over HTTP on
// 127.0.0.1, for the house-ads demo:
//   node serve-pictures.mjs FOLDER PORT
// Only GET of a picture that is in the folder is answered; every other request gets 404.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const [folder, port] = [process.argv[2], Number(process.argv[3] || 8751)];
const pictures = new Map();
for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
  if (entry.isFile() && entry.name.endsWith('.png')) pictures.set(`/${entry.name}`, path.join(folder, entry.name));
  if (!entry.isDirectory()) continue;
  for (const name of fs.readdirSync(path.join(folder, entry.name))) {
    if (name.endsWith('.png')) pictures.set(`/${entry.name}/${name}`, path.join(folder, entry.name, name));
  }
}

http.createServer((request, response) => {
  const file = request.method === 'GET' ? pictures.get(new URL(request.url, 'http://x').pathname) : undefined;
  if (!file) {
    response.writeHead(404, { 'content-type': 'text/plain' });
    response.end('not found\n');
    return;
  }
  response.writeHead(200, { 'content-type': 'image/png' });
  fs.createReadStream(file).pipe(response);
}).listen(port, '127.0.0.1', () => console.log(`serving ${pictures.size} pictures on http://127.0.0.1:${port}/`));
