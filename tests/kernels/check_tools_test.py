#!/usr/bin/env python3
"""The checks over the kernel objects catch what they are there for: tiny objects with a
planted instruction or static initialiser, compiled with the build's own compiler, make
tools/check_avx.py and tools/check_static_init.py fail, and their clean twins pass.

    python3 tests/kernels/check_tools_test.py --cxx g++ --tools tools
"""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

CXX = "c++"
TOOLS = "tools"

# Instructions beyond the x86-64 baseline that -mavx2 enables (or that come with AVX2
# processors), each planted alone in a function, as the assembler spells it.
BEYOND_BASELINE = {
    "avx_ymm": "vaddps %ymm0, %ymm1, %ymm2",
    "avx_xmm": "vmovaps %xmm1, %xmm0",
    "avx_vzeroupper": "vzeroupper",
    "avx_vldmxcsr": "vldmxcsr (%rdi)",
    "avx2_vpermd": "vpermd %ymm0, %ymm1, %ymm2",
    "f16c": "vcvtph2ps %xmm0, %ymm1",
    "fma": "vfmadd231ps %ymm0, %ymm1, %ymm2",
    "sse3_haddps": "haddps %xmm1, %xmm0",
    "sse3_lddqu": "lddqu (%rdi), %xmm0",
    "sse3_movddup": "movddup %xmm1, %xmm0",
    "sse3_fisttp": "fisttpl (%rdi)",
    "sse3_monitor": "monitor",
    "sse3_mwait": "mwait",
    "ssse3_pshufb": "pshufb %xmm1, %xmm0",
    "ssse3_palignr": "palignr $4, %xmm1, %xmm0",
    "ssse3_pabsd": "pabsd %xmm1, %xmm0",
    "sse41_pmulld": "pmulld %xmm1, %xmm0",
    "sse41_roundps": "roundps $1, %xmm1, %xmm0",
    "sse41_ptest": "ptest %xmm1, %xmm0",
    "sse41_pblendvb": "pblendvb %xmm0, %xmm1, %xmm2",
    "sse41_blendvps": "blendvps %xmm0, %xmm1, %xmm2",
    "sse41_pextrd": "pextrd $1, %xmm0, %eax",
    "sse41_pinsrq": "pinsrq $1, %rax, %xmm0",
    "sse41_pmovzxbd": "pmovzxbd %xmm1, %xmm0",
    "sse41_insertps": "insertps $0x10, %xmm1, %xmm0",
    "sse41_dpps": "dpps $0xff, %xmm1, %xmm0",
    "sse41_pminsd": "pminsd %xmm1, %xmm0",
    "sse41_packusdw": "packusdw %xmm1, %xmm0",
    "sse41_movntdqa": "movntdqa (%rdi), %xmm0",
    "sse42_pcmpgtq": "pcmpgtq %xmm1, %xmm0",
    "sse42_pcmpistri": "pcmpistri $0, %xmm1, %xmm0",
    "sse42_crc32q": "crc32q %rcx, %rax",
    "sse42_crc32b": "crc32b %cl, %eax",
    "popcnt": "popcnt %rcx, %rax",
    "popcnt_memory": "popcntl (%rdi), %eax",
    "xsave_xgetbv": "xgetbv",
    "xsave_xsave": "xsave (%rdi)",
    "lzcnt": "lzcnt %rcx, %rax",
    "movbe": "movbe (%rdi), %rax",
    "bmi1_andn": "andn %rcx, %rdx, %rax",
    "bmi1_bextr": "bextr %rcx, %rdx, %rax",
    "bmi1_blsi": "blsi %rcx, %rax",
    "bmi1_blsmsk": "blsmsk %rcx, %rax",
    "bmi1_blsr": "blsr %rcx, %rax",
    "bmi2_bzhi": "bzhi %rcx, %rdx, %rax",
    "bmi2_mulx": "mulx %rcx, %rdx, %rax",
    "bmi2_pdep": "pdep %rcx, %rdx, %rax",
    "bmi2_pext": "pext %rcx, %rdx, %rax",
    "bmi2_rorx": "rorx $3, %rcx, %rax",
    "bmi2_sarx": "sarx %rcx, %rdx, %rax",
    "bmi2_shlx": "shlx %rcx, %rdx, %rax",
    "bmi2_shrx": "shrx %rcx, %rdx, %rax",
}

