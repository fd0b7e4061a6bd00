// The scenario loader: a scenario text is refused with a message naming the
// event, or its events are added and then all applied on the virtual clock.
// Each input gets a fresh handheld, so that what one scenario wrote cannot
// change how the next one runs.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "sim/harness/scenario.h"
#include "sim/hw/clock.h"
#include "sim/json_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // A text that is no JSON at all needs no handheld to be refused.
    try {
        sim::parseBoundedJson(text, size, "scenario", 16 << 20, 16);
    } catch (const std::runtime_error&) {
        return 0;
    }
    sim::Handheld machine(fuzzsupport::handheldOptions("hw6515"));
    try {
        machine.scenario().addText(text, size, "scenario");
    } catch (const std::runtime_error&) {
        return 0;
    }
    // Every event, however late: they are due at or before the end of time.
    machine.scenario().runUntil(UINT64_MAX);
    return 0;
}
