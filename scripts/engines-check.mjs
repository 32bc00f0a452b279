// Fails with one line when a package that package-lock.json pins declares, in its "engines",
// that it does not run on this Node.js: said before the tests, not in the middle of them.
//   node scripts/engines-check.mjs package-lock.json
// Reads the ranges npm writes there: comparators (>=, >, <=, <, =, ^, ~, a bare or x-version)
// joined by spaces, alternatives by ||.
import { readFileSync } from 'node:fs';

const version = process.versions.node.split('.').map(Number);

function parts(text) {
  const [major, minor, patch] = text.replace(/^v/, '').split('.');
  const number = (p) => (p === undefined || p === 'x' || p === '*' ? undefined : Number(p));
  return [number(major), number(minor), number(patch)];
}
function compare(a, b) { // b's missing parts are 0
  for (let i = 0; i < 3; i++) if (a[i] !== (b[i] ?? 0)) return a[i] - (b[i] ?? 0);
  return 0;
}
function holds(comparator) {
  const m = /^(>=|<=|>|<|=|\^|~)?\s*(.*)$/.exec(comparator);
  const [op, target] = [m[1] || '', parts(m[2])];
  const c = compare(version, target);
  const known = target.filter((p) => p !== undefined).length;
  switch (op) {
    case '>=': return c >= 0;
    case '>': return c > 0;
    case '<=': return c <= 0;
    case '<': return c < 0;
    case '^': return c >= 0 && version[0] === target[0];
    case '~': return c >= 0 && version[0] === target[0] && (known < 2 || version[1] === target[1]);
    default: // a bare version, or one with x for what may vary
      return target.every((p, i) => p === undefined || p === version[i]);
  }
}
const satisfies = (range) => range.split('||').some((alternative) =>
  alternative.trim().split(/\s+/).filter((c) => c && c !== '*').every(holds));

const lock = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const refusing = Object.entries(lock.packages ?? {})
  .filter(([name, p]) => name && p.engines?.node && !satisfies(p.engines.node))
  .map(([name, p]) => `${name.replace(/^.*node_modules\//, '')}@${p.version} wants Node.js ${p.engines.node}`);
if (refusing.length) {
  console.error(`setup: Node.js ${process.version} is too old for the pinned npm packages: ${refusing.join('; ')}`);
  process.exit(1);
}
