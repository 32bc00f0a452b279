"""SVG helpers for the packer: namespaces, element builders, part files and deterministic output."""

import copy
import os
import re
import stat
import tempfile
import xml.etree.ElementTree as ET

SVG = "http://www.w3.org/2000/svg"
INK = "http://www.inkscape.org/namespaces/inkscape"
SODI = "http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
XLINK = "http://www.w3.org/1999/xlink"
LABEL = f"{{{INK}}}label"
GROUPMODE = f"{{{INK}}}groupmode"

ET.register_namespace("", SVG)
ET.register_namespace("inkscape", INK)
ET.register_namespace("sodipodi", SODI)
ET.register_namespace("xlink", XLINK)


class PackError(Exception):
    """A problem in the sources; reported on stderr with the file it came from."""


def read_source(path):
    """A source file's bytes. Only a regular file is read: a FIFO, a device or a folder in its
    place is refused as "FILE: not a regular file" (opened without blocking, so a FIFO cannot
    hang the build)."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as err:
        raise PackError(f"{path}: cannot read: {err.strerror}") from None
    if not stat.S_ISREG(os.fstat(fd).st_mode):
        os.close(fd)
        raise PackError(f"{path}: not a regular file")
    with os.fdopen(fd, "rb") as f:
        try:
            return f.read()
        except OSError as err:
            raise PackError(f"{path}: cannot read: {err.strerror}") from None


def read_text(path):
    """A source file as UTF-8 text; anything else is refused with the offset of the first bad
    byte."""
    data = read_source(path)
    try:
        return data.decode("utf-8")
    except UnicodeDecodeError as err:
        raise PackError(f"{path}: not UTF-8 text: byte 0x{data[err.start]:02x} at offset "
                        f"{err.start}") from None


def q(tag):
    return f"{{{SVG}}}{tag}"


def fmt(v):
    """Numbers in the shortest stable form: 12, 12.5, 0.25."""
    if isinstance(v, float):
        s = f"{v:.3f}".rstrip("0").rstrip(".")
        return "0" if s in ("-0", "") else s
    return str(v)


def el(tag, attrs=None, *children):
    e = ET.Element(q(tag))
    for k, v in (attrs or {}).items():
        if v is not None:
            e.set(k, fmt(v))
    for c in children:
        e.append(c)
    return e


def node(label, *children, x=None, y=None, scale=None, hidden=False, **attrs):
    """A labelled scene node; its transform is translate and scale only."""
    g = el("g", {LABEL: label})
    t = []
    if x is not None or y is not None:
        t.append(f"translate({fmt(x or 0)} {fmt(y or 0)})")
    if scale is not None:
        t.append(f"scale({fmt(scale)})")
    if t:
        g.set("transform", " ".join(t))
    if hidden:
        g.set("style", "display:none")
    for k, v in attrs.items():
        if v is not None:  # an attribute given as None is left out
            g.set(k.replace("_", "-"), fmt(v))
    for c in children:
        g.append(c)
    return g


def clip(label, frames, hidden=False, empty=()):
    """A clip: frames[i] is the drawing of frame i + 1; `empty` adds empty frames (100)."""
    c = node(label, hidden=hidden, data_clip="")
    for i, drawing in enumerate(frames, start=1):
        c.append(frame(i, drawing))
    for n in empty:
        c.append(frame(n, []))
    return c


def frame(n, drawing):
    f = el("g", {"data-frame": n})
    for d in drawing:
        f.append(d)
    return f


def wrap(children, transform=None, **attrs):
    """Unlabelled drawing group."""
    g = el("g", {"transform": transform, **{k.replace("_", "-"): v for k, v in attrs.items()}})
    for c in children:
        g.append(c)
    return g


# --- part files -------------------------------------------------------------------------------

# How deep a part file's elements may nest. The art goes 6 deep; the packer copies a design a few
# levels further down (a palette card, a thumbnail's frame), and works through the copies one
# level at a time, so a deeper file is refused before anything is copied.
MAX_DEPTH = 64


def depth(root):
    """How deep the elements under root nest (root alone is 1), counted without recursion."""
    deepest, todo = 0, [(root, 1)]
    while todo:
        e, d = todo.pop()
        deepest = max(deepest, d)
        todo.extend((c, d + 1) for c in e)
    return deepest


class Part:
    """One art source file: its labelled groups by path ("hair_3/shades") and its defs."""

    def __init__(self, path):
        self.path = path
        try:
            self.root = ET.fromstring(read_source(path))
        except ET.ParseError as err:
            raise PackError(f"{path}: cannot read: {err}") from None
        if (d := depth(self.root)) > MAX_DEPTH:
            raise PackError(f"{path}: elements nested {d} deep: the limit is {MAX_DEPTH}")
        self.groups = {}
        self.defs = [d for d in self.root.iter(q("defs"))]
        self._index(self.root, "")

    def _index(self, elem, prefix):
        for child in elem:
            label = child.get(LABEL)
            if child.tag == q("g") and label:
                path = prefix + label
                self.groups.setdefault(path, child)
                self._index(child, path + "/")

    def has(self, path):
        return path in self.groups

    def get(self, path):
        if path not in self.groups:
            raise PackError(f"{self.path}: no group labelled '{path}'")
        return self.groups[path]

    def drawing(self, path, colours=None):
        """Copies of the group's children as unlabelled drawing, recoloured by role."""
        g = self.get(path)
        out = []
        for child in g:
            if child.tag in (q("defs"), f"{{{SODI}}}namedview"):
                continue
            out.append(clean(copy.deepcopy(child), colours or {}, self.path))
        if g.get("transform"):
            out = [wrap(out, g.get("transform"))]
        return out

    def attr(self, path, name, default=None):
        return self.get(path).get(name, default)


