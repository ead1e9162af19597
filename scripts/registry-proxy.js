#!/usr/bin/env node
// The counting proxy of scripts/registry.js, in a process of its own so that
// a client run synchronously by the test cannot stall it. Passes every
// request through to 127.0.0.1:PORT unchanged (the Host header too, so the
// tarball addresses in the metadata point at the proxy), adds up the
// response bytes and the tarballs asked for, and answers GET /-/kq-tally
// with that tally, zeroing it. Listens on 127.0.0.1 at a free port, printed
// as the first line; ends when its standard input closes.
//
//   node scripts/registry-proxy.js PORT
'use strict';
const http = require('node:http');

const target = Number(process.argv[2]);
let tally = { bytes: 0, requests: 0, tarballs: [] };

const server = http.createServer((req, res) => {
  if (req.url === '/-/kq-tally') {
    res.end(JSON.stringify(tally));
    tally = { bytes: 0, requests: 0, tarballs: [] };
    return;
  }
  tally.requests++;
  if (req.url.endsWith('.tgz')) tally.tarballs.push(decodeURIComponent(req.url.split('/-/')[0].slice(1)));
  const upstream = http.request({ host: '127.0.0.1', port: target, path: req.url, method: req.method,
    headers: req.headers }, (up) => {
    res.writeHead(up.statusCode, up.headers);
    up.on('data', (chunk) => { tally.bytes += chunk.length; });
    up.pipe(res);
  });
  // A client or server that goes away ends the other side's exchange, not the proxy.
  upstream.on('error', (e) => {
    if (res.headersSent) res.destroy();
    else res.writeHead(502).end(e.message);
  });
  req.on('error', () => upstream.destroy());
  res.on('error', () => upstream.destroy());
  req.pipe(upstream);
});

server.listen(0, '127.0.0.1', () => console.log(server.address().port));
process.stdin.resume();
process.stdin.on('end', () => {
  server.closeAllConnections();
  server.close();
});
