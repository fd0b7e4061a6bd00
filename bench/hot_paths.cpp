// The hot paths of a script line: the scanner, the expression evaluator, the
// variable lookup, the formatter with a user's format, one row of a memory
// dump, and a whole SET line. Run with build/brelk_bench (see README).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "memory/memcmds.h"
#include "memory/physmap.h"
#include "output/format.h"
#include "output/output.h"
#include "output/text_handle.h"
#include "platform/cpu.h"
#include "platform/wince.h"
#include "script/expr.h"
#include "script/script.h"
#include "script/tokenizer.h"
#include "script/vars.h"
#include "sim/handheld.h"

namespace {

void dropConsole(const char16_t*, const char16_t*) {}

// One handheld for the benchmarks that reach device memory, with a page of
// RAM in the program's space; its address.
uint32_t scratchPage() {
    static std::unique_ptr<sim::Handheld> machine;
    static uint32_t va = [] {
        sim::Options o;
        o.clock = sim::ClockMode::Fast;
        o.programCode = &lowlevel_blob;
        machine = std::make_unique<sim::Handheld>(o);
        physMapForget();
        ULONG pa = 0;
        return uint32_t(AllocPhysMem(4096, PAGE_READWRITE, 0, 0, &pa));
    }();
    return va;
}

void Tokenizer(benchmark::State& state) {
    const char* line = "PRINT \"%d %x\" value 0x10 'two words' KERNEL x1 y2 z3";
    for (auto _ : state) {
        Scan scan(line, 1);
        for (int i = 0; i < 9; i++)
            benchmark::DoNotOptimize(getToken(scan));
    }
    state.SetItemsProcessed(state.iterations() * 9);
}
BENCHMARK(Tokenizer);

void Expression(benchmark::State& state) {
    const char* text = "((1+2)*3-4)/2+0x10-010<<2|RAMADDR&~0xFF";
    for (auto _ : state) {
        Scan scan(text, 1);
        uint32_t value = 0;
        benchmark::DoNotOptimize(evalExpr(scan, &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(Expression);

// A built-in variable at the end of the table, a user variable behind the
// whole built-in table and 20 others, and a name no table holds.
void VariableLookup(benchmark::State& state) {
    static bool once = [] {
        for (int i = 0; i < 20; i++)
            executeLine(("SET user" + std::to_string(i) + " 1").c_str(), 1);
        executeLine("SET x 0", 1);
        return true;
    }();
    benchmark::DoNotOptimize(once);
    const char* names[] = {"GAFR", "x", "nosuchname"};
    const char* name = names[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(findVariable(name));
}
BENCHMARK(VariableLookup)->Arg(0)->Arg(1)->Arg(2);

void FormatUserFormat(benchmark::State& state) {
    const fmt::Arg formatArg[] = {fmt::Arg("value %d at %08x: %-10hs|%c")};
    static const uint32_t name = text::storeStatic("name");
    for (auto _ : state) {
        const std::u16string wide = fmt::formatWide(u"%hs", formatArg, 400);
        const fmt::Arg args[] = {fmt::Arg(1234), fmt::Arg(0xA0000000u), fmt::Arg(name),
                                 fmt::Arg(65)};
        benchmark::DoNotOptimize(fmt::formatWide(wide.c_str(), args, 512));
    }
}
BENCHMARK(FormatUserFormat);

// One 16-byte row of a virtual dump to the console (which drops it).
void DumpRow(benchmark::State& state) {
    const uint32_t va = scratchPage();
    outputHook = dropConsole;
    for (auto _ : state)
        memDump(nullptr, va, 16, kShowDataAddress);
    outputHook = nullptr;
}
BENCHMARK(DumpRow);

// A whole line as a script runs it.
void SetLine(benchmark::State& state) {
    executeLine("SET x 0", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(executeLine("SET x x+1", 2));
}
BENCHMARK(SetLine);

} // namespace

BENCHMARK_MAIN();
