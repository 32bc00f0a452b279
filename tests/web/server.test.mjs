// The development server (tools/web/serve.py) on fixture folders of its own, over raw sockets
// on 127.0.0.1: what it serves and refuses, the headers the game relies on, the pre-compressed
// copies, its command line, and that slow or vanishing clients never stop it answering.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import * as fs from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { setTimeout as sleep } from 'node:timers/promises';
import zlib from 'node:zlib';

const serveScript = new URL('../../tools/web/serve.py', import.meta.url).pathname;
const style = 'html { background: #000; }';
const page = `<!doctype html>\n<style>${style}</style>\n<script src="game.js"></script>\n`;

// A site and, beside it, a folder it must never reach.
function makeFixture() {
  const dir = fs.mkdtempSync(join(tmpdir(), 'dollhouse-serve-'));
  const site = join(dir, 'site');
  const files = {
    'index.html': page, 'digits.txt': '0123456789', 'empty.txt': '', 'game.js': 'x', 'tool.mjs': 'x',
    'dollhouse.wasm': 'x', 'doll1.svg': '<svg/>', 'track1.ogg': 'x', 'manifest.webmanifest': '{}',
    'icon.png': 'x', 'poster.jpg': 'x', 'PHOTO.JPG': 'x', 'data.json': '{}', 'doll1.ink': 'x',
    'notes.xyz': 'x', 'README': 'x', 'sub/index.html': 'sub', 'bare/kept.txt': 'kept',
  };
  for (const [name, text] of Object.entries(files)) {
    fs.mkdirSync(join(site, name, '..'), { recursive: true });
    fs.writeFileSync(join(site, name), text);
  }
  fs.mkdirSync(join(dir, 'outside'));
  fs.writeFileSync(join(dir, 'outside/secret.txt'), 'secret');
  fs.symlinkSync('../outside', join(site, 'leak'));
  fs.symlinkSync(join(dir, 'outside/secret.txt'), join(site, 'leak.txt'));
  fs.symlinkSync('digits.txt', join(site, 'same.txt'));  // a link within the site is served
  return { dir, site, remove: () => fs.rmSync(dir, { recursive: true, force: true }) };
}

// Starts serve.py; resolves once it prints its address. `openFiles` lowers the server's own
// open-files limit (to the common default of 1024) before it starts.
function start(args, { openFiles } = {}) {
  const [command, argv] = openFiles
    ? ['sh', ['-c', `ulimit -n ${openFiles} 2>/dev/null; exec python3 "$@"`, 'sh', serveScript, ...args]]
    : ['python3', [serveScript, ...args]];
  const child = spawn(command, argv, { stdio: ['ignore', 'pipe', 'pipe'] });
  const server = { pid: child.pid, out: [], errors: [], stop: () => child.kill() };
  createInterface({ input: child.stderr }).on('line', (line) => server.errors.push(line));
  return new Promise((resolve, reject) => {
    createInterface({ input: child.stdout }).on('line', (line) => {
      server.out.push(line);
      if (server.out.length === 1) {
        server.url = line;
        server.port = Number(new URL(line).port);
        resolve(server);
      }
    });
    child.once('exit', (code) => reject(new Error(`serve.py stopped (${code}): ${server.errors.join('\n')}`)));
  });
}

