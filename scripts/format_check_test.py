#!/usr/bin/env python3
"""scripts/format-check in small repositories of its own: a line off the
format fails on main as on a branch, whatever base it finds, and the same
line formatted passes."""
import os
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOOD = 'int f(int a) { return a + 1; }\n'
BAD = 'int g( int a ){return a+2;}\n'


def git(repo, *args):
    return subprocess.run(['git', '-C', repo, *args], check=True, capture_output=True,
                          text=True).stdout.strip()


def commit(repo, name, text, message):
    path = os.path.join(repo, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'a') as f:
        f.write(text)
    git(repo, 'add', '-A')
    git(repo, 'commit', '-q', '-m', message)
    return git(repo, 'rev-parse', 'HEAD')


def check(repo):
    env = {k: v for k, v in os.environ.items() if k != 'VANTOREL_FORMAT_BASE'}
    done = subprocess.run(['bash', os.path.join(repo, 'scripts', 'format-check')], cwd=repo,
                          capture_output=True, text=True, env=env)
    return done.returncode, done.stdout + done.stderr


class FormatCheck(unittest.TestCase):
    def setUp(self):
        self.repo = tempfile.mkdtemp()
        git(self.repo, 'init', '-q', '-b', 'main')
        git(self.repo, 'config', 'user.email', 'test@vantorel.invalid')
        git(self.repo, 'config', 'user.name', 'test')
        os.makedirs(os.path.join(self.repo, 'scripts'))
        shutil.copy(os.path.join(ROOT, 'scripts', 'format-check'), os.path.join(self.repo, 'scripts'))
        shutil.copy(os.path.join(ROOT, '.clang-format'), self.repo)
        self.first = commit(self.repo, 'kernel/a.cpp', GOOD, 'first')

    def tearDown(self):
        shutil.rmtree(self.repo)

    def record_base(self, commit_id):
        commit(self.repo, 'scripts/format-base', commit_id + ' from here on\n', 'base')

    def test_an_off_format_line_on_main_fails_with_a_recorded_base(self):
        self.record_base(self.first)
        commit(self.repo, 'kernel/a.cpp', BAD, 'off format')
        commit(self.repo, 'kernel/b.cpp', GOOD, 'a later commit')
        code, out = check(self.repo)
        self.assertEqual(code, 1, out)
        self.assertIn('a+2', out)

    def test_without_a_recorded_base_main_is_held_to_its_last_commit(self):
        self.record_base('0' * 40)  # not in this history
        commit(self.repo, 'kernel/a.cpp', BAD, 'off format')
        code, out = check(self.repo)
        self.assertEqual(code, 1, out)

    def test_a_branch_is_held_to_where_it_left_main(self):
        git(self.repo, 'checkout', '-q', '-b', 'work')
        commit(self.repo, 'kernel/a.cpp', BAD, 'off format')
        commit(self.repo, 'kernel/b.cpp', GOOD, 'a later commit')
        code, out = check(self.repo)
        self.assertEqual(code, 1, out)

    def test_the_command_it_names_formats_only_the_files_it_found(self):
        self.record_base(self.first)
        commit(self.repo, 'kernel/a.cpp', BAD, 'off format')
        commit(self.repo, 'web/b.ts', 'const x = f( 1 );\n', 'a page source')
        code, out = check(self.repo)
        self.assertEqual(code, 1, out)
        command = out.split('`')[1]
        self.assertTrue(command.startswith('git clang-format ') and command.endswith(' -- kernel/a.cpp'), command)
        subprocess.run(command, shell=True, cwd=self.repo, check=True, capture_output=True)
        with open(os.path.join(self.repo, 'web', 'b.ts')) as f:
            self.assertEqual(f.read(), 'const x = f( 1 );\n')
        git(self.repo, 'commit', '-q', '-am', 'formatted')
        self.assertEqual(check(self.repo)[0], 0)

    def test_formatted_changes_pass(self):
        self.record_base(self.first)
        commit(self.repo, 'kernel/a.cpp', 'int g(int a) { return a + 2; }\n', 'formatted')
        code, out = check(self.repo)
        self.assertEqual(code, 0, out)


if __name__ == '__main__':
    unittest.main()
