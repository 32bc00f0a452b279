#!/usr/bin/env python3
"""scripts/check-includes.py: a table of includes each layer may and may not make."""
import runpy
import sys
import unittest
from pathlib import Path

script = Path(__file__).resolve().parents[2] / "scripts" / "check-includes.py"
check = runpy.run_path(str(script))  # its functions, without running its main


class Layers(unittest.TestCase):
    def test_includes(self):
        cases = [  # file, the include line, whether it crosses the table
            ("dressup/wearing.cpp", '#include "platform/scene/node.h"', False),
            ("dressup/wearing.cpp", '#include "dressup/screen.h"', False),
            ("dressup/wearing.cpp", '#include "app/doll_menu.h"', True),
            ("dressup/wearing.cpp", '#include "platform/sdl/window.h"', True),
            ("dressup/wearing.cpp", "#include <SDL2/SDL.h>", True),
            ("app/doll_menu.cpp", "#include <cairo.h>", True),
            ("app/doll_menu.cpp", '#include "dressup/screen.h"', False),
            ("app/main_desktop.cpp", '#include "platform/sdl/desktop.h"', False),
            ("app/doll_menu.cpp", '#include "platform/sdl/desktop.h"', True),
            ("platform/loader.cpp", '#include "platform/svg/parse.h"', True),
            ("platform/loader.cpp", "#include <vector>", False),
            ("platform/svg/parse.cpp", "#include <pugixml.hpp>", False),
            ("platform/svg/parse.cpp", "#include <SDL.h>", True),
            ("platform/render/layers.cpp", '#include "platform/sdl/window.h"', True),
            ("platform/web/compositor.cpp", '#include "platform/render/layers.h"', False),
            ("platform/web/compositor.cpp", '#include "platform/render/renderer.h"', True),
            ("platform/web/compositor.cpp", "#include <cairo/cairo.h>", True),
            ("platform/web/main.cpp", "#include <emscripten.h>", False),
            ("platform/sdl/window.cpp", "#include <emscripten.h>", True),
            ("platform/sdl/window.cpp", '#include "app/doll_menu.h"', False),
            ("platform/sdl/window.cpp", '#include "dressup/screen.h"', True),
            ("tools/script/game.cpp", '#include "platform/sdl/window.h"', False),
            ("platform/sdl/window_icon.cpp", '#include "window_icon_svg.h"', False),
        ]
        for path, line, crosses in cases:
            with self.subTest(path=path, line=line):
                self.assertEqual(bool(list(check["crossings"](path, line + "\n"))), crosses)

    def test_the_tree_keeps_to_the_layers(self):
        self.assertEqual(check["main"](), 0)


if __name__ == "__main__":
    sys.exit(unittest.main())