// Runs serve.py expecting it to stop by itself: its exit code and output.
function run(args) {
  const child = spawn('python3', [serveScript, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let errors = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { errors += d; });
  const kill = setTimeout(() => child.kill(), 5000);
  return new Promise((resolve) => child.once('close', (code, signal) => {
    clearTimeout(kill);
    resolve({ code, signal, out, errors });
  }));
}

// Sends raw bytes, reads until the server closes: the status, headers (lower-case names) and body.
function exchange(port, bytes) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1');
    const chunks = [];
    const timer = setTimeout(() => { socket.destroy(); reject(new Error('no answer in 10 s')); }, 10000);
    socket.on('data', (d) => chunks.push(d));
    socket.on('error', () => {});  // a reset after the answer still leaves the answer
    socket.on('close', () => {
      clearTimeout(timer);
      const all = Buffer.concat(chunks);
      const end = all.indexOf('\r\n\r\n');
      if (end < 0) return reject(new Error(`no complete answer: ${JSON.stringify(all.toString())}`));
      const [statusLine, ...lines] = all.subarray(0, end).toString('latin1').split('\r\n');
      const headers = {};
      for (const line of lines) {
        const at = line.indexOf(':');
        headers[line.slice(0, at).toLowerCase()] = line.slice(at + 1).trim();
      }
      resolve({ status: Number(statusLine.split(' ')[1]), headers, body: all.subarray(end + 4) });
    });
    socket.write(bytes);
  });
}

function ask(port, target, headers = {}, method = 'GET') {
  const lines = Object.entries(headers).map(([k, v]) => `${k}: ${v}\r\n`).join('');
  return exchange(port, `${method} ${target} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n${lines}\r\n`);
}

// A wait that does not keep the test process alive once the test is over.
const deadline = (ms) => sleep(ms, undefined, { ref: false });

// Waits for a server's stderr to hold `count` lines (and a moment more for any extra).
async function stderrLines(server, count) {
  for (let waited = 0; server.errors.length < count && waited < 3000; waited += 50) await sleep(50);
  await sleep(200);
  assert.ok(!server.errors.some((l) => /Traceback|Error:/.test(l)), server.errors.join('\n'));
  return server.errors;
}

