#!/usr/bin/env python3
"""Serves the browser build's site until stopped: the site's own files only, with the types, the
pre-compressed copies and the headers the game needs. Prints the address once listening.

Usage: serve.py [--lan] [--no-isolation] [--log] SITE_DIR [PORT]   (PORT 0 picks a free one)
  --lan           listen on every IPv4 address too, and print the address for a phone
  --no-isolation  leave out Cross-Origin-Opener-Policy and -Embedder-Policy, as another host may
  --log           a line on stderr for every request (bad ones always get theirs)
"""
import email.utils
import errno
import http
import io
import os
import re
import socket
import socketserver
import stat
import sys
import threading
import time
import urllib.parse

from site_http import (BYTES, COMPRESSED, SITE_POLICY, TYPES, HungUp, Refusal, accepted_codings,
                       byte_range, page_policy, printable, read_head)

USAGE = "usage: serve.py [--lan] [--no-isolation] [--log] SITE_DIR [PORT]"

HEAD_SECONDS = 5.0      # to send a request's head (or the next one on a kept connection)
SEND_SECONDS = 10.0     # for each piece of a reply to be taken
MAX_CONNECTIONS = 64    # beyond it, a new connection is answered 503 and closed at once
CHUNK = 64 * 1024

_log_lock = threading.Lock()


def log(line):
    with _log_lock:
        print(f"serve.py: {line}", file=sys.stderr, flush=True)


class DeadlineSocketIO(socket.SocketIO):
    """Reads from the socket only until `deadline`, however slowly the bytes come."""

    deadline = 0.0
    received = 0  # bytes since the deadline was set

    def readinto(self, b):
        left = self.deadline - time.monotonic()
        if left <= 0:
            raise TimeoutError
        self._sock.settimeout(left)
        count = super().readinto(b)
        self.received += count or 0
        return count