# Baseline instructions whose names come close to those above: never flagged. tzcnt is
# the encoding (rep bsf) that compilers pick for bsf in baseline code.
BASELINE = {
    "pshufd": "pshufd $0, %xmm1, %xmm0",
    "andnps": "andnps %xmm1, %xmm0",
    "pextrw": "pextrw $1, %xmm0, %eax",
    "pinsrw": "pinsrw $1, %eax, %xmm0",
    "pmaxsw": "pmaxsw %xmm1, %xmm0",
    "pminub": "pminub %xmm1, %xmm0",
    "pmuludq": "pmuludq %xmm1, %xmm0",
    "packuswb": "packuswb %xmm1, %xmm0",
    "movntdq": "movntdq %xmm0, (%rdi)",
    "cvtsi2ss": "cvtsi2ss %eax, %xmm0",
    "movq": "movq %xmm0, %rax",
    "bsf": "bsf %rcx, %rax",
    "bsr": "bsr %rcx, %rax",
    "tzcnt": "tzcnt %rcx, %rax",
    "shl": "shl %cl, %rax",
    "ror": "ror $3, %rax",
    "and_": "and %rcx, %rax",
    "verw": "verw %ax",
    "fistp": "fistpl (%rdi)",
}


def planted_source(namespace, instructions):
    functions = "".join(f'void {name}() {{ asm volatile ("{text}"); }}\n' for name, text in instructions.items())
    return f"namespace {namespace}\n{{\n{functions}}}\n"


# A function of the AVX2 copy, so that the tool knows it looks at the right objects.
AVX2_KERNEL = planted_source("mlx::avx2", {"kernel": "vaddps %ymm0, %ymm1, %ymm2"})


class Compiled:
    """Compiles sources into objects in a temporary folder."""

    def __init__(self, test):
        self.folder = tempfile.TemporaryDirectory(prefix="marlock-check-tools-")
        test.addCleanup(self.folder.cleanup)

    def object(self, name, source, *options):
        cpp = os.path.join(self.folder.name, name + ".cpp")
        obj = os.path.join(self.folder.name, name + ".o")
        with open(cpp, "w") as f:
            f.write(source)
        subprocess.run([CXX, "-std=c++17", "-c", *options, cpp, "-o", obj], check=True)
        return obj


