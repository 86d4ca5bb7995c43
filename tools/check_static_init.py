#!/usr/bin/env python3
"""Checks that object files run no code at load: no static initialisers.

The AVX2 copy of the vector kernels (engine/kernels, compiled with -mavx2) may run only
after the run-time check has found AVX2 (engine/simd/Dispatch.cpp). A static initialiser
in one of its objects (a namespace-scope object with a constructor, the iostream
initialiser that a standard or framework header brings) runs when the program loads, on
every processor and before any check, and the compiler may use AVX2 in it.

Lists every object with entries in a section of load-time code (.init_array, .ctors,
.preinit_array) and the initialisers it names. Exits 1 and prints them when there are
any; prints a count otherwise.

    python3 tools/check_static_init.py kernels-avx2/*.o
"""
import re
import subprocess
import sys

# readelf -S -W: "  [ 5] .init_array  INIT_ARRAY  0000000000000000 0001a8 000008 08  WA  0   0  8"
SECTION = re.compile(r"^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+[0-9a-f]+\s+[0-9a-f]+\s+([0-9a-f]+)\s")
LOAD_TIME = (".init_array", ".ctors", ".preinit_array")
LOAD_TIME_TYPES = ("INIT_ARRAY", "PREINIT_ARRAY")
# What GCC and clang call the function that runs a source file's static initialisers.
INITIALISER = re.compile(r"\b_GLOBAL__(?:sub_)?I_\S*")


def load_time_sections(path):
    """(name, size) of each section of load-time code that is not empty."""
    out = subprocess.run(["readelf", "-S", "-W", path], check=True, capture_output=True, text=True).stdout
    found = []
    for line in out.splitlines():
        m = SECTION.match(line)
        if not m:
            continue
        name, kind, size = m.group(1), m.group(2), int(m.group(3), 16)
        if size and (name.startswith(LOAD_TIME) or kind in LOAD_TIME_TYPES):
            found.append((name, size))
    return found


def initialisers(path):
    out = subprocess.run(["nm", path], check=True, capture_output=True, text=True).stdout
    return sorted(set(INITIALISER.findall(out)))


def main(paths):
    offenders = {}
    for path in paths:
        try:
            sections = load_time_sections(path)
            if sections:
                offenders[path] = (sections, initialisers(path))
        except (subprocess.CalledProcessError, FileNotFoundError) as e:
            print(f"readelf or nm failed on {path}: {e}")
            return 2
    if offenders:
        print(f"static initialisers in {len(offenders)} of {len(paths)} objects:")
        for path, (sections, functions) in sorted(offenders.items()):
            listed = ", ".join(f"{name} ({size} bytes)" for name, size in sections)
            print(f"  {path}\n      {listed}" + "".join(f"\n      {f}" for f in functions))
        return 1
    print(f"no static initialiser in any of the {len(paths)} objects")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
