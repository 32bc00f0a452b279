// A phone's slow link in front of the site's server, shared by every connection through it: the
// page's and its service worker's alike (devtools' network emulation slows the page's own requests
// only, so the service worker's offline copy would never compete with a doll's files there).
// Downstream at `bits` a second, the connections served in turn a piece at a time (as TCP shares
// a link, roughly); each way delayed by half of `ms`, so a request's round trip takes `ms`.
import { createServer, connect } from 'node:net';

const kPiece = 4096;  // bytes sent for one connection before the next one's turn
const kQueued = 256 * 1024;  // a connection's bytes held before its server side is paused

// Resolves to { url, stop } for a link to `target` (http://127.0.0.1:PORT/).
export function slowLink(target, { bits, ms }) {
  const { port, pathname } = new URL(target);
  const bytesPerMs = bits / 8 / 1000;
  const oneWay = ms / 2;
  const waiting = [];  // connections with bytes to send down, in turn
  let linkFree = 0;  // when the link has sent everything handed to it so far
  let pumping = false;

  const pump = () => {
    pumping = false;
    const now = performance.now();
    // Hands the link pieces until it is a millisecond ahead, then waits for it.
    while (waiting.length && linkFree <= now + 1) {
      const c = waiting.shift();
      const piece = c.queue[0].subarray(0, kPiece);
      c.queue[0] = c.queue[0].subarray(piece.length);
      if (c.queue[0].length === 0) c.queue.shift();
      c.queued -= piece.length;
      if (c.queued < kQueued) c.server.resume();
      linkFree = Math.max(linkFree, now) + piece.length / bytesPerMs;
      setTimeout(() => c.client.destroyed || c.client.write(piece), linkFree - now + oneWay);
      if (c.queue.length) waiting.push(c);
      else if (c.ended) setTimeout(() => c.client.end(), linkFree - now + oneWay + 1);
    }
    if (waiting.length && !pumping) {
      pumping = true;
      setTimeout(pump, Math.max(0, linkFree - now - 1));
    }
  };

  const proxy = createServer((client) => {
    const server = connect(Number(port), '127.0.0.1');
    const c = { client, server, queue: [], queued: 0, ended: false };
    client.on('data', (d) => setTimeout(() => server.destroyed || server.write(d), oneWay));
    server.on('data', (d) => {
      if (c.queue.length === 0) waiting.push(c);
      c.queue.push(d);
      c.queued += d.length;
      if (c.queued >= kQueued) server.pause();
      if (!pumping) pump();
    });
    server.on('end', () => {
      c.ended = true;
      if (c.queue.length === 0) setTimeout(() => client.end(), Math.max(0, linkFree - performance.now()) + oneWay);
    });
    const close = () => {
      client.destroy();
      server.destroy();
      const at = waiting.indexOf(c);
      if (at >= 0) waiting.splice(at, 1);
    };
    client.on('error', close);
    server.on('error', close);
    client.on('close', () => server.destroy());
  });
  return new Promise((resolve) => {
    proxy.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${proxy.address().port}${pathname}`,
      stop: () => proxy.close(),
    }));
  });
}
