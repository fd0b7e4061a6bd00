// The tables of the command language, assembled from the rows each subsystem
// declares in its rows.h. The order of commandTable is the order in which a
// typed keyword is compared: the first row that matches decides ("vd" is too
// short for VDU|MP and reaches VD). The order of builtinVars is that of HELP
// VARS, the order of dumperTable that of DUMP's search, HELP DUMP and HELP
// ALL. Every row is checked here at compile time: its arguments, its alerts
// and its help.
#include "script/tables.h"

#include "alloc/rows.h"
#include "board/rows.h"
#include "boot/rows.h"
#include "devices/rows.h"
#include "dumpers/rows.h"
#include "memory/rows.h"
#include "script/rows.h"
#include "trace/rows.h"
#include "watch/rows.h"

namespace {

constexpr Command commands[] = {
    scriptRows::message,    scriptRows::print,      memoryRows::vdump,     memoryRows::pdump,
    memoryRows::vd,         memoryRows::pd,         memoryRows::vfb,       memoryRows::vfh,
    memoryRows::vfw,        memoryRows::pfb,        memoryRows::pfh,       memoryRows::pfw,
    memoryRows::pwf,        memoryRows::vwf,        dumperRows::dump,      watchRows::wgpio,
    watchRows::wpxa27xGpio, watchRows::wpxa26xGpio, watchRows::wasic3Gpio, watchRows::wasic3Sd,
    watchRows::wasic3Sdio,  watchRows::powermon,    devicesRows::nledOn,   devicesRows::nledOff,
    devicesRows::nledBlink, devicesRows::pwrbkl,    devicesRows::tstgsm,   allocRows::wmalloc,
    allocRows::wmalloc2,    watchRows::wreg,        watchRows::wreg16,     watchRows::wreg8,
    watchRows::waddr,       watchRows::waddr16,     dumperRows::kill,      scriptRows::runScript,
    allocRows::kmalloc,     allocRows::vmalloc,     scriptRows::whami,     traceRows::wi,
    scriptRows::sleep,      scriptRows::set,        bootRows::boot2,       bootRows::bootLinuxRow,
    bootRows::boot3,        scriptRows::help,       scriptRows::quit,
};

constexpr bool allCommandRowsValid() {
    for (const Command& c : commands)
        if (!commandRowIsValid(c)) return false;
    return true;
}
static_assert(allCommandRowsValid());

// Not const: a test may put a routine of its own behind a function variable.
varEntry variables[] = {
    memoryRows::cpu,
    memoryRows::mmu,
    memoryRows::pid,
    memoryRows::psr,
    bootRows::vram,
    bootRows::kernel,
    bootRows::initrd,
    bootRows::cmdline,
    traceRows::ignoredInterrupts,
    traceRows::irqGpio,
    traceRows::trace,
    traceRows::traceMask,
    traceRows::trace2,
    traceRows::traceType,
    traceRows::trace2Type,
    traceRows::traceIgnore,
    traceRows::insn,
    traceRows::insnReenable,
    traceRows::insnReg1,
    traceRows::insnReg2,
    traceRows::insn2,
    traceRows::insn2Reenable,
    traceRows::insn2Reg1,
    traceRows::insn2Reg2,
    watchRows::ignoredGpios,
    watchRows::ignoredEgpios,
    watchRows::ignoredCken,
    watchRows::ignoredAsic3GpioA,
    watchRows::ignoredAsic3GpioB,
    watchRows::ignoredAsic3GpioC,
    watchRows::ignoredAsic3GpioD,
    bootRows::bootSpeed,
    boardRows::asic3GpioBase,
    boardRows::asic3SdioBase,
    boardRows::asic3BusShift,
    bootRows::machineType,
    bootRows::forcedMachineType,
    bootRows::ramAddress,
    boardRows::ramSize,
    memoryRows::v2p,
    memoryRows::p2v,
    memoryRows::cp,
    memoryRows::vmb,
    memoryRows::vmh,
    memoryRows::vmw,
    memoryRows::pmb,
    memoryRows::pmh,
    memoryRows::pmw,
    dumperRows::gplr,
    dumperRows::gpdr,
    dumperRows::gafr,
};
static_assert(sizeof variables / sizeof variables[0] == 51);

constexpr dumperEntry dumpers[] = {
    dumperRows::gpio,       dumperRows::gpioSt,       memoryRows::cpDumper,
    memoryRows::mmuDumper,  dumperRows::pxa27xGpio,   dumperRows::asic3Gpio,
    dumperRows::pxa27x,     dumperRows::pxa27xClock,  dumperRows::pxa27xLccr,
    dumperRows::pxa27xCken, dumperRows::pxa27xI2s,    dumperRows::pxa27xSsp,
    dumperRows::pxa27xPwm,  dumperRows::pxa27xSerial, dumperRows::pxa27xUsb,
    dumperRows::pxa27xDma,  dumperRows::pxa27xPower,  dumperRows::pxa2xxMemctl,
    dumperRows::pxa26x,     dumperRows::asic3,        dumperRows::wince,
    dumperRows::devices,    dumperRows::power,        dumperRows::memory,
    dumperRows::ps,         dumperRows::modules,
};
static_assert(sizeof dumpers / sizeof dumpers[0] == 26);

constexpr bool allDumperRowsValid() {
    for (const dumperEntry& d : dumpers)
        if (!dumperRowIsValid(d)) return false;
    return true;
}
static_assert(allDumperRowsValid());

} // namespace

const std::span<const Command> commandTable{commands};
const std::span<const varEntry> builtinVars{variables};
const std::span<const dumperEntry> dumperTable{dumpers};