describe('the site and what it refuses', () => {
  let fixture;
  let server;
  before(async () => {
    fixture = makeFixture();
    server = await start([fixture.site, '0']);
  });
  after(() => {
    server?.stop();
    fixture?.remove();
  });

  test('paths: the site\'s files only, no folder listings, nothing outside it', async () => {
    const cases = [
      ['/', 200, page],
      ['/index.html?v=2', 200, page],
      ['/sub/', 200, 'sub'],
      ['/same.txt', 200, '0123456789'],
      ['/sub', 301, null],
      ['/bare/', 404, null],  // a folder without index.html: no listing
      ['/bare', 404, null],
      ['/nothing.txt', 404, null],
      ['/digits.txt/', 404, null],
      ['/index.html%00.svg', 400, null],
      ['/%ff.txt', 400, null],
      ['/../outside/secret.txt', 400, null],
      ['/%2e%2e/outside/secret.txt', 400, null],
      ['/%2E%2E/%2E%2E/etc/passwd', 400, null],
      ['/sub/%2e%2e/%2e%2e/outside/secret.txt', 400, null],
      ['/..%2foutside%2fsecret.txt', 400, null],
      ['/leak/secret.txt', 404, null],  // a link inside the site that leads out of it
      ['/leak/', 404, null],
      ['/leak.txt', 404, null],
      ['digits.txt', 400, null],
    ];
    const before = server.errors.length;
    for (const [target, status, body] of cases) {
      const answer = await ask(server.port, target);
      assert.equal(answer.status, status, target);
      if (body !== null) assert.equal(answer.body.toString(), body, target);
      assert.ok(!answer.body.toString().includes('secret') && !answer.body.toString().includes('kept.txt'), target);
      if (status === 301) assert.equal(answer.headers.location, `${target}/`);
    }
    const bad = cases.filter(([, status]) => status >= 400).length;
    assert.equal((await stderrLines(server, before + bad)).length - before, bad);
  });

  test('bad requests: each answered with its status and one line on stderr', async () => {
    const long = 'a'.repeat(10000);
    const cases = [
      ['POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nhi', 405],
      ['DELETE /digits.txt HTTP/1.1\r\n\r\n', 405],
      ['PUT /x HTTP/1.1\r\n\r\n', 405],
      ['hello\r\n\r\n', 400],
      ['GET /\r\n\r\n', 400],
      ['get / HTTP/1.1\r\n\r\n', 400],
      ['GET / HTTP/2.0\r\n\r\n', 505],
      ['GET / HTTX/1.1\r\n\r\n', 400],
      [`GET /${long} HTTP/1.1\r\n\r\n`, 414],
      [`GET / HTTP/1.1\r\nX-Long: ${long}\r\n\r\n`, 431],
      [`GET / HTTP/1.1\r\n${'X-Many: 1\r\n'.repeat(200)}\r\n`, 431],
      ['GET / HTTP/1.1\r\nno colon here\r\n\r\n', 400],
      ['GET /digits.txt HTTP/1.1\r\nRange: bytes=10-\r\n\r\n', 416],
    ];
    const before = server.errors.length;
    for (const [bytes, status] of cases) {
      const answer = await exchange(server.port, bytes);
      assert.equal(answer.status, status, JSON.stringify(bytes.slice(0, 40)));
      if (status === 405) assert.equal(answer.headers.allow, 'GET, HEAD');
    }
    const lines = (await stderrLines(server, before + cases.length)).slice(before);
    assert.equal(lines.length, cases.length, lines.join('\n'));
    cases.forEach(([, status], i) => assert.match(lines[i], new RegExp(` ${status} `)));
  });

  test('types: named for every kind of file the site ships, never guessed', async () => {
    const cases = [
      ['/index.html', 'text/html; charset=utf-8'],
      ['/game.js', 'text/javascript; charset=utf-8'],
      ['/tool.mjs', 'text/javascript; charset=utf-8'],
      ['/dollhouse.wasm', 'application/wasm'],
      ['/doll1.svg', 'image/svg+xml'],
      ['/track1.ogg', 'audio/ogg'],
      ['/manifest.webmanifest', 'application/manifest+json'],
      ['/icon.png', 'image/png'],
      ['/poster.jpg', 'image/jpeg'],
      ['/PHOTO.JPG', 'image/jpeg'],
      ['/data.json', 'application/json'],
      ['/doll1.ink', 'application/octet-stream'],
      ['/digits.txt', 'text/plain; charset=utf-8'],
      ['/notes.xyz', 'application/octet-stream'],
      ['/README', 'application/octet-stream'],
      ['/', 'text/html; charset=utf-8'],
    ];
    for (const [target, type] of cases) {
      assert.equal((await ask(server.port, target)).headers['content-type'], type, target);
    }
  });

  test('Range and HEAD', async () => {
    const cases = [  // Range header, status, body, Content-Range
      ['bytes=2-5', 206, '2345', 'bytes 2-5/10'],
      ['bytes=7-', 206, '789', 'bytes 7-9/10'],
      ['bytes=-3', 206, '789', 'bytes 7-9/10'],
      ['bytes=5-100', 206, '56789', 'bytes 5-9/10'],
      ['bytes=-100', 206, '0123456789', 'bytes 0-9/10'],
      ['bytes=9-9', 206, '9', 'bytes 9-9/10'],
      ['bytes=10-', 416, null, 'bytes */10'],
      ['bytes=-0', 416, null, 'bytes */10'],
      ['bytes=1-2,4-5', 200, '0123456789', undefined],  // several ranges: the whole file
      ['bytes=5-2', 200, '0123456789', undefined],  // not a range: ignored
      ['lines=1-2', 200, '0123456789', undefined],
    ];
    for (const [range, status, body, contentRange] of cases) {
      const answer = await ask(server.port, '/digits.txt', { Range: range });
      assert.equal(answer.status, status, range);
      assert.equal(answer.headers['content-range'], contentRange, range);
      if (body !== null) {
        assert.equal(answer.body.toString(), body, range);
        assert.equal(answer.headers['content-length'], String(body.length), range);
      }
    }
    assert.equal((await ask(server.port, '/empty.txt', { Range: 'bytes=0-' })).status, 416);
    const changed = await ask(server.port, '/digits.txt', { Range: 'bytes=2-5', 'If-Range': 'Mon, 01 Jan 2001 00:00:00 GMT' });
    assert.equal(changed.status, 200);

    const head = await ask(server.port, '/digits.txt', {}, 'HEAD');
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], '10');
    assert.equal(head.body.length, 0);
    const part = await ask(server.port, '/digits.txt', { Range: 'bytes=2-5' }, 'HEAD');
    assert.equal(part.status, 206);
    assert.equal(part.headers['content-length'], '4');
    assert.equal(part.body.length, 0);
    const missing = await ask(server.port, '/nothing.txt', {}, 'HEAD');
    assert.equal(missing.status, 404);
    assert.equal(missing.body.length, 0);
  });

  test('every answer carries the game\'s headers, the page a policy for its own inline style', async () => {
    const hash = `'sha256-${createHash('sha256').update(style).digest('base64')}'`;
    for (const target of ['/', '/game.js', '/nothing.txt']) {
      const { headers } = await ask(server.port, target);
      assert.equal(headers['cache-control'], 'no-cache', target);
      assert.equal(headers['x-content-type-options'], 'nosniff', target);
      assert.equal(headers['cross-origin-opener-policy'], 'same-origin', target);
      assert.equal(headers['cross-origin-embedder-policy'], 'require-corp', target);
      const policy = Object.fromEntries(headers['content-security-policy'].split(';')
        .map((d) => d.trim().split(/\s+/)).map(([name, ...values]) => [name, values]));
      assert.deepEqual(policy['default-src'], ["'self'"], target);
      assert.deepEqual(policy['script-src'], ["'self'", "'wasm-unsafe-eval'"], target);
      assert.deepEqual(policy['style-src'], target === '/' ? ["'self'", hash] : ["'self'"], target);
      assert.deepEqual(policy['img-src'], ["'self'", 'data:'], target);
    }
  });
});

