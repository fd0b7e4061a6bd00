/*
 * Turns the state in which the core left into transcript text or into files. The report puts the
 * outcome first and then gives the registers, whatever the outcome was. The image writer saves RAM
 * first and the entry state after it, and hands failures back as text instead of throwing them
 * itself.
 */
#include "host/handoff.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/regs/psr.h"
#include "platform/regs/xscale.h"
#include "sim/hw/devices.h"

namespace host {

namespace {

std::string hex8(uint32_t v) {
    // Eight digits and the terminating zero: 0x8000 becomes "00008000".
    char b[9];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

const char* modeName(uint32_t cpsr) {
    // The lookup gives null for mode bits it does not know, and null must not reach the string
    // concatenation in the report.
    const char* name = psr::modeName(cpsr & psr::MODE_MASK);
    return name ? name : "invalid";
}

const char* onOff(bool on) {
    return on ? "on" : "off";
}

} // namespace

std::vector<std::string> handOffReport(const sim::Cpu::Departure& d) {
    using End = sim::Cpu::Departure::End;
    std::vector<std::string> lines;
    switch (d.end) {
    case End::Kernel: lines.push_back("kernel entered at " + hex8(d.pc)); break;
    case End::Running:
        lines.push_back("no kernel entered: still running at " + hex8(d.pc) +
                        " when the simulation stopped following it");
        break;
    case End::Returned: lines.push_back("no kernel entered: the code came back"); break;
    case End::Failed: lines.push_back("no kernel entered: " + d.detail); break;
    }
    lines.push_back("r0=" + hex8(d.r[0]) + " r1=" + hex8(d.r[1]) + " r2=" + hex8(d.r[2]));
    lines.push_back("cpsr=" + hex8(d.cpsr) + ": " + modeName(d.cpsr) + " mode, IRQ " +
                    (d.cpsr & psr::I ? "masked" : "enabled") + ", FIQ " +
                    (d.cpsr & psr::F ? "masked" : "enabled"));
    using namespace xscale::cp15;
    lines.push_back("control=" + hex8(d.control) + ": MMU " + onOff(d.control & CONTROL_M) +
                    ", data cache " + onOff(d.control & CONTROL_C) + ", instruction cache " +
                    onOff(d.control & CONTROL_I) + "; PID=" + hex8(d.pid));
    return lines;
}

std::string writeHandOffImage(sim::Handheld& machine, const sim::Cpu::Departure& d,
                              const std::string& file) {
    sim::Devices& devices = machine.devices();
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (out)
            out.write(reinterpret_cast<const char*>(devices.ram()),
                      std::streamsize(devices.ramSize()));
        // Leaving here on a failed open or write means the state file is not touched.
        if (!out) return "cannot write " + file + ": " + std::strerror(errno);
    }
    // The values go out as JSON numbers, so in decimal, unlike the report: a pc of a0008000 is
    // written as 2684387328.
    nlohmann::json state = {
        {"ramBase", devices.ramBase()},
        {"ramSize", devices.ramSize()},
        {"pc", d.pc},
        {"r0", d.r[0]},
        {"r1", d.r[1]},
        {"r2", d.r[2]},
        {"cpsr", d.cpsr},
        {"control", d.control},
        {"pid", d.pid},
    };
    std::ofstream json(file + ".json", std::ios::trunc);
    if (json) json << state.dump(2) << "\n";
    if (!json) return "cannot write " + file + ".json: " + std::strerror(errno);
    return "";
}

} // namespace host
