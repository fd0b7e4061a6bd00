// Reading JSON texts of many entries: a profile-like text of n empty objects
// (one value built whole), and a scenario file of n events read event by
// event. Both must take time in proportion to n; the big-O line the library
// prints for each family says whether they do (run with build/brelk_bench
// --benchmark_filter=Json|Scenario).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "sim/handheld.h"
#include "sim/harness/scenario.h"
#include "sim/json_reader.h"

namespace {

// [{}, {}, ...] with n entries.
std::string emptyObjects(int64_t n) {
    std::string text = "[";
    for (int64_t i = 0; i < n; i++)
        text += i ? ",{}" : "{}";
    return text + "]";
}

// n pin events a millisecond apart.
std::string pinEvents(int64_t n) {
    std::string text = "{\"events\": [";
    for (int64_t i = 0; i < n; i++) {
        if (i) text += ",\n";
        text += "{\"atMs\": " + std::to_string(i) +
                ", \"type\": \"pin\", \"gpio\": 5, \"level\": " + std::to_string(i & 1) + "}";
    }
    return text + "]}";
}

void JsonEmptyObjects(benchmark::State& state) {
    const std::string text = emptyObjects(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sim::parseBoundedJson(text.data(), text.size(), "bench", 16 << 20, 16));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(JsonEmptyObjects)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(400000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

// Up to the scenario's limit of 100000 events.
void ScenarioEvents(benchmark::State& state) {
    const std::string text = pinEvents(state.range(0));
    sim::Options o;
    o.clock = sim::ClockMode::Fast;
    for (auto _ : state) {
        state.PauseTiming();
        auto machine = std::make_unique<sim::Handheld>(o);
        state.ResumeTiming();
        machine->scenario().addText(text.data(), text.size(), "bench");
        benchmark::DoNotOptimize(machine->scenario().pendingEvents());
        state.PauseTiming();
        machine.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(ScenarioEvents)
    ->Arg(25000)
    ->Arg(50000)
    ->Arg(100000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

} // namespace
