#!/usr/bin/env python3
"""Writes the most costly doll packages the package rule and a load's budgets still allow.

Each is a real doll's package (the one named by --doll) with art added before its closing tag, at
the edge of one limit; `all` adds every one at once, each in its own labelled node. The game must
draw each within its deadline, and `tests/broken/` checks that every one is accepted and shown.
docs/reliability.md ("Hostile packages") has what each takes to draw. Usage:

    worst_case.py --doll build/content/doll3.svg --out DIR [NAME...]
"""

import argparse
import base64
import os
import struct
import sys
import zlib

# What a doll's rasters may cover: the stage and half of it beyond each edge.
FULL = 'x="-450" y="-300" width="1800" height="1200"'


def flood(share=1.0):
    """Translucent rectangles over the whole raster, as many as the drawing work allows."""
    return ''.join(f'<rect {FULL} fill="#{i % 7}8a" fill-opacity=".5"/>' for i in range(int(110 * share)))


def uses(share=1.0):
    """Every <use> allowed, each drawing a group of translucent rectangles over the whole raster,
    up to what references may bring in."""
    rects = ''.join(f'<rect {FULL} fill-opacity=".1"/>' for _ in range(16))
    return (f'<defs><g id="wc-g">{rects}</g></defs>'
            + '<use href="#wc-g"/>' * int(120 * share))


def masks(share=1.0):
    """Every mask allowed, on every element that may have one, each over the whole raster, each
    mask naming the next down to the deepest reference."""
    out = ['<defs>']
    kinds = max(1, int(64 * share))
    out += [f'<mask id="wc-m{i}"><rect {FULL} fill="#fff" fill-opacity=".9"/></mask>'
            for i in range(kinds)]
    out.append('</defs>')
    out += [f'<rect {FULL} fill="#{i % 9}9c" mask="url(#wc-m{i % kinds})"/>'
            for i in range(int(56 * share))]
    return ''.join(out)


def clips(share=1.0):
    """Clip paths of many points, each clipping many shapes over the whole raster."""
    star = ' '.join(f'{(i * 37) % 1800 - 450},{(i * 53) % 1200 - 300}' for i in range(200))
    out = ['<defs>']
    out += [f'<clipPath id="wc-c{i}"><polygon points="{star}"/></clipPath>' for i in range(4)]
    out.append('</defs>')
    out += [f'<rect {FULL} fill="#5{i % 9}5" clip-path="url(#wc-c{i % 4})"/>' for i in range(int(50 * share))]
    return ''.join(out)


def gradients(share=1.0):
    """Gradients lent along the deepest chain, painting rectangles over the whole raster."""
    out = ['<defs><radialGradient id="wc-r0" cx="0.3" cy="0.4" r="0.8" spreadMethod="reflect">']
    out += [f'<stop offset="{i / 63:.3f}" stop-color="#{i % 10}{i % 7}{i % 5}"/>' for i in range(64)]
    out.append('</radialGradient>')
    out += [f'<radialGradient id="wc-r{i}" href="#wc-r{i - 1}"/>' for i in range(1, 8)]
    out.append('</defs>')
    out += [f'<rect {FULL} fill="url(#wc-r7)" fill-opacity=".5"/>' for _ in range(int(25 * share))]
    return ''.join(out)


def nesting(share=1.0):
    """Translucent groups nested as deep as the rule allows, each a scratch surface of its own."""
    depth = 240  # the doll's own nesting and the root take the rest of the 256 levels
    return ('<g opacity=".99">' * depth + f'<rect {FULL} fill="#369"/>' + '</g>' * depth)


def text(share=1.0):
    """All the text allowed, large, in one element."""
    words = ('dolls dress up in every colour ' * 40)[:1024]
    return (f'<text x="-400" y="0" font-size="90" fill="#333">{words}</text>')


def png(width, height):
    """A real PNG of that size: noise rows, so it decodes to every pixel."""
    row = bytes((x * 7) & 0xff for x in range(width * 3))
    raw = b''.join(b'\0' + row for _ in range(height))

    def chunk(kind, body):
        return (struct.pack('>I', len(body)) + kind + body
                + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff))
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


def images(share=1.0):
    """Four inline PNGs of 2048 x 2048, the most a package may declare, drawn side by side."""
    data = base64.b64encode(png(2048, 2048)).decode()
    return ''.join(f'<g inkscape:label="wc-image{i}"><image x="{300 * i}" width="300" height="200" '
                   f'preserveAspectRatio="none" href="data:image/png;base64,{data}"/></g>'
                   for i in range(max(1, int(4 * share))))


def selectors(share=1.0):
    """Every selector allowed, of three names each, over the deepest nesting and many shapes."""
    sheet = ' '.join(f'g g rect.k{i} {{ fill: #{i % 10}4{i % 7} }}' for i in range(64))
    shapes = ''.join(f'<rect class="k{i % 64}" x="{i % 300}" y="{i % 200}" width="2" height="2"/>'
                     for i in range(int(3000 * share)))
    return f'<style>{sheet}</style>' + '<g>' * 200 + shapes + '</g>' * 200


def dashes(share=1.0):
    """Dashed strokes as fine as allowed, long and over the whole raster."""
    return ''.join(f'<path d="M-450 {y}h1800v5h-1800z" fill="none" stroke="#000" '
                   f'stroke-dasharray="1 1"/>' for y in range(-300, int(-300 + 1200 * share), 12))


def paths(share=1.0):
    """Paths of the longest data allowed, drawn small, as many as the drawing work allows."""
    zigzag = 'M0 0' + ''.join(f'l{i % 9 + 1} {(i % 5) - 2}' for i in range(12000))[:65500] + 'z'
    return ''.join(f'<path transform="scale(0.0002)" d="{zigzag}" fill="#{i % 8}{i % 5}0"/>'
                   for i in range(int(120 * share)))


CASES = {f.__name__: f for f in (flood, uses, masks, clips, gradients, nesting, text, images,
                                 selectors, dashes, paths)}


def with_art(doll, art):
    end = doll.rindex('</svg>')
    return doll[:end] + art + doll[end:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--doll', required=True, help='a doll package to add the art to')
    parser.add_argument('--out', required=True, help='the folder to write NAME.svg into')
    parser.add_argument('names', nargs='*', help=f'which: {", ".join(CASES)}, all (default: each)')
    args = parser.parse_args()
    names = args.names or list(CASES) + ['all']
    try:
        with open(args.doll, encoding='utf-8') as f:
            doll = f.read()
        os.makedirs(args.out, exist_ok=True)
        for name in names:
            if name == 'all':
                # The budgets the cases share (drawing work, references, masks) split between them.
                # The nesting alone takes most of a load's drawing work: it stays out.
                share = 1 / (4 * len(CASES))
                art = ''.join(f'<g inkscape:label="wc-{n}">{make(share)}</g>'
                              for n, make in CASES.items() if n != 'nesting')
            elif name in CASES:
                art = f'<g inkscape:label="wc-{name}">{CASES[name]()}</g>'
            else:
                sys.exit(f'worst_case.py: no case "{name}"')
            with open(os.path.join(args.out, name + '.svg'), 'w', encoding='utf-8') as f:
                f.write(with_art(doll, art))
    except (OSError, ValueError) as e:
        sys.exit(f'worst_case.py: {e}')


if __name__ == '__main__':
    main()
