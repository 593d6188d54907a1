#!/usr/bin/env python3
"""Runs every code block of the README that is marked as an example, each in
a fresh folder holding a copy of examples/: shell commands with the built
programs first on PATH, C++ built against the library of the build, Python
with the module of the build.

Marks, each on the line right before a fence:
  <!-- example -->        a block to run (sh, cpp or python)
  <!-- example png -->    the same, needing the viewer's PNG pictures
  <!-- output -->         a text block right after an example: exactly what
                          it prints on standard output
  <!-- quick start -->    a command that --ci FILE must hold as it stands

A shell example must exit with status 0 and print nothing on standard
error; a block in another language, a mark without a fence after it, or an
output block that follows no example fails the test.

    readme_examples.py README SOURCE_DIR --cxx C++ --include DIR... --library LIB [--flags=FLAGS]
                       [--trifacet PROGRAM --viewer PROGRAM [--png]] [--python PYTHON --module-dir DIR]
                       [--ci FILE]
"""
import argparse
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

MARKS = ("example", "example png", "output", "quick start")
BLOCK = re.compile(r"^<!-- ([a-z ]+) -->\n```(\w*)\n(.*?)^```$", re.S | re.M)


def blocks_of(text):
    """The marked blocks in order, as (mark, language, code, start, end)."""
    found = [(m.group(1), m.group(2), m.group(3), m.start(), m.end()) for m in BLOCK.finditer(text)]
    if len(re.findall(r"^<!-- [a-z ]+ -->$", text, re.M)) != len(found):
        sys.exit("FAIL: a mark without a fenced block right after it")
    for mark, *_ in found:
        if mark not in MARKS:
            sys.exit(f"FAIL: unknown mark <!-- {mark} -->")
    return found


def examples_of(text):
    """The examples, each with the output it must print (None: any)."""
    examples = []
    for mark, language, code, start, end in blocks_of(text):
        if mark == "output":
            if not examples or examples[-1][3] is not None or text[examples[-1][4]:start].strip():
                sys.exit("FAIL: an output block that does not follow an example right after it")
            examples[-1][3] = code
        elif mark.startswith("example"):
            examples.append([mark, language, code, None, end])
    return examples


def check_quick_start(text, ci):
    """The quick-start commands stand in the CI script exactly as written."""
    commands = [code.strip() for mark, _, code, _, _ in blocks_of(text) if mark == "quick start"]
    if len(commands) != 2:
        sys.exit(f"FAIL: {len(commands)} quick-start commands, not two")
    script = pathlib.Path(ci).read_text().splitlines()
    for command in commands:
        if command not in script:
            sys.exit(f"FAIL: {ci} does not run the quick-start command\n  {command}")
    print(f"quick start: both commands in {ci}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("readme")
    ap.add_argument("source")
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", action="append", default=[])
    ap.add_argument("--library", required=True)
    ap.add_argument("--flags", default="", help="the build's compiler flags (-m32, say)")
    ap.add_argument("--trifacet", help="the built trifacet, for shell examples")
    ap.add_argument("--viewer", help="the built trifacet-view, for shell examples")
    ap.add_argument("--png", action="store_true", help="the viewer writes PNG pictures")
    ap.add_argument("--python")
    ap.add_argument("--module-dir")
    ap.add_argument("--ci", help="the CI script that runs the quick-start commands")
    args = ap.parse_args()

    text = pathlib.Path(args.readme).read_text()
    examples = examples_of(text)
    if not examples:
        sys.exit("FAIL: no examples")
    if args.ci:
        check_quick_start(text, args.ci)
    ran = 0
    for n, (mark, language, code, expected, _) in enumerate(examples, 1):
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            shutil.copytree(pathlib.Path(args.source) / "examples", work / "examples")
            env = {"PATH": "/usr/bin:/bin"}
            if language == "sh":
                if not (args.trifacet and args.viewer):
                    sys.exit(f"FAIL: example {n} is a shell command, and no --trifacet and --viewer are given")
                if mark == "example png" and not args.png:
                    print(f"example {n} (sh): skipped, the viewer writes no PNG")
                    continue
                # The programs by their installed names, and nothing else of the build.
                bin_dir = work / ".bin"
                bin_dir.mkdir()
                os.symlink(os.path.abspath(args.trifacet), bin_dir / "trifacet")
                os.symlink(os.path.abspath(args.viewer), bin_dir / "trifacet-view")
                env["PATH"] = f"{bin_dir}:{env['PATH']}"
                (work / "example.sh").write_text(code)
                run = ["bash", "-euo", "pipefail", "example.sh"]
            elif language == "cpp":
                (work / "example.cpp").write_text(code)
                build = [args.cxx] + args.flags.split() + ["-std=c++17", "-O1", "-Wall", "-Wextra", "-Werror", "example.cpp"]
                build += [f"-I{d}" for d in args.include] + [args.library, "-pthread", "-o", "example"]
                subprocess.run(build, cwd=work, check=True)
                run = [str(work / "example")]
            elif language == "python":
                if not args.python:
                    print(f"example {n} (python): skipped, the module is not built")
                    continue
                (work / "example.py").write_text(code)
                run = [args.python, "example.py"]
                if args.module_dir:
                    env["PYTHONPATH"] = args.module_dir
            else:
                sys.exit(f"FAIL: example {n} is in {language or 'no language'}, which this test cannot run")
            r = subprocess.run(run, cwd=work, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit(f"FAIL: example {n} ({language}) ended with {r.returncode}:\n{code}{r.stdout}{r.stderr}")
            if language == "sh" and r.stderr:
                sys.exit(f"FAIL: example {n} (sh) wrote on standard error:\n{code}{r.stderr}")
            if expected is not None and r.stdout != expected:
                sys.exit(f"FAIL: example {n} ({language}) printed\n{r.stdout}instead of\n{expected}")
            print(f"example {n} ({language}): ok\n{r.stdout}", end="")
            ran += 1
    print(f"ok: {ran} examples")


if __name__ == "__main__":
    main()
