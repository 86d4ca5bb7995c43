#!/usr/bin/env python3
"""Checks that a binary uses AVX and the rest of -mavx2 only inside the run-time-selected kernels.

Disassembles the binary (or object files) and lists every function holding an instruction
beyond the x86-64 baseline that -mavx2 enables, or that processors with AVX2 bring, whose
name does not belong to the AVX2 copy of the kernels (namespace avx2, see
engine/simd/Target.h). Such a function would run on processors without AVX2 and stop them
with an illegal instruction. Exits 1 and prints them when there are any; prints a count
otherwise.

What -mavx2 enables, with GCC 12 as with clang 22 (`gcc -mavx2 -Q --help=target`, the
__SSE3__ ... __XSAVE__ macros that `-mavx2 -dM -E` adds): AVX and AVX2 (VEX-encoded: a
mnemonic starting with "v" on xmm, ymm or zmm registers, and the few without one), SSE3,
SSSE3, SSE4.1, SSE4.2 with CRC32, POPCNT and XSAVE (with MONITOR/MWAIT, which GCC adds).
Caught too, as they come with AVX2 processors and a wider -m option would let them in:
LZCNT, BMI1, BMI2 and MOVBE (F16C and FMA are VEX-encoded, so caught above). Not tzcnt:
it is the encoding (rep bsf) that compilers choose for bsf in baseline code, on purpose,
as every processor gives the same result for a non-zero operand. The compiler's own
processor check (behind __builtin_cpu_supports) may ask for the saved registers with
xgetbv, after CPUID has said that the processor has it.

    python3 tools/check_avx.py build/Marlock_artefacts/Release/Standalone/Marlock
    python3 tools/check_avx.py kernels-avx2/*.o
"""
import re
import subprocess
import sys

FUNCTION = re.compile(r"^[0-9a-f]+ <(.*)>:$")
INSTRUCTION = re.compile(r"^\s*[0-9a-f]+:\t(.*)$")
ALLOWED = "avx2::"
# The compiler run-time's processor check (libgcc, compiler-rt), after a suffix such as
# ".constprop.0", and the one instruction it may use.
PROCESSOR_CHECK = {"get_available_features", "getAvailableFeatures", "__cpu_indicator_init"}
PROCESSOR_CHECK_USES = "xgetbv"

# What objdump prints before a mnemonic.
PREFIXES = {"rep", "repz", "repe", "repnz", "repne", "lock", "notrack", "bnd", "data16", "data32",
            "addr32", "addr16", "cs", "ds", "es", "fs", "gs", "ss", "xacquire", "xrelease"}

VECTOR_REGISTER = re.compile(r"%[xyz]mm")
# VEX-encoded instructions that name no vector register.
VEX_WITHOUT_REGISTER = {"vzeroupper", "vzeroall", "vldmxcsr", "vstmxcsr"}


def extension_table():
    table = {
        "SSE3": "addsubpd addsubps haddpd haddps hsubpd hsubps lddqu movddup movshdup movsldup"
                " monitor mwait",
        "SSSE3": "pabsb pabsw pabsd palignr phaddw phaddd phaddsw phsubw phsubd phsubsw"
                 " pmaddubsw pmulhrsw pshufb psignb psignw psignd",
        "SSE4.1": "blendpd blendps blendvpd blendvps dppd dpps extractps insertps movntdqa mpsadbw"
                  " packusdw pblendvb pblendw pcmpeqq pextrb pextrd pextrq phminposuw pinsrb"
                  " pinsrd pinsrq pmaxsb pmaxsd pmaxud pmaxuw pminsb pminsd pminud pminuw"
                  " pmovsxbw pmovsxbd pmovsxbq pmovsxwd pmovsxwq pmovsxdq pmovzxbw pmovzxbd"
                  " pmovzxbq pmovzxwd pmovzxwq pmovzxdq pmuldq pmulld ptest roundpd roundps"
                  " roundsd roundss",
        "SSE4.2": "pcmpestri pcmpestrm pcmpistri pcmpistrm pcmpgtq",
        "XSAVE": "xsave xsave64 xrstor xrstor64 xgetbv xsetbv",
    }
    mnemonics = {m: ext for ext, names in table.items() for m in names.split()}
    mnemonics["fisttp"] = "SSE3"  # x87, printed with a size suffix
    return mnemonics


VECTOR_AND_SYSTEM = extension_table()
# General-purpose instructions, which objdump may print with a size suffix (b, w, l, q).
GENERAL = {"crc32": "SSE4.2", "popcnt": "POPCNT", "lzcnt": "LZCNT", "movbe": "MOVBE",
           "andn": "BMI1", "bextr": "BMI1", "blsi": "BMI1", "blsmsk": "BMI1", "blsr": "BMI1",
           "bzhi": "BMI2", "mulx": "BMI2", "pdep": "BMI2", "pext": "BMI2", "rorx": "BMI2",
           "sarx": "BMI2", "shlx": "BMI2", "shrx": "BMI2"}


def beyond_baseline(instruction):
    """The extension an instruction (objdump's text) needs beyond x86-64's baseline, or None."""
    words = instruction.split()
    while words and (words[0] in PREFIXES or words[0].startswith(("rex", "{"))):
        words = words[1:]
    if not words:
        return None
    mnemonic, operands = words[0], " ".join(words[1:])
    if mnemonic in VEX_WITHOUT_REGISTER or (mnemonic.startswith("v") and VECTOR_REGISTER.search(operands)):
        return "AVX"
    if mnemonic in VECTOR_AND_SYSTEM:
        return VECTOR_AND_SYSTEM[mnemonic]
    if mnemonic.startswith("fisttp"):
        return "SSE3"
    if mnemonic in GENERAL:
        return GENERAL[mnemonic]
    if mnemonic[-1] in "bwlq" and mnemonic[:-1] in GENERAL:
        return GENERAL[mnemonic[:-1]]
    return None


def scan(path, kernels, offenders):
    objdump = subprocess.Popen(["objdump", "-d", "-C", "-w", "--no-show-raw-insn", path],
                               stdout=subprocess.PIPE, text=True, errors="replace")
    current = None
    for line in objdump.stdout:
        m = FUNCTION.match(line)
        if m:
            current = m.group(1)
            continue
        m = INSTRUCTION.match(line)
        if current is None or not m:
            continue
        extension = beyond_baseline(m.group(1))
        if extension is None:
            continue
        if current.split(".")[0] in PROCESSOR_CHECK and m.group(1).split()[0] == PROCESSOR_CHECK_USES:
            continue
        if ALLOWED in current:
            kernels.add(current)
        elif current not in offenders:
            offenders[current] = f"{m.group(1).strip()}   ({extension})"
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
        print(f"{path}: instructions beyond the x86-64 baseline outside the AVX2 kernels, "
              f"in {len(offenders)} functions:")
        for name, example in sorted(offenders.items()):
            print(f"  {name}\n      {example}")
        return 1
    print(f"{path}: AVX and the rest of -mavx2 only inside the {len(kernels)} functions of the AVX2 kernels")
    return 0


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1:]))
