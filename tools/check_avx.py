#!/usr/bin/env python3
"""Checks that a binary uses AVX only inside the run-time-selected kernels.

Disassembles the binary (or object files) and lists every function holding a VEX- or
EVEX-encoded instruction (a mnemonic starting with "v" on xmm, ymm or zmm registers) whose
name does not belong to the AVX2 copy of the kernels (namespace avx2, see
engine/simd/Target.h). Such a function would run on processors without AVX and stop them
with an illegal instruction. Exits 1 and prints them when there are any; prints a count
otherwise.

    python3 tools/check_avx.py build/Marlock_artefacts/Release/Standalone/Marlock
    python3 tools/check_avx.py kernels-avx2/*.o
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
AVX = re.compile(r"\tv[a-z0-9]+\s.*%[xyz]mm")
ALLOWED = "avx2::"


def scan(path, kernels, offenders):
    objdump = subprocess.Popen(["objdump", "-d", "-C", "-w", "--no-show-raw-insn", path],
                               stdout=subprocess.PIPE, text=True, errors="replace")
    current = None
    for line in objdump.stdout:
        m = FUNCTION.match(line)
        if m:
            current = m.group(1)
            continue
        if current is None or not AVX.search(line):
            continue
        if ALLOWED in current:
            kernels.add(current)
        elif current not in offenders:
            offenders[current] = line.strip()
    return objdump.wait() == 0


def main(paths):
    kernels, offenders = set(), {}
    for path in paths:
        if not scan(path, kernels, offenders):
            print(f"objdump failed on {path}")
            return 2
    path = paths[0] if len(paths) == 1 else f"{len(paths)} files"
    if not kernels:
        print(f"{path}: no AVX2 kernels found; is this the right binary?")
        return 1
    if offenders:
        print(f"{path}: AVX instructions outside the AVX2 kernels, in {len(offenders)} functions:")
        for name, example in sorted(offenders.items()):
            print(f"  {name}\n      {example}")
        return 1
    print(f"{path}: AVX only inside the {len(kernels)} functions of the AVX2 kernels")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
