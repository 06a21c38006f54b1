#!/usr/bin/env python3
"""Sorts each target's C++ sources into unity batches.

A batch is one translation unit that includes several sources, so a name a
source keeps to itself (anonymous namespace, static, a class or macro of the
.cpp) is seen by the sources after it. Two sources share a batch only when
neither declares such a name that the other declares or uses; otherwise the
later one goes on to the next batch that takes it. The scan reads the
project's layout: declarations of a namespace start in column 0. A source
with a using-directive ends its batch.

Usage: unity_batches.py <manifest> <output.cmake> <scan cache> <batch size>
The manifest holds "T<tab>target" lines, each followed by the target's
"S<tab>source" lines. The output sets UNITY_GROUP on every source placed in a
batch of two or more (a source alone is compiled on its own).
"""
import hashlib
import json
import os
import re
import sys

IDENT = re.compile(r'[A-Za-z_]\w*')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)
STRING = re.compile(r'R"(\w*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])\'')
TYPE = re.compile(r'^(?:template\s*<.*>\s*)?(?:struct|class|enum(?:\s+class)?|union)\s+'
                  r'(?:\[\[[^\]]*\]\]\s*)?([A-Za-z_]\w*)\s*(?:[:{;]|final\b|$)')
ALIAS = re.compile(r'^using\s+([A-Za-z_]\w*)\s*=')
NAMESPACE_ALIAS = re.compile(r'^namespace\s+([A-Za-z_]\w*)\s*=')
USING_DECL = re.compile(r'^using\s+(?!namespace\b)[\w:]*::([A-Za-z_]\w*)\s*;')
DEFINE = re.compile(r'^#\s*define\s+([A-Za-z_]\w*)')
FUNC = re.compile(r'^(?!(?:return|else|if|for|while|switch|case|namespace|using|typedef|friend|extern)\b)'
                  r'[^=;(]*?\b([A-Za-z_]\w*)\s*\(')
VAR = re.compile(r'^(?!(?:return|namespace|using|typedef|friend|extern)\b)'
                 r'(?:(?:static|inline|constexpr|const|thread_local|constinit)\s+)*'
                 r'[\w:<>,\s\*&]+?\b([A-Za-z_]\w*)\s*(?:\[[^\]]*\])?\s*(?:=|\{|;)')
NOT_NAMES = {'operator', 'main'}


def scan(path):
    """The names a source declares for itself, the names it brings in with a
    using-declaration, the unqualified names it uses, and whether it has a
    using-directive."""
    try:
        with open(path, errors='replace') as f:
            text = f.read()
    except OSError:
        return [], [], [], False
    local, soft = set(), set()
    directive = False
    anonymous = False
    for line in text.split('\n'):
        if not line or line[0] in ' \t/':
            continue
        if line.startswith('namespace {'):
            anonymous = True
            continue
        if line.startswith('}'):
            if 'namespace' in line:
                anonymous = False
            continue
        if line.startswith('using namespace'):
            # Literal suffixes are operators only.
            directive = directive or not line.rstrip(' ;').endswith('literals')
            continue
        m = NAMESPACE_ALIAS.match(line)
        if m:
            local.add(m.group(1))
            continue
        if line.startswith(('namespace', '#include', 'extern "C"')):
            continue
        m = DEFINE.match(line)
        if m:
            local.add(m.group(1))
            continue
        m = USING_DECL.match(line)
        if m:
            soft.add(m.group(1))
            continue
        m = TYPE.match(line) or ALIAS.match(line)
        if m:
            local.add(m.group(1))
            continue
        if line.startswith(('template', '#')):
            continue
        # Functions and variables outside an anonymous namespace are the
        # source's public definitions, unless static.
        if not anonymous and not line.startswith('static '):
            continue
        m = FUNC.match(line)
        if m:
            name = m.group(1)
            # Upper-case names are macro calls (TEST, a loop's entry).
            if (name not in NOT_NAMES and not name.isupper()
                    and not line[:m.start(1)].rstrip().endswith('::')):
                local.add(name)
            continue
        m = VAR.match(line)
        if m and m.group(1) not in NOT_NAMES:
            local.add(m.group(1))
    code = STRING.sub('""', COMMENT.sub(' ', text))
    used = set()
    for m in IDENT.finditer(code):
        before = code[max(0, m.start() - 2):m.start()]
        if not (before.endswith('.') or before.endswith('->') or before.endswith('::')):
            used.add(m.group(0))
    return sorted(local), sorted(soft), sorted(used), directive


def batches(sources, size, info):
    out = []  # [sources, declared, brought in, used, open]
    for source in sources:
        local, soft, used = (set(x) for x in info[source][:3])
        for b in out:
            if b[4] and len(b[0]) < size and not (local & b[3] or b[1] & used or soft & b[1] or local & b[2]):
                break
        else:
            b = [[], set(), set(), set(), True]
            out.append(b)
        b[0].append(source)
        b[1] |= local
        b[2] |= soft
        b[3] |= used
        # A using-directive opens a namespace to every source after it, which
        # the names above cannot show: the source is the batch's last.
        if info[source][3]:
            b[4] = False
    return [b[0] for b in out]


def main():
    manifest, output, cache_path, size = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    targets = []
    with open(manifest) as f:
        for line in f:
            kind, value = line.rstrip('\n').split('\t', 1)
            if kind == 'T':
                targets.append((value, []))
            else:
                targets[-1][1].append(value)
    # The cache holds scans by this script: another version of it scans anew.
    with open(os.path.abspath(__file__), 'rb') as f:
        scanner = hashlib.sha256(f.read()).hexdigest()
    try:
        with open(cache_path) as f:
            cache = json.load(f)
    except (OSError, ValueError):
        cache = {}
    if cache.get('') != scanner:
        cache = {'': scanner}
    info = {}
    for _, sources in targets:
        for s in sources:
            if s in info:
                continue
            try:
                st = os.stat(s)
                stamp = [st.st_mtime_ns, st.st_size]
            except OSError:
                stamp = None
            hit = cache.get(s)
            if hit and stamp and hit[0] == stamp and len(hit[1]) == 4:
                info[s] = hit[1]
            else:
                info[s] = scan(s)
                if stamp:
                    cache[s] = [stamp, info[s]]
    # A source that two targets compile stays on its own: a program may put
    # its own copy of it before a library's in the link, and a batch would
    # bring the library's copy in with the rest of the batch.
    count = {}
    for _, sources in targets:
        for s in set(sources):
            count[s] = count.get(s, 0) + 1
    lines = []
    for target, sources in targets:
        free = [s for s in sources if count[s] == 1]
        for k, batch in enumerate(batches(free, size, info)):
            if len(batch) > 1:
                files = ' '.join('"%s"' % s for s in batch)
                lines.append('set_source_files_properties(%s TARGET_DIRECTORY %s PROPERTIES UNITY_GROUP %s_%d)'
                             % (files, target, target, k))
    text = '\n'.join(lines) + '\n'
    old = None
    if os.path.exists(output):
        with open(output) as f:
            old = f.read()
    if old != text:
        with open(output, 'w') as f:
            f.write(text)
    with open(cache_path + '.tmp', 'w') as f:
        json.dump(cache, f)
    os.replace(cache_path + '.tmp', cache_path)


if __name__ == '__main__':
    main()
