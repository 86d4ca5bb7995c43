#!/usr/bin/env python3
"""Checks that the copies of the vector kernels share no symbol.

The kernels are compiled once for the x86-64 baseline and again for AVX2 (and for the
portable forms); each copy lives in a namespace of its own (engine/simd/Target.h). An
inline function or template that a copy instantiates outside that namespace becomes a
weak symbol that another copy defines too, and the linker keeps just one of them: where
it keeps the AVX2 one, baseline code calls AVX instructions. Optimised builds usually
inline such helpers away, so the objects to check are built without optimisation.

Lists every external symbol (strong, weak or unique) that an object of one copy defines
and an object of another copy also defines, and every external symbol of a copy that
lies outside the copy's namespace. Exits 1 and prints them when there are any.

    python3 tools/check_kernel_symbols.py --baseline a.o b.o --avx2 c.o d.o [--portable e.o f.o]
"""
import argparse
import subprocess
import sys

COPIES = ("baseline", "avx2", "portable")


# The compiler's pointer to the C++ exception personality routine: data, not code, and the
# same eight bytes in every object that has unwinding tables.
COMPILER_DATA = ("DW.ref.",)


def defined_symbols(path):
    """The external symbols an object defines (mangled)."""
    out = subprocess.run(["nm", "--defined-only", "--extern-only", "--format=posix", path],
                         check=True, capture_output=True, text=True).stdout
    names = (line.split()[0] for line in out.splitlines() if line.strip())
    return {n for n in names if not n.startswith(COMPILER_DATA)}


def demangle(names):
    if not names:
        return {}
    out = subprocess.run(["c++filt"], input="\n".join(names), check=True, capture_output=True,
                         text=True).stdout.splitlines()
    return dict(zip(names, out))


def scope_of(demangled):
    """The name's own scope: template arguments and parameter lists left out."""
    for prefix in ("guard variable for ", "vtable for ", "typeinfo for ", "typeinfo name for ",
                   "VTT for ", "non-virtual thunk to ", "TLS wrapper function for ",
                   "TLS init function for "):
        if demangled.startswith(prefix):
            demangled = demangled[len(prefix):]
    depth, kept = 0, []
    for ch in demangled:
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        elif depth == 0:
            kept.append(ch)
    return "".join(kept)


def in_copy(demangled, copy):
    scope = scope_of(demangled)
    return scope.startswith(copy + "::") or ("::" + copy + "::") in scope


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for copy in COPIES:
        parser.add_argument("--" + copy, nargs="*", default=[], metavar="OBJECT")
    args = parser.parse_args()
    objects = {copy: getattr(args, copy) for copy in COPIES}
    if not objects["baseline"] or not objects["avx2"]:
        parser.error("needs baseline and AVX2 objects")

    symbols = {}
    for copy, paths in objects.items():
        symbols[copy] = {}
        for path in paths:
            for name in defined_symbols(path):
                symbols[copy].setdefault(name, path)

    everything = set().union(*(set(s) for s in symbols.values()))
    names = demangle(sorted(everything))
    failed = False

    copies = [c for c in COPIES if symbols[c]]
    for i, first in enumerate(copies):
        for second in copies[i + 1:]:
            shared = sorted(set(symbols[first]) & set(symbols[second]), key=lambda n: names[n])
            print(f"{first} and {second}: {len(shared)} symbols defined in both")
            for name in shared:
                print(f"  {names[name]}\n      {symbols[first][name]}\n      {symbols[second][name]}")
            failed = failed or bool(shared)

    for copy in ("avx2", "portable"):
        outside = sorted((n for n in symbols[copy] if not in_copy(names[n], copy)), key=lambda n: names[n])
        if symbols[copy]:
            print(f"{copy}: {len(outside)} of {len(symbols[copy])} symbols outside namespace {copy}")
        for name in outside:
            print(f"  {names[name]}\n      {symbols[copy][name]}")
        failed = failed or bool(outside)

    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