class SiteHandler(socketserver.BaseRequestHandler):
    """One connection: its requests one after another, each answered or refused with one line."""

    def handle(self):
        self.peer = self.client_address[0]
        raw = DeadlineSocketIO(self.request, "rb")
        reader = io.BufferedReader(raw)
        while True:
            raw.deadline, raw.received = time.monotonic() + HEAD_SECONDS, 0
            self.begun = False
            try:
                request = read_head(reader, self.begin)
            except Refusal as refusal:
                return self.refuse(refusal, None)
            except HungUp:
                return log(f"{self.peer} hung up before its request was complete")
            except TimeoutError:
                if self.begun or raw.received:
                    self.refuse(Refusal(408, f"the request was not complete after {HEAD_SECONDS:g} s"), None)
                return  # a kept connection left idle just closes
            except ConnectionError:
                return
            if request is None:
                return
            try:
                self.request.settimeout(SEND_SECONDS)
                self.answer(request)
            except Refusal as refusal:
                return self.refuse(refusal, request)
            except (ConnectionError, TimeoutError) as e:  # the client went away or stopped reading
                if self.server.log_all:
                    log(f"{self.peer} {self.shown(request)}: the reply was cut short ({e.strerror or e!r})")
                return
            except OSError as e:
                return log(f"{self.peer} {self.shown(request)}: cannot send the file: {e.strerror or e}")
            if not request.keeps_alive():
                return

    def begin(self):
        self.begun = True

    def shown(self, request):
        return f"{request.method} {printable(request.target)}" if request else "-"

    def refuse(self, refusal, request):
        status = http.HTTPStatus(refusal.status)
        if status >= 400 or self.server.log_all:
            log(f"{self.peer} {self.shown(request)} {status.value} {status.phrase}: {refusal}")
        body = f"{status.value} {status.phrase}\n".encode()
        headers = [("Content-Type", TYPES[".txt"]), ("Connection", "close")] + refusal.headers
        if status == 405:
            headers.append(("Allow", "GET, HEAD"))
        try:
            self.request.settimeout(SEND_SECONDS)
            self.send(status, headers, len(body), SITE_POLICY)
            if not request or request.method != "HEAD":
                self.request.sendall(body)
            self.drain()
        except OSError:
            pass

    def drain(self):
        """Reads what the client still sends (for a second at most) before the connection
        closes: closing on unread bytes would reset it, and the client could lose the answer."""
        self.request.shutdown(socket.SHUT_WR)
        self.request.settimeout(1.0)
        for _ in range(16):
            if not self.request.recv(CHUNK):
                return

    def send(self, status, headers, length, policy):
        lines = [f"HTTP/1.1 {status.value} {status.phrase}",
                 f"Date: {email.utils.formatdate(usegmt=True)}",
                 f"Content-Length: {length}",
                 "Cache-Control: no-cache",  # a new build is seen at once; sw.js keeps the offline copy
                 "X-Content-Type-Options: nosniff",
                 f"Content-Security-Policy: {policy}"]
        if self.server.isolation:
            # Cross-origin isolated: the page's timer then has fine steps (the benchmark's taps),
            # and the site loads nothing from another origin anyway.
            lines += ["Cross-Origin-Opener-Policy: same-origin",
                      "Cross-Origin-Embedder-Policy: require-corp"]
        lines += [f"{name}: {value}" for name, value in headers]
        self.request.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def answer(self, request):
        if request.method not in ("GET", "HEAD"):
            raise Refusal(405, "only GET and HEAD are served")
        name, path = self.locate(request.target)
        try:
            file = open(path, "rb")
        except OSError as e:
            raise Refusal(403 if e.errno == errno.EACCES else 404, e.strerror) from None
        with file:
            info = os.fstat(file.fileno())
            if not stat.S_ISREG(info.st_mode):
                raise Refusal(404, "not a file")
            self.send_file(request, name, path, file, info)

    def locate(self, target):
        """(name, real path) of the site's file a target asks for."""
        if not target.startswith("/"):
            raise Refusal(400, "the path does not start with /")
        path = target.split("?", 1)[0].split("#", 1)[0]
        try:
            path = urllib.parse.unquote_to_bytes(path).decode("utf-8")
        except UnicodeDecodeError:
            raise Refusal(400, "the path is not UTF-8") from None
        if "\0" in path:
            raise Refusal(400, "a NUL in the path")
        segments = path.split("/")
        if ".." in segments:
            raise Refusal(400, "the path leaves the site")
        site = self.server.site
        real = self.inside(os.path.join(site, *segments))
        if os.path.isdir(real):
            index = self.inside(os.path.join(real, "index.html"))
            if not os.path.isfile(index):
                raise Refusal(404, "a folder without index.html")
            if not path.endswith("/"):
                raise Refusal(301, "a folder: its address ends with /",
                              [("Location", urllib.parse.quote(path) + "/")])
            return "index.html", index
        if path.endswith("/") or not os.path.isfile(real):
            raise Refusal(404, "no such file")
        return segments[-1], real

    def inside(self, path):
        """The real path of a site's path, refused if a link leads it out of the site."""
        real = os.path.realpath(path)
        if real != self.server.site and not real.startswith(self.server.site + os.sep):
            raise Refusal(404, "leads outside the site")
        return real

    def compressed_copies(self, path, info):
        """{coding: path} of the fresh pre-compressed copies beside a file."""
        copies = {}
        for coding, suffix in COMPRESSED:
            try:
                copy = self.inside(path + suffix)
                copy_info = os.stat(copy)
            except (Refusal, OSError):
                continue
            # A copy older than its file is a build's leftover, not this file.
            if stat.S_ISREG(copy_info.st_mode) and copy_info.st_mtime_ns >= info.st_mtime_ns:
                copies[coding] = copy
        return copies

    def send_file(self, request, name, path, file, info):
        extension = os.path.splitext(name)[1].lower()
        modified = email.utils.formatdate(info.st_mtime, usegmt=True)
        headers = [("Content-Type", TYPES.get(extension, BYTES)), ("Last-Modified", modified),
                   ("Accept-Ranges", "bytes")]
        policy = page_policy(path, info) if extension == ".html" else SITE_POLICY
        copies = self.compressed_copies(path, info)
        if copies:
            headers.append(("Vary", "Accept-Encoding"))
        if not request.keeps_alive():
            headers.append(("Connection", "close"))
        status = http.HTTPStatus.OK
        if self.unchanged(request, info):
            self.send(http.HTTPStatus.NOT_MODIFIED, headers, 0, policy)
            self.logged(request, 304)
            return
        wanted = request.headers.get("range")
        if wanted and request.headers.get("if-range", modified) != modified:
            wanted = None  # the file changed since the client's part of it: the whole file
        first, count = 0, info.st_size
        part = byte_range(wanted, info.st_size) if wanted else None
        if part:
            status = http.HTTPStatus.PARTIAL_CONTENT
            first, count = part[0], part[1] - part[0] + 1
            headers.append(("Content-Range", f"bytes {part[0]}-{part[1]}/{info.st_size}"))
        elif not wanted:
            allowed = accepted_codings(request.headers.get("accept-encoding", ""))
            coding = next((c for c, _ in COMPRESSED if c in allowed and c in copies), None)
            try:
                copy = open(copies[coding], "rb") if coding else None
            except OSError:  # gone since it was seen: the file itself
                copy = None
            if copy:
                file = copy
                count = os.fstat(file.fileno()).st_size
                headers.append(("Content-Encoding", coding))
        with file:
            self.send(status, headers, count, policy)
            self.logged(request, status.value)
            if request.method == "HEAD":
                return
            file.seek(first)
            while count > 0:
                chunk = file.read(min(CHUNK, count))
                if not chunk:  # the file shrank while sent: the client sees a short reply
                    raise ConnectionAbortedError(errno.ECONNABORTED, "the file shrank while sent")
                self.request.sendall(chunk)
                count -= len(chunk)

    def unchanged(self, request, info):
        since = request.headers.get("if-modified-since")
        if not since or "if-none-match" in request.headers or "range" in request.headers:
            return False
        try:
            when = email.utils.parsedate_to_datetime(since).timestamp()
        except (TypeError, ValueError, IndexError, OverflowError):
            return False
        return int(info.st_mtime) <= when

    def logged(self, request, status):
        if self.server.log_all:
            log(f"{self.peer} {self.shown(request)} {status}")


