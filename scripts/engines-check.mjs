// Fails with one line when a package that package-lock.json pins declares, in its "engines",
// that it does not run on this Node.js: said before the tests, not in the middle of them.
//   node scripts/engines-check.mjs package-lock.json
// Reads the ranges npm writes there: comparators (>=, >, <=, <, =, ^, ~, a bare or x-version)
// joined by spaces, hyphen ranges, alternatives by ||.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

function parts(text) {
  const [major, minor, patch] = text.replace(/^v/, '').split('.');
  const number = (p) => (p === undefined || p === 'x' || p === '*' ? undefined : Number(p));
  return [number(major), number(minor), number(patch)];
}
// Compares only the parts the range gives, as npm does: 18.20.4 is within "<=18.20" and not
// within ">18.20" or "<18.20".
function compare(a, b) {
  for (let i = 0; i < 3 && b[i] !== undefined; i++) if (a[i] !== b[i]) return a[i] - b[i];
  return 0;
}
function holds(comparator, version) {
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
// Whether a Node.js version ("18.20.4") is in a range (">=18", "^14.17.0 || >=16").
export function satisfies(range, node) {
  const version = node.split('.').map(Number);
  return range.split('||').some((alternative) => alternative.trim()
    .replace(/^(\S+)\s+-\s+(\S+)$/, '>=$1 <=$2')  // a hyphen range, "16 - 20"
    .replace(/(>=|<=|>|<|=|\^|~)\s+/g, '$1')       // ">= 8" is ">=8"
    .split(/\s+/).filter((c) => c && c !== '*').every((c) => holds(c, version)));
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const lock = JSON.parse(readFileSync(process.argv[2], 'utf8'));
  const refusing = Object.entries(lock.packages ?? {})
    .filter(([name, p]) => name && p.engines?.node && !satisfies(p.engines.node, process.versions.node))
    .map(([name, p]) => `${name.replace(/^.*node_modules\//, '')}@${p.version} wants Node.js ${p.engines.node}`);
  if (refusing.length) {
    console.error(`setup: Node.js ${process.version} does not run the pinned npm packages: ${refusing.join('; ')}`);
    process.exit(1);
  }
}
