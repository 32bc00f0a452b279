"""The HTTP side of the site's server: reading a request's head, ranges, content codings, each
file's type and the pages' content security policy."""
import base64
import hashlib
import re

# Every kind of file the site ships, never the host's mime.types; anything else is bytes.
TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".mjs": "text/javascript; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".wasm": "application/wasm",
    ".svg": "image/svg+xml",
    ".ogg": "audio/ogg",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
    ".jpg": "image/jpeg",
    ".jpeg": "image/jpeg",
    ".json": "application/json",
    ".txt": "text/plain; charset=utf-8",
    ".gz": "application/gzip",
}
BYTES = "application/octet-stream"  # .ink, .br and the rest
COMPRESSED = (("br", ".br"), ("gzip", ".gz"))  # the copies looked for beside a file, best first

MAX_LINE = 8192         # request line (414 beyond) and each header line (431 beyond)
MAX_HEADERS = 100       # 431 beyond


def printable(text, limit=200):
    """A request's text as a log line may show it: control bytes escaped, long ones cut."""
    shown = "".join(c if " " <= c <= "~" else f"\\x{ord(c):02x}" for c in text[:limit])
    return shown + ("..." if len(text) > limit else "")


class Refusal(Exception):
    """A request answered without a file: the status, and why for the log."""

    def __init__(self, status, why, headers=()):
        super().__init__(why)
        self.status = status
        self.headers = list(headers)


class HungUp(Exception):
    """The client closed its side before its request was complete."""


class Request:
    def __init__(self, method, target, version, headers):
        self.method, self.target, self.version, self.headers = method, target, version, headers

    def keeps_alive(self):
        tokens = {t.strip().lower() for t in self.headers.get("connection", "").split(",")}
        has_body = self.headers.get("content-length", "0") != "0" or "transfer-encoding" in self.headers
        return self.version == "HTTP/1.1" and "close" not in tokens and not has_body


def read_head(reader, begin):
    """The next request's head, or None when the client closed the connection between requests.
    Calls begin() once a request's first bytes have come."""
    line = reader.readline(MAX_LINE + 1)
    while line in (b"\r\n", b"\n"):  # stray line ends before a request are allowed
        line = reader.readline(MAX_LINE + 1)
    if not line:
        return None
    begin()
    if len(line) > MAX_LINE:
        raise Refusal(414, "the request line is too long")
    if not line.endswith(b"\n"):
        raise HungUp
    words = line.decode("latin-1").rstrip("\r\n").split(" ")
    if len(words) != 3 or not re.fullmatch(r"[A-Z]+", words[0]):
        raise Refusal(400, f"not a request line: {printable(' '.join(words))}")
    method, target, version = words
    if not re.fullmatch(r"HTTP/\d\.\d", version):
        raise Refusal(400, f"not an HTTP version: {printable(version)}")
    if not version.startswith("HTTP/1."):
        raise Refusal(505, f"{printable(version)} is not spoken here")
    headers = {}
    for _ in range(MAX_HEADERS + 1):
        line = reader.readline(MAX_LINE + 1)
        if len(line) > MAX_LINE:
            raise Refusal(431, "a header line is too long")
        if line in (b"\r\n", b"\n"):
            return Request(method, target, version, headers)
        if not line.endswith(b"\n"):
            raise HungUp
        name, colon, value = line.decode("latin-1").partition(":")
        if not colon or not re.fullmatch(r"[!#$%&'*+\-.^_`|~0-9A-Za-z]+", name):
            raise Refusal(400, f"not a header line: {printable(line.decode('latin-1'))}")
        name = name.lower()
        value = value.strip()
        headers[name] = f"{headers[name]}, {value}" if name in headers else value
    raise Refusal(431, "too many header lines")


def accepted_codings(header):
    """The content codings an Accept-Encoding header allows (q above zero, or through `*`)."""
    weights = {}
    for part in header.split(","):
        name, *params = [p.strip() for p in part.split(";")]
        if not name:
            continue
        weight = 1.0
        for param in params:
            key, _, value = param.partition("=")
            if key.strip().lower() == "q":
                try:
                    weight = float(value)
                except ValueError:
                    weight = 0.0
        weights[name.lower()] = weight
    return {c for c, _ in COMPRESSED if weights.get(c, weights.get("*", 0.0)) > 0}


def byte_range(header, size):
    """(first, last) of a single byte range, None to send the whole file (no range, several, or
    one that is not well formed: such a header is ignored); Refusal 416 when none of it exists."""
    match = re.fullmatch(r"\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*", header)
    if not match or match.group(1) == match.group(2) == "":
        return None
    first, last = match.group(1), match.group(2)
    if first == "":  # the last N bytes
        first, last = max(0, size - int(last)), size - 1
        if int(match.group(2)) == 0 or size == 0:
            raise Refusal(416, "an empty range", [("Content-Range", f"bytes */{size}")])
        return first, last
    first = int(first)
    if last != "" and int(last) < first:
        return None
    if first >= size:
        raise Refusal(416, f"the range starts past the end ({size} bytes)",
                      [("Content-Range", f"bytes */{size}")])
    return first, size - 1 if last == "" else min(int(last), size - 1)


def policy(hashes=None):
    """The page may load only the site's own files, run the site's own scripts and WebAssembly,
    decode its art from data: URLs, and use the inline blocks whose hashes are given (kind ->
    ["'sha256-...'", ...])."""
    allowed = {kind: "".join(f" {h}" for h in (hashes or {}).get(kind, ())) for kind in ("script", "style")}
    return (f"default-src 'self'; script-src 'self' 'wasm-unsafe-eval'{allowed['script']};"
            f" style-src 'self'{allowed['style']}; img-src 'self' data:; object-src 'none';"
            " base-uri 'self'; form-action 'self'; frame-ancestors 'self'")


SITE_POLICY = policy()
_inline = re.compile(rb"<(style|script)(\s[^>]*)?>(.*?)</\1\s*>", re.S | re.I)
_page_policies = {}  # (path, mtime, size) -> policy


def page_policy(path, info):
    """The policy for a page of the site: its own inline <style> and <script> blocks allowed."""
    key = (path, info.st_mtime_ns, info.st_size)
    if key not in _page_policies:
        hashes = {"script": [], "style": []}
        with open(path, "rb") as page:
            for kind, attributes, body in _inline.findall(page.read()):
                if b"src" not in (attributes or b"").lower():
                    digest = base64.b64encode(hashlib.sha256(body).digest()).decode()
                    hashes[kind.lower().decode()].append(f"'sha256-{digest}'")
        if len(_page_policies) > 64:  # each build of a page adds one
            _page_policies.clear()
        _page_policies[key] = policy(hashes)
    return _page_policies[key]
