#!/usr/bin/env python3
"""Fails when a file of a layered folder includes a floor above its own.

A layered folder holds one library per subfolder, stacked in floors, and the
library of the folder's own files on top. A file may include its own floor
and the floors below; an include of a higher floor (or of the top's files
from a floor) would tie a lower library to one that is built on it.
A folder's tests form one program that links the top, so a test source
(`*_test.cpp`) may include any floor; the headers tests share are files of
the floor they sit on like any other, so one that needs a higher floor lives
on that floor.

Usage: floor_includes.py <source root> <folder> <floor>...
Each floor names its subfolders, lowest floor first; subfolders on one floor
are joined by commas and may not include one another. Every subfolder of
<folder> must be on a floor. Prints each offending include as
"<file>:<line>: ..." and exits with 1 when there is one.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TEST = re.compile(r'_test\.cpp$')


def main():
    root, folder, floors = sys.argv[1], sys.argv[2].strip('/'), sys.argv[3:]
    rank = {}
    for level, names in enumerate(floors):
        for name in names.split(','):
            rank[name] = level
    top = len(floors)
    base = os.path.join(root, folder)
    faults = []
    for name in sorted(os.listdir(base)):
        if os.path.isdir(os.path.join(base, name)) and name not in rank:
            faults.append(f'{folder}/{name}: a subfolder on no floor')

    def floor_of(relative):
        # relative: a path below the folder; the top for the folder's own files.
        head, sep, _ = relative.partition('/')
        return (head, rank.get(head, top)) if sep else ('', top)

    prefix = folder + '/'
    for directory, subdirs, files in os.walk(base):
        subdirs[:] = sorted(d for d in subdirs if d != 'testdata')
        for file in sorted(files):
            if not file.endswith(('.cpp', '.hpp')) or TEST.search(file):
                continue
            path = os.path.join(directory, file)
            relative = os.path.relpath(path, base).replace(os.sep, '/')
            own, level = floor_of(relative)
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or not m.group(1).startswith(prefix):
                        continue
                    other, other_level = floor_of(m.group(1)[len(prefix):])
                    if other != own and other_level >= level:
                        faults.append(f'{folder}/{relative}:{number}: includes "{m.group(1)}" of '
                                      f'{other + "/" if other else "the top"}, which is not below '
                                      f'{own}/')
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == '__main__':
    sys.exit(main())
