#!/usr/bin/env python3
"""Runs every code block of the README that is marked as an example (a line
"<!-- example -->" right before its fence), in a folder holding a copy of
examples/: C++ built against the library of the build, Python with the
module of the build. A block in another language fails the test.

    readme_examples.py README SOURCE_DIR --cxx C++ --include DIR... --library LIB [--flags=FLAGS]
                       [--python PYTHON --module-dir DIR]
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

BLOCK = re.compile(r"^<!-- example -->\n```(\w+)\n(.*?)^```$", re.S | re.M)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("readme")
    ap.add_argument("source")
    ap.add_argument("--cxx", required=True)
    ap.add_argument("--include", action="append", default=[])
    ap.add_argument("--library", required=True)
    ap.add_argument("--flags", default="", help="the build's compiler flags (-m32, say)")
    ap.add_argument("--python")
    ap.add_argument("--module-dir")
    args = ap.parse_args()

    text = pathlib.Path(args.readme).read_text()
    blocks = BLOCK.findall(text)
    if text.count("<!-- example -->") != len(blocks):
        sys.exit("FAIL: a mark without a fenced block right after it")
    if not blocks:
        sys.exit("FAIL: no examples")
    ran = 0
    for n, (language, code) in enumerate(blocks, 1):
        with tempfile.TemporaryDirectory() as tmp:
            work = pathlib.Path(tmp)
            shutil.copytree(pathlib.Path(args.source) / "examples", work / "examples")
            if language == "cpp":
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
            else:
                sys.exit(f"FAIL: example {n} is in {language}, which this test cannot run")
            env = {"PATH": "/usr/bin:/bin"}
            if args.module_dir:
                env["PYTHONPATH"] = args.module_dir
            r = subprocess.run(run, cwd=work, env=env, capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit(f"FAIL: example {n} ({language}) ended with {r.returncode}:\n{r.stdout}{r.stderr}")
            print(f"example {n} ({language}): ok\n{r.stdout}", end="")
            ran += 1
    print(f"ok: {ran} examples")


if __name__ == "__main__":
    main()
