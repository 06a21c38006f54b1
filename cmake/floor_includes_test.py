#!/usr/bin/env python3
"""floor_includes.py against small layered folders: what it refuses, with
file and line, and what it lets through."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'floor_includes.py')
FLOORS = ['low', 'left,right', 'high']


def run(files):
    """The exit code and the lines printed for a folder `lib` of these files."""
    with tempfile.TemporaryDirectory() as root:
        for name in ('low', 'left', 'right', 'high'):
            os.makedirs(os.path.join(root, 'lib', name))
        for path, text in files.items():
            full = os.path.join(root, 'lib', path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root, 'lib', *FLOORS],
                              capture_output=True, text=True)
        return done.returncode, done.stderr.splitlines()


class FloorIncludes(unittest.TestCase):
    def test_refused_includes_are_named_by_file_and_line(self):
        cases = [
            ('a floor above', 'low/a.hpp', '#include "lib/left/b.hpp"',
             'lib/low/a.hpp:2: includes "lib/left/b.hpp" of left/, which is not below low/'),
            ('a folder beside', 'left/a.cpp', '#include "lib/right/b.hpp"',
             'lib/left/a.cpp:2: includes "lib/right/b.hpp" of right/, which is not below left/'),
            ('the top', 'high/a.hpp', '#include "lib/top.hpp"',
             'lib/high/a.hpp:2: includes "lib/top.hpp" of the top, which is not below high/'),
            ('a test-support header', 'low/testing/d_test_support.hpp', '#include "lib/right/c.hpp"',
             'lib/low/testing/d_test_support.hpp:2: includes "lib/right/c.hpp" of right/, which is not below low/'),
            ('shared test shapes', 'left/e_test_shapes.hpp', '#include "lib/top.hpp"',
             'lib/left/e_test_shapes.hpp:2: includes "lib/top.hpp" of the top, which is not below left/'),
        ]
        for what, path, include, fault in cases:
            with self.subTest(what):
                code, lines = run({path: '#pragma once\n' + include + '\n'})
                self.assertEqual((code, lines), (1, [fault]))

    def test_lower_floors_own_floor_and_tests_pass(self):
        code, lines = run({
            'top.cpp': '#include "lib/high/a.hpp"\n#include "lib/top.hpp"\n',
            'top.hpp': '#pragma once\n',
            'high/a.hpp': '#include "lib/left/b.hpp"\n#include "lib/right/c.hpp"\n#include "lib/low/d.hpp"\n',
            'left/b.hpp': '#include "lib/left/e.hpp"\n#include "other/lib/high/a.hpp"\n',
            # Tests link the whole folder: a test source may include any floor,
            # and a header tests share sits on the floor its includes need.
            'low/d_test.cpp': '#include "lib/high/a.hpp"\n#include "lib/top.hpp"\n#include "lib/high/testing/s.hpp"\n',
            'high/testing/s.hpp': '#include "lib/right/c.hpp"\n#include "lib/high/a.hpp"\n',
        })
        self.assertEqual((code, lines), (0, []))

    def test_a_subfolder_on_no_floor_is_refused(self):
        code, lines = run({'stray/a.hpp': '#pragma once\n'})
        self.assertEqual((code, lines), (1, ['lib/stray: a subfolder on no floor']))


if __name__ == '__main__':
    unittest.main()
