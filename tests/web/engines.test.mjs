// scripts/engines-check.mjs, which setup runs before the browser tests: the ranges npm packages
// declare in "engines", read as npm reads them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';

import { satisfies } from '../../scripts/engines-check.mjs';
import * as h from './harness.mjs';

test('engine ranges against a Node.js version', () => {
  const cases = [
    ['>=18', '18.20.4', true], ['>=20', '18.20.4', false], ['>=18.19.1', '18.20.4', true],
    ['>18.20.4', '18.20.4', false], ['<19', '18.20.4', true], ['<=18.20', '18.20.4', true], ['<18.20', '18.20.4', false], ['>18.19', '18.20.4', true],
    ['^18.17.0', '18.20.4', true], ['^18.17.0', '20.1.0', false], ['~18.20.0', '18.20.4', true],
    ['~18.19.0', '18.20.4', false], ['18.x', '18.20.4', true], ['16', '18.20.4', false],
    ['^14.17.0 || >=16', '18.20.4', true], ['>=14 <17 || >=22', '18.20.4', false], ['*', '18.20.4', true], ['>= 8', '18.20.4', true], ['>= 0.8.0', '18.20.4', true],
    ['16 - 18', '18.20.4', true], ['16 - 18.19', '18.20.4', false], ['', '18.20.4', true],
  ];
  for (const [range, node, expected] of cases) assert.equal(satisfies(range, node), expected, `${range} on ${node}`);
});

test('a lock file whose package refuses this Node.js: one line, exit 1', () => {
  const scratch = h.scratchFolder('engines');
  try {
    const lock = join(scratch.dir, 'package-lock.json');
    const check = () => execFileSync(process.execPath, [join(h.repo, 'scripts/engines-check.mjs'), lock],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    const write = (node) => writeFileSync(lock, JSON.stringify({ packages: {
      '': { name: 'x' }, 'node_modules/some-driver': { version: '9.1.0', engines: { node } } } }));
    write('>=1');
    assert.equal(check(), '');
    write('>=999');
    assert.throws(check, (e) => e.status === 1 &&
      e.stderr === `setup: Node.js ${process.version} does not run the pinned npm packages: some-driver@9.1.0 wants Node.js >=999\n`);
  } finally {
    scratch.remove();
  }
});