describe('pre-compressed copies', () => {
  let fixture;
  let server;
  const text = '<svg xmlns="http://www.w3.org/2000/svg">' + '<rect/>'.repeat(500) + '</svg>';
  before(async () => {
    fixture = makeFixture();
    const at = (name) => join(fixture.site, name);
    fs.writeFileSync(at('art.svg'), text);
    fs.writeFileSync(at('art.svg.gz'), zlib.gzipSync(text));
    fs.writeFileSync(at('art.svg.br'), zlib.brotliCompressSync(text));
    fs.writeFileSync(at('code.js'), text);
    fs.writeFileSync(at('code.js.gz'), zlib.gzipSync(text));
    fs.writeFileSync(at('old.svg.gz'), zlib.gzipSync('an older build'));
    fs.writeFileSync(at('old.svg'), text);
    const past = new Date(Date.now() - 3600e3);
    fs.utimesSync(at('old.svg.gz'), past, past);  // left over from a build before: not this file
    server = await start([fixture.site, '0']);
  });
  after(() => {
    server?.stop();
    fixture?.remove();
  });

  test('sent when the client takes them, with the file\'s own type and Vary', async () => {
    const cases = [  // target, Accept-Encoding, Range, Content-Encoding sent, type, Vary
      ['/art.svg', 'gzip, deflate, br', null, 'br', 'image/svg+xml', true],
      ['/art.svg', 'gzip', null, 'gzip', 'image/svg+xml', true],
      ['/art.svg', 'br;q=0, gzip;q=0.5', null, 'gzip', 'image/svg+xml', true],
      ['/art.svg', '*', null, 'br', 'image/svg+xml', true],
      ['/art.svg', 'br;q=0, *', null, 'gzip', 'image/svg+xml', true],
      ['/art.svg', 'identity', null, undefined, 'image/svg+xml', true],
      ['/art.svg', null, null, undefined, 'image/svg+xml', true],
      ['/art.svg', 'gzip, br', 'bytes=0-3', undefined, 'image/svg+xml', true],
      ['/code.js', 'br', null, undefined, 'text/javascript; charset=utf-8', true],
      ['/code.js', 'br, gzip', null, 'gzip', 'text/javascript; charset=utf-8', true],
      ['/old.svg', 'gzip', null, undefined, 'image/svg+xml', false],
      ['/digits.txt', 'gzip, br', null, undefined, 'text/plain; charset=utf-8', false],
      ['/art.svg.gz', 'gzip, br', null, undefined, 'application/gzip', false],
      ['/art.svg.br', 'gzip, br', null, undefined, 'application/octet-stream', false],
    ];
    const decode = { br: zlib.brotliDecompressSync, gzip: zlib.gunzipSync };
    for (const [target, accepts, range, coding, type, vary] of cases) {
      const headers = { ...(accepts && { 'Accept-Encoding': accepts }), ...(range && { Range: range }) };
      const what = `${target} ${accepts} ${range}`;
      const answer = await ask(server.port, target, headers);
      assert.equal(answer.headers['content-encoding'], coding, what);
      assert.equal(answer.headers['content-type'], type, what);
      assert.equal(answer.headers.vary, vary ? 'Accept-Encoding' : undefined, what);
      assert.equal(answer.headers['content-length'], String(answer.body.length), what);
      const body = coding ? decode[coding](answer.body).toString() : answer.body.toString();
      const whole = fs.readFileSync(join(fixture.site, target));
      assert.equal(body, range ? text.slice(0, 4) : whole.toString(), what);
    }
    const head = await ask(server.port, '/art.svg', { 'Accept-Encoding': 'br' }, 'HEAD');
    assert.equal(head.headers['content-encoding'], 'br');
    assert.equal(head.headers['content-length'], String(fs.statSync(join(fixture.site, 'art.svg.br')).size));
  });
});