class SiteServer(socketserver.ThreadingTCPServer):
    """A thread per connection, at most MAX_CONNECTIONS at once; past that a new connection is
    answered 503 and closed at once, so a flood of slow clients never holds up the server."""

    daemon_threads = True
    block_on_close = False
    allow_reuse_address = True
    request_queue_size = 256
    REFUSED = (b"HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Length: 0\r\n"
               b"Connection: close\r\n\r\n")

    def __init__(self, address, site, isolation, log_all):
        self.site, self.isolation, self.log_all = site, isolation, log_all
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)
        self.refused = 0
        self.counting = threading.Lock()
        self.short_of_files = False
        super().__init__(address, SiteHandler)

    def get_request(self):
        try:
            taken = super().get_request()
        except OSError as e:
            if e.errno in (errno.EMFILE, errno.ENFILE, errno.ENOBUFS, errno.ENOMEM):
                if not self.short_of_files:
                    log(f"cannot take connections for now: {e.strerror}")
                self.short_of_files = True
                time.sleep(0.1)  # rather than try again at once, at 100 % of a core
            raise
        self.short_of_files = False
        return taken

    def verify_request(self, request, client_address):
        if self.slots.acquire(blocking=False):
            return True
        with self.counting:
            self.refused += 1
            if self.refused == 1:
                log(f"{MAX_CONNECTIONS} connections open: new ones are answered 503 until one closes")
        try:
            request.setblocking(False)
            request.send(self.REFUSED)
        except OSError:
            pass
        return False

    def process_request(self, request, client_address):
        try:
            super().process_request(request, client_address)
        except BaseException:
            self.release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.release()

    def release(self):
        self.slots.release()
        with self.counting:
            if self.refused:
                log(f"{self.refused} connections were refused while {MAX_CONNECTIONS} were open")
                self.refused = 0

    def handle_error(self, request, client_address):
        log(f"{client_address[0]}: {sys.exc_info()[1]!r}")  # one line, never a traceback


def own_address():
    """This machine's address on its network: the source address of a UDP socket connected
    towards a private address (connecting one sends nothing), or None."""
    for towards in ("10.254.254.254", "192.168.254.254", "172.16.254.254"):
        try:
            with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as probe:
                probe.connect((towards, 9))
                address = probe.getsockname()[0]
        except OSError:
            continue
        if not address.startswith("127.") and address != "0.0.0.0":
            return address
    return None


def fail(line, code=2):
    print(f"serve.py: {line}", file=sys.stderr, flush=True)
    sys.exit(code)


def main(argv):
    flags = {"--lan": False, "--no-isolation": False, "--log": False}
    rest = []
    for arg in argv:
        if arg in ("-h", "--help"):
            print(__doc__.strip())
            return
        if arg in flags:
            flags[arg] = True
        elif arg.startswith("-") and arg != "-":
            fail(f"unknown option {printable(arg)} ({USAGE})")
        else:
            rest.append(arg)
    if len(rest) not in (1, 2):
        fail(USAGE)
    site = os.path.realpath(rest[0])
    if not os.path.isdir(site):
        fail(f"no such folder: {printable(rest[0])}")
    port = rest[1] if len(rest) > 1 else "8080"
    if not re.fullmatch(r"[0-9]{1,5}", port) or int(port) > 65535:
        fail(f"the port must be a number from 0 to 65535, not {printable(port)!r}")
    host = "0.0.0.0" if flags["--lan"] else "127.0.0.1"
    try:
        server = SiteServer((host, int(port)), site, not flags["--no-isolation"], flags["--log"])
    except OSError as e:
        fail(f"cannot listen on {host}:{port}: {e.strerror or e}", 1)
    with server:
        port = server.server_address[1]
        print(f"http://127.0.0.1:{port}/", flush=True)
        if flags["--lan"]:
            address = own_address()
            print(f"on a phone on the same network: http://{address}:{port}/" if address else
                  "no network address of this machine found: only this machine can open the site")
            print("over plain HTTP a phone plays the game but cannot install it or play it offline"
                  " (a service worker needs HTTPS, or this machine's own 127.0.0.1)", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == "__main__":
    main(sys.argv[1:])
