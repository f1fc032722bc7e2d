#!/usr/bin/env node
// A static file server for the browser game: `node scripts/web-server.js
// DIR [PORT] [HOST]` serves DIR (the built site); the browser tests start
// it on 127.0.0.1 themselves through start(). Only files under DIR are
// served; anything else is 404.
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.json': 'application/json', '.webmanifest': 'application/manifest+json',
  '.png': 'image/png', '.svg': 'image/svg+xml', '.ico': 'image/x-icon',
};

function start(root, port = 0, host = '127.0.0.1') {
  const base = path.resolve(root);
  const server = http.createServer((req, res) => {
    let name;
    try {
      name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch (e) {
      res.writeHead(400).end();
      return;
    }
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(base, '.' + name);
    if (file !== base && !file.startsWith(base + path.sep)) {
      res.writeHead(404).end();
      return;
    }
    fs.stat(file, (error, info) => {
      if (error || !info.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
        return;
      }
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': info.size,
        'Cache-Control': 'no-cache',
      });
      if (req.method === 'HEAD') res.end();
      else fs.createReadStream(file).pipe(res);
    });
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => resolve(server));
  });
}

module.exports = { start };

if (require.main === module) {
  const [root, port = '8080', host = '0.0.0.0'] = process.argv.slice(2);
  if (!root) {
    console.error('usage: web-server.js DIR [PORT] [HOST]');
    process.exit(2);
  }
  start(root, Number(port), host).then((server) => {
    const { port: bound } = server.address();
    console.log(`Serving ${path.resolve(root)} on http://${host === '0.0.0.0' ? 'localhost' : host}:${bound}/`);
    if (host === '0.0.0.0') {
      const nets = require('os').networkInterfaces();
      for (const list of Object.values(nets)) {
        for (const n of list || []) {
          if (n.family === 'IPv4' && !n.internal) console.log(`  from a phone on the same network: http://${n.address}:${bound}/`);
        }
      }
    }
  }, (error) => {
    console.error('web-server: ' + error.message);
    process.exit(1);
  });
}
