'use strict';
// A real npm registry for the install checks: Verdaccio (the devDependency's
// pinned version), its storage in a temporary folder, no uplinks, on
// 127.0.0.1 at a free port, behind a small proxy (registry-proxy.js) on
// another free port that counts what each client downloads. Every tarball of a release folder is
// published to it.
//
//   const registry = await startRegistry(work);  // registry.url, registry.npmrc
//   await registry.publish(releaseFolder);
//   await registry.count();   // { bytes, requests, tarballs } since the last count()
//   await registry.stop();
const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const net = require('node:net');
const path = require('node:path');

const verdaccioBin = path.join(path.dirname(require.resolve('verdaccio/package.json')), 'bin', 'verdaccio');

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function request(url, { method = 'GET', body } = {}) {
  return new Promise((resolve, reject) => {
    // A connection of its own each time: a kept-alive one may be closed by the server as it is reused.
    const headers = body ? { 'content-type': 'application/json' } : {};
    const req = http.request(url, { method, headers, agent: false }, (res) => {
      let text = '';
      res.setEncoding('utf8');
      res.on('data', (c) => { text += c; });
      res.on('end', () => resolve({ status: res.statusCode, text }));
    });
    req.on('error', reject);
    req.end(body ? JSON.stringify(body) : undefined);
  });
}

async function waitUntilUp(url, child, log) {
  const deadline = Date.now() + 60000;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`verdaccio exited with ${child.exitCode}:\n${fs.readFileSync(log, 'utf8')}`);
    try {
      if ((await request(`${url}/-/ping`)).status === 200) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`verdaccio did not answer within 60 s:\n${fs.readFileSync(log, 'utf8')}`);
}

function config(dir) {
  return [
    `storage: ${JSON.stringify(path.join(dir, 'storage'))}`,
    'auth:',
    '  htpasswd:',
    `    file: ${JSON.stringify(path.join(dir, 'htpasswd'))}`,
    '    max_users: 10',
    'uplinks: {}',
    'packages:',
    "  '**':",
    '    access: $all',
    '    publish: $authenticated',
    'web:',
    '  enable: false',
    'max_body_size: 20mb',
    'log: { type: stdout, format: pretty, level: warn }',
    '',
  ].join('\n');
}

// The counting proxy (scripts/registry-proxy.js); resolves with its port.
function startProxy(target) {
  const child = spawn(process.execPath, [path.join(__dirname, 'registry-proxy.js'), String(target)],
    { stdio: ['pipe', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (c) => {
      text += c;
      if (text.includes('\n')) resolve({ child, port: Number(text.trim()) });
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the registry proxy exited with ${code}`)));
  });
}

function ended(child, signal) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  const done = new Promise((r) => child.once('exit', r));
  if (signal) child.kill(signal);
  return done;
}

async function startRegistry(work) {
  const dir = path.join(work, 'registry');
  fs.mkdirSync(dir, { recursive: true });
  fs.writeFileSync(path.join(dir, 'config.yaml'), config(dir));
  const verdaccioPort = await freePort();
  const log = path.join(dir, 'verdaccio.log');
  const out = fs.openSync(log, 'w');
  const child = spawn(process.execPath, [verdaccioBin, '--config', path.join(dir, 'config.yaml'),
    '--listen', `127.0.0.1:${verdaccioPort}`], { stdio: ['ignore', out, out] });
  fs.closeSync(out);
  let proxy = null;
  const stop = async () => {
    if (proxy) {
      proxy.child.stdin.end();
      await ended(proxy.child);
    }
    await ended(child, 'SIGTERM');
  };
  try {
    await waitUntilUp(`http://127.0.0.1:${verdaccioPort}`, child, log);
    proxy = await startProxy(verdaccioPort);
  } catch (error) {
    await stop();
    throw error;
  }
  const url = `http://127.0.0.1:${proxy.port}`;
  const user = await request(`${url}/-/user/org.couchdb.user:release`, {
    method: 'PUT', body: { name: 'release', password: 'release-password' },
  });
  const { token } = JSON.parse(user.text || '{}');
  if (!token) {
    await stop();
    throw new Error(`verdaccio made no user (${user.status} ${user.text})`);
  }
  // The client settings of every install: this registry, and the token for it.
  const npmrc = path.join(dir, 'npmrc');
  const host = url.replace(/^http:/, '');
  fs.writeFileSync(npmrc, `registry=${url}/\n${host}/:_authToken=${token}\n`);
  return {
    url, npmrc, token, log,
    async count() {
      return JSON.parse((await request(`${url}/-/kq-tally`)).text);
    },
    // Publishes every tarball of the folder, platform packages first.
    async publish(folder) {
      const isPlatform = (f) => /^kqmedia-(reference-)?(win32|linux)-/.test(f);
      const tarballs = fs.readdirSync(folder).filter((f) => f.endsWith('.tgz'))
        .sort((a, b) => Number(isPlatform(b)) - Number(isPlatform(a)) || a.localeCompare(b));
      if (!tarballs.length) throw new Error(`no tarballs in ${folder}`);
      for (const t of tarballs) {
        execFileSync('npm', ['publish', path.join(folder, t), '--registry', `${url}/`, '--userconfig', npmrc,
          '--access', 'public', '--loglevel=error'], { stdio: ['ignore', 'ignore', 'inherit'] });
      }
      await this.count();
      return tarballs;
    },
    stop,
  };
}

module.exports = { startRegistry, freePort };
