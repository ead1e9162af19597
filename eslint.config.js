'use strict';
// The JavaScript checks (npm run lint): ESLint's recommended rules over the
// package, its tests, benchmarks, examples and scripts, all CommonJS on Node.js.
const js = require('@eslint/js');
const globals = require('globals');

module.exports = [
  { ignores: ['build*/**', 'node_modules/**', 'prebuilds/**', 'bench/results/**'] },
  js.configs.recommended,
  {
    languageOptions: {
      ecmaVersion: 2024,
      sourceType: 'commonjs',
      globals: globals.node,
    },
    rules: {
      'no-unused-vars': ['error', { argsIgnorePattern: '^_', caughtErrors: 'none' }],
    },
  },
  {
    files: ['**/*.mjs'],
    languageOptions: { sourceType: 'module' },
  },
  // A scenario of `using` declarations, which its test runs only on hosts
  // that have them.
  {
    files: ['test/scenarios/session/using-*.js'],
    languageOptions: { ecmaVersion: 'latest' },
  },
];