describe('the command line', () => {
  let fixture;
  before(() => { fixture = makeFixture(); });
  after(() => fixture?.remove());

  test('a bad port, a busy one, no such folder, an unknown option: one line, no traceback', async () => {
    const busy = net.createServer();
    await new Promise((r) => busy.listen(0, '127.0.0.1', r));
    const cases = [
      [fixture.site, 'abc'],
      [fixture.site, '99999'],
      [fixture.site, '8o8o'],
      [fixture.site, String(busy.address().port)],
      [join(fixture.dir, 'no-such-folder')],
      ['--bogus', fixture.site],
      [],
    ];
    try {
      for (const args of cases) {
        const { code, out, errors } = await run(args);
        assert.ok(code === 1 || code === 2, `${args}: exit ${code}`);
        assert.equal(out, '', `${args}`);
        assert.match(errors, /^serve\.py: [^\n]+\n$/, `${args}`);
      }
    } finally {
      busy.close();
    }
  });

  test('--lan: the loopback address first, then the phone\'s address and what HTTP leaves out', async () => {
    const server = await start(['--lan', fixture.site, '0']);
    try {
      for (let waited = 0; server.out.length < 3 && waited < 3000; waited += 50) await sleep(50);
      assert.match(server.out[0], /^http:\/\/127\.0\.0\.1:\d+\/$/);
      assert.ok(new RegExp(`http://\\d+\\.\\d+\\.\\d+\\.\\d+:${server.port}/$`).test(server.out[1]) ||
        /no network address/.test(server.out[1]), server.out[1]);
      assert.match(server.out[2], /HTTPS/);
      assert.equal((await ask(server.port, '/digits.txt')).status, 200);
    } finally {
      server.stop();
    }
  });

  test('--no-isolation leaves out only the cross-origin policies', async () => {
    const server = await start(['--no-isolation', fixture.site, '0']);
    try {
      const { status, headers } = await ask(server.port, '/');
      assert.equal(status, 200);
      assert.equal(headers['cross-origin-opener-policy'], undefined);
      assert.equal(headers['cross-origin-embedder-policy'], undefined);
      assert.equal(headers['cache-control'], 'no-cache');
      assert.match(headers['content-security-policy'], /default-src 'self'/);
    } finally {
      server.stop();
    }
  });
});