ROLE = re.compile(r"^([fs])-([a-z0-9]+)$")


def clean(elem, colours, source):
    """Strips editor metadata and ids, and paints elements whose class names a colour role:
    class "f-hair" takes the look's hair colour as fill, "s-hair" as stroke."""
    for e in elem.iter():
        for k in list(e.attrib):
            if k.startswith(f"{{{INK}}}") or k.startswith(f"{{{SODI}}}") or k == "id":
                del e.attrib[k]
        for token in (e.get("class") or "").split():
            m = ROLE.match(token)
            if not m:
                continue
            role = m.group(2)
            if role not in colours:
                raise PackError(f"{source}: unknown colour role '{role}'")
            set_paint(e, "fill" if m.group(1) == "f" else "stroke", colours[role])
        if "class" in e.attrib and all(ROLE.match(t) for t in e.get("class").split()):
            del e.attrib["class"]
    return elem


def set_paint(e, prop, colour):
    e.set(prop, colour)
    style = e.get("style")
    if style:
        parts = [p for p in style.split(";") if p.strip() and p.split(":")[0].strip() != prop]
        if parts:
            e.set("style", ";".join(parts))
        else:
            del e.attrib["style"]


def collect_defs(parts):
    """Every part's defs, merged; ids must be unique across the parts."""
    defs = el("defs")
    seen = {}
    for part in parts:
        for d in part.defs:
            for child in d:
                cid = child.get("id")
                if cid is None:
                    continue
                if cid in seen:
                    raise PackError(f"{part.path}: id '{cid}' is also defined in {seen[cid]}")
                seen[cid] = part.path
                c = copy.deepcopy(child)
                for e in c.iter():
                    for k in list(e.attrib):
                        if k.startswith(f"{{{INK}}}") or k.startswith(f"{{{SODI}}}"):
                            del e.attrib[k]
                defs.append(c)
    return defs


def document(width, height, children, **attrs):
    root = el("svg", {"width": width, "height": height, "viewBox": f"0 0 {width} {height}"})
    for k, v in attrs.items():
        root.set(k.replace("_", "-"), fmt(v))
    for c in children:
        root.append(c)
    return root


def serialise(root):
    tree = ET.ElementTree(root)
    ET.indent(tree, space=" ")
    text = ET.tostring(root, encoding="unicode", xml_declaration=False)
    return '<?xml version="1.0" encoding="UTF-8"?>\n' + text + "\n"


def write(path, root):
    write_all({path: root})


def write_all(documents):
    """Writes every document to a temporary file first and renames them into place only when all
    were written, so a failed run leaves the previous packages as they were."""
    for path in documents:
        # Only a regular file or a missing name is replaced: never a folder, FIFO, device or link.
        if os.path.lexists(path) and not stat.S_ISREG(os.lstat(path).st_mode):
            raise PackError(f"{path}: not a regular file")
    temps = []
    try:
        for path, root in documents.items():
            # A new temporary of its own (O_EXCL): a link or FIFO in its place is never followed.
            fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path) or ".",
                                       prefix=f".{os.path.basename(path)}.", suffix=".part")
            temps.append((tmp, path))
            with os.fdopen(fd, "wb") as f:
                os.fchmod(fd, 0o644)  # mkstemp makes it private; a package is an ordinary file
                f.write(serialise(root).encode("utf-8"))
        for tmp, path in temps:
            os.replace(tmp, path)
    except OSError as err:
        for tmp, _ in temps:
            if os.path.exists(tmp):
                os.remove(tmp)
        raise PackError(f"cannot write {err.filename}: {err.strerror}") from None