def run_tool(tool, *paths):
    result = subprocess.run([sys.executable, os.path.join(TOOLS, tool), *paths], capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


def reported_functions(output):
    """The functions check_avx.py lists as offenders."""
    lines = output.splitlines()
    return {line.strip() for line in lines if line.startswith("  ") and not line.startswith("      ")}


class CheckAvx(unittest.TestCase):
    def test_every_planted_instruction_outside_the_avx2_copy_fails(self):
        objects = Compiled(self)
        outside = objects.object("outside", planted_source("planted", BEYOND_BASELINE), "-O2")
        kernel = objects.object("kernel", AVX2_KERNEL, "-O2")
        status, output = run_tool("check_avx.py", outside, kernel)
        self.assertEqual(status, 1, output)
        self.assertEqual(reported_functions(output), {f"planted::{name}()" for name in BEYOND_BASELINE}, output)

    def test_the_same_instructions_inside_the_avx2_copy_pass(self):
        objects = Compiled(self)
        inside = objects.object("inside", planted_source("mlx::avx2", BEYOND_BASELINE), "-O2")
        status, output = run_tool("check_avx.py", inside)
        self.assertEqual(status, 0, output)
        self.assertIn(f"inside the {len(BEYOND_BASELINE)} functions", output)

    def test_baseline_instructions_outside_pass(self):
        objects = Compiled(self)
        outside = objects.object("baseline", planted_source("planted", BASELINE), "-O2")
        kernel = objects.object("kernel", AVX2_KERNEL, "-O2")
        status, output = run_tool("check_avx.py", outside, kernel)
        self.assertEqual(status, 0, output)

    def test_the_compilers_processor_check_may_ask_for_saved_registers_only(self):
        # libgcc's check behind __builtin_cpu_supports runs xgetbv once CPUID allows it.
        source = """extern "C" void get_available_features() { asm volatile ("xgetbv"); }
extern "C" void __cpu_indicator_init() { asm volatile ("xgetbv"); }
extern "C" void getAvailableFeatures() { asm volatile ("popcnt %rcx, %rax"); }
extern "C" void get_features() { asm volatile ("xgetbv"); }
"""
        objects = Compiled(self)
        check = objects.object("check", source, "-O2")
        kernel = objects.object("kernel", AVX2_KERNEL, "-O2")
        status, output = run_tool("check_avx.py", check, kernel)
        self.assertEqual(status, 1, output)
        self.assertEqual(reported_functions(output), {"getAvailableFeatures", "get_features"}, output)

    def test_what_the_compiler_emits_under_mavx2_outside_the_copy_fails(self):
        # Plain C++ compiled as the AVX2 copy is, but outside its namespace.
        source = """#include <immintrin.h>
namespace compiled
{
int bits (unsigned long long x) { return __builtin_popcountll (x); }
unsigned checksum (unsigned c, unsigned v) { return _mm_crc32_u32 (c, v); }
__m128 blend (__m128 a, __m128 b, __m128 m) { return _mm_blendv_ps (a, b, m); }
}
"""
        objects = Compiled(self)
        outside = objects.object("compiled", source, "-O2", "-mavx2", "-mno-fma")
        kernel = objects.object("kernel", AVX2_KERNEL, "-O2")
        status, output = run_tool("check_avx.py", outside, kernel)
        self.assertEqual(status, 1, output)
        self.assertEqual(reported_functions(output),
                         {"compiled::bits(unsigned long long)", "compiled::checksum(unsigned int, unsigned int)",
                          "compiled::blend(float __vector(4), float __vector(4), float __vector(4))"}, output)


class CheckStaticInit(unittest.TestCase):
    PLANTED = {
        "constructed_object": "struct Counter { Counter(); int n; };\nCounter counter;\n",
        "computed_value": "#include <cmath>\nfloat given();\nfloat scale = std::sqrt (given());\n",
    }

    def test_a_planted_static_initialiser_fails(self):
        objects = Compiled(self)
        clean = objects.object("clean", "float twice (float x) { return 2.0f * x; }\n", "-O2", "-mavx2", "-mno-fma")
        for name, source in self.PLANTED.items():
            with self.subTest(name):
                planted = objects.object(name, source, "-O2", "-mavx2", "-mno-fma")
                status, output = run_tool("check_static_init.py", clean, planted)
                self.assertEqual(status, 1, output)
                self.assertIn("static initialisers in 1 of 2 objects", output)
                self.assertIn(planted, output)
                self.assertIn(".init_array", output)

    def test_constant_data_and_function_statics_pass(self):
        source = """#include <cmath>
constexpr float table[] { 1.0f, 2.0f, 3.0f };
const float halves[] { 0.5f, 1.5f };
float pick (int i) { return table[i] + halves[i & 1]; }
float lazily (float x) { static const float root = std::sqrt (x); return root; }
"""
        objects = Compiled(self)
        for level in ("-O0", "-O2"):
            with self.subTest(level):
                clean = objects.object("clean" + level, source, level, "-mavx2", "-mno-fma")
                status, output = run_tool("check_static_init.py", clean)
                self.assertEqual(status, 0, output)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--cxx", required=True)
    parser.add_argument("--tools", required=True)
    args, rest = parser.parse_known_args()
    CXX, TOOLS = args.cxx, args.tools
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
