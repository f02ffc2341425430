// A static server for build-web/ on 127.0.0.1, with the types the page's files need.
'use strict';
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');

const types = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.data': 'application/octet-stream' };

// `routes` answer some paths themselves: { '/path': (req, res) => ... }, for the tests.
function serve(root, port = 0, routes = {}) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (Object.hasOwn(routes, url.pathname)) { routes[url.pathname](req, res); return; }
    const file = path.join(root, path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, ''));
    const name = file.endsWith(path.sep) ? path.join(file, 'index.html') : file;
    if (!name.startsWith(path.resolve(root))) { res.writeHead(403).end(); return; }
    fs.readFile(name, (err, body) => {
      if (err) { res.writeHead(404).end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(name)] || 'application/octet-stream',
                           'Cache-Control': 'no-store' });
      res.end(body);
    });
  });
  return new Promise(resolve => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve };

if (require.main === module) {
  const root = path.resolve(process.argv[2] || 'build-web');
  const port = Number(process.argv[3] || 8080);
  serve(root, port).then(() => console.log(`serving ${root} on http://127.0.0.1:${port}/`));
}