describe('clients that stall or vanish', () => {
  let fixture;
  before(() => { fixture = makeFixture(); });
  after(() => fixture?.remove());

  // CPU seconds the process has used, from /proc.
  const ticks = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
  const cpu = (pid) => {
    const fields = fs.readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
    return (Number(fields[11]) + Number(fields[12])) / ticks;
  };

  test('a thousand half-sent requests: dropped in a few seconds, the server answers meanwhile', async (t) => {
    // The server runs with the usual limit of 1024 open files; this process needs one per socket.
    const ownLimit = Number(execFileSync('sh', ['-c', 'ulimit -Sn'], { encoding: 'utf8' }));
    const count = Math.min(1000, ownLimit - 100);
    if (count < 1000) t.diagnostic(`${count} half-sent requests (this process may open ${ownLimit} files)`);
    const server = await start([fixture.site, '0'], { openFiles: 1024 });
    const sockets = [];
    try {
      const cpuBefore = cpu(server.pid);
      const began = Date.now();
      const settled = [];
      for (let i = 0; i < count; ++i) {
        const socket = net.connect(server.port, '127.0.0.1');
        socket.on('error', () => {});
        socket.on('data', () => {});
        const closed = new Promise((r) => socket.once('close', r));
        settled.push(Promise.race([new Promise((r) => socket.once('connect', r)), closed]));
        socket.write('GET /digits.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n');  // and never the end
        sockets.push({ socket, closed });
      }
      await Promise.race([Promise.all(settled), deadline(10000)]);
      const flooded = Date.now();

      let answered = null;
      while (answered === null && Date.now() - flooded < 15000) {
        const answer = await ask(server.port, '/digits.txt').catch(() => null);
        if (answer?.status === 200) answered = Date.now() - flooded;
        else await sleep(250);
      }
      assert.ok(answered !== null && answered < 10000, `a normal request answered after ${answered} ms`);
      const allClosed = await Promise.race([Promise.all(sockets.map((s) => s.closed)).then(() => true),
        deadline(Math.max(0, 15000 - (Date.now() - flooded))).then(() => false)]);
      assert.ok(allClosed, 'every half-sent request dropped');
      const wall = (Date.now() - began) / 1000;
      const used = cpu(server.pid) - cpuBefore;
      assert.ok(used < wall / 2, `the server used ${used} s of CPU in ${wall} s`);
      assert.ok(server.errors.length < 100, `${server.errors.length} lines on stderr`);
      assert.ok(!server.errors.some((l) => /Traceback/.test(l)), server.errors.slice(0, 20).join('\n'));
    } finally {
      for (const { socket } of sockets) socket.destroy();
      server.stop();
    }
  });

  test('a client that hangs up mid-reply: no traceback, the next one is answered', async () => {
    fs.writeFileSync(join(fixture.site, 'large.ogg'), Buffer.alloc(24 << 20, 7));
    const server = await start([fixture.site, '0']);
    try {
      for (let i = 0; i < 3; ++i) {
        await new Promise((resolve) => {
          const socket = net.connect(server.port, '127.0.0.1');
          socket.on('error', () => {});
          socket.once('data', () => socket.destroy());  // the reply has begun: gone
          socket.once('close', resolve);
          socket.write('GET /large.ogg HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
        });
      }
      await sleep(500);
      assert.equal((await ask(server.port, '/digits.txt')).status, 200);
      assert.deepEqual(await stderrLines(server, 0), []);
    } finally {
      server.stop();
    }
  });
});
