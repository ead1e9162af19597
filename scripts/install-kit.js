// What the install checks share (test-pack.js, test-install.js,
// test-registry.js): an empty project, build tools replaced by failing stubs
// that leave a mark, an environment clean of this checkout's settings, and
// the result a probe printed, read with the suites' one parser.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const { parseOutput } = require('../test/output');

// Every tool a source build could reach for.
const BUILD_TOOLS = ['cmake', 'make', 'ninja', 'c++', 'g++', 'gcc', 'cc', 'clang', 'clang++'];

// The environment without this checkout's settings: none of its KQMEDIA_
// variables, none of the npm_ variables of the npm script that runs the
// check, and no NODE_OPTIONS, whose preloads and flags would reach every
// node of the project too.
function cleanEnvironment(env = process.env) {
  return Object.fromEntries(Object.entries(env).filter(([k]) =>
    !/^KQMEDIA_/.test(k) && !/^npm_/i.test(k) && k !== 'NODE_OPTIONS'));
}

// An empty project `name` in `work` (a package.json and nothing else); its
// folder.
function emptyProject(work, name) {
  const app = path.join(work, name);
  fs.mkdirSync(app);
  fs.writeFileSync(path.join(app, 'package.json'),
    `${JSON.stringify({ name: `app-${name}`, version: '1.0.0', private: true }, null, 2)}\n`);
  return app;
}

// Failing stubs in `work` for the build tools and `more` (a cross compiler's
// names), each of which writes its name to a marks file. `env(base)` is
// `base` with the stubs first on PATH; `calls()` gives the tools called since
// the last look, in order, and clears the marks.
function toolStubs(work, name, more = []) {
  const dir = path.join(work, `no-build-tools-${name}`);
  const marks = path.join(work, `build-tool-calls-${name}.txt`);
  fs.mkdirSync(dir);
  for (const tool of [...BUILD_TOOLS, ...more]) {
    fs.writeFileSync(path.join(dir, tool), `#!/bin/sh\necho ${tool} >> '${marks}'\nexit 127\n`, { mode: 0o755 });
  }
  return {
    dir,
    env: (base) => ({ ...base, PATH: [dir, base.PATH].join(path.delimiter) }),
    calls() {
      const text = fs.existsSync(marks) ? fs.readFileSync(marks, 'utf8') : '';
      fs.rmSync(marks, { force: true });
      return text.split('\n').filter(Boolean);
    },
  };
}

// The first result a probe printed (after "@@"), or null.
function probeResult(stdout) {
  return parseOutput(stdout || '').results[0] ?? null;
}

module.exports = { cleanEnvironment, emptyProject, toolStubs, probeResult };
