// Variables of the command language: the built-in table with its defaults,
// the user variables, reading a variable in an expression, SET and HELP VARS.
#include "script/vars.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "script/expr.h"
#include "script/script.h"
#include "script/tokenizer.h"
#include "script/varfuncs.h"
#include "shell/format.h"
#include "shell/output.h"

namespace {

// --- Storage of the built-in variables ---------------------------------------

// String cells hold text handles. The defaults are registered on first use
// (registering them from a static initialiser would depend on the order in
// which the formatter's own tables come to life).
uint32_t kernelText;
uint32_t initrdText;
uint32_t cmdlineText;

struct StringDefault {
    uint32_t* cell;
    const char* text;
};
const StringDefault stringDefaults[] = {
    {&kernelText, "zimage"},
    {&initrdText, "initrd"},
    {&cmdlineText, "root=/dev/ram0 ro console=tty0"},
};

void registerStringDefaults() {
    static const bool registered = [] {
        for (const StringDefault& d : stringDefaults)
            *d.cell = text::storeStatic(d.text);
        return true;
    }();
    (void)registered;
}

// Bitsets: bit i is bit (i mod 32) of word (i div 32); count = highest index.
constexpr uint32_t wordsFor(uint32_t highestIndex) {
    return highestIndex / 32 + 1;
}
uint32_t ignoredInterrupts[wordsFor(154)]; // II
uint32_t ignoredGpios[wordsFor(120)];      // IGPIO
uint32_t ignoredEgpios[wordsFor(31)];      // IEGPIO
uint32_t ignoredCken[wordsFor(31)];        // ICKEN
uint32_t ignoredAsic3GpioA[wordsFor(15)];
uint32_t ignoredAsic3GpioB[wordsFor(15)];
uint32_t ignoredAsic3GpioC[wordsFor(15)];
uint32_t ignoredAsic3GpioD[wordsFor(15)];

// Int lists: word 0 is one more than the number of values.
constexpr uint32_t TRACE_IGNORE_WORDS = 64;
uint32_t traceIgnore[TRACE_IGNORE_WORDS] = {1};

// Ints.
uint32_t irqGpio = 1;
uint32_t trace = 0xFFFFFFFF;
uint32_t traceMask = 0;
uint32_t trace2 = 0xFFFFFFFF;
uint32_t traceType = 2;
uint32_t trace2Type = 2;
uint32_t insn = 0xFFFFFFFF;
uint32_t insnReenable = 0xFFFFFFFF;
uint32_t insnReg1 = 0;
uint32_t insnReg2 = 1;
uint32_t insn2 = 0xFFFFFFFF;
uint32_t insn2Reenable = 0xFFFFFFFF;
uint32_t insn2Reg1 = 0;
uint32_t insn2Reg2 = 1;
uint32_t bootSpeed = 5;
uint32_t asic3GpioBase = 0;
uint32_t asic3SdioBase = 0;
uint32_t asic3BusShift = 2;
uint32_t machineType = 0;
uint32_t forcedMachineType = 0;
uint32_t ramAddress = 0xA0000000;
uint32_t ramSize = 0;

void* fn(varFunc f) {
    return reinterpret_cast<void*>(f);
}

const char* const typeNames[] = {"int", "string", "bitset", "int list", "ro func", "rw func"};

bool sameName(const char* a, const char* b) {
    while (*a && upperAscii(*a) == upperAscii(*b)) {
        ++a;
        ++b;
    }
    return upperAscii(*a) == upperAscii(*b);
}

size_t userVarCapacity = 0;

uint32_t* words(const varEntry* v) {
    return static_cast<uint32_t*>(v->storage);
}

} // namespace

// The order of this table is the order of HELP VARS.
varEntry builtinVars[] = {
    {"CPU", "Autodetected CPU family", VAR_ROFUNC, fn(varCpu), 0, nullptr},
    {"MMU", "Memory Management Unit level 1 descriptor table physical addr", VAR_ROFUNC, fn(varMmu),
     0, nullptr},
    {"PID", "Current Process Identifier register value", VAR_ROFUNC, fn(varPid), 0, nullptr},
    {"PSR", "Program Status Register", VAR_ROFUNC, fn(varPsr), 0, nullptr},
    {"VRAM", "Video Memory physical address", VAR_ROFUNC, fn(varVram), 0, nullptr},
    {"KERNEL", "Linux kernel file name", VAR_STRING, &kernelText, 0, nullptr},
    {"INITRD", "Initial Ram Disk file name", VAR_STRING, &initrdText, 0, nullptr},
    {"CMDLINE", "Kernel command line", VAR_STRING, &cmdlineText, 0, nullptr},
    {"II", "The list of interrupts to ignore during WI", VAR_BITSET, ignoredInterrupts, 154,
     nullptr},
    {"IRQGPIO", "Turns on/off interrupt handler gpio irq demuxing", VAR_INT, &irqGpio, 0, nullptr},
    {"TRACE", "Memory location to trace during WI", VAR_INT, &trace, 0, nullptr},
    {"TRACEMASK", "Memory location mask to apply to TRACE during WI", VAR_INT, &traceMask, 0,
     nullptr},
    {"TRACE2", "Second memory location to trace during WI (only if no mask)", VAR_INT, &trace2, 0,
     nullptr},
    {"TRACETYPE", "1=store only, 2=loads or stores, 3=loads only", VAR_INT, &traceType, 0, nullptr},
    {"TRACE2TYPE", "1=store only, 2=loads or stores, 3=loads only", VAR_INT, &trace2Type, 0,
     nullptr},
    {"TRACEIGNORE", "List of pc addresses to ignore when tracing", VAR_INTLIST, traceIgnore,
     TRACE_IGNORE_WORDS, nullptr},
    {"INSN", "Instruction address to monitor during WI", VAR_INT, &insn, 0, nullptr},
    {"INSNREENABLE", "Instruction address to reenable breakpoint after INSN", VAR_INT,
     &insnReenable, 0, nullptr},
    {"INSNREG1", "Register to report during INSN breakpoint", VAR_INT, &insnReg1, 0, nullptr},
    {"INSNREG2", "Second register to report during INSN breakpoint", VAR_INT, &insnReg2, 0,
     nullptr},
    {"INSN2", "Second instruction address to monitor during WI", VAR_INT, &insn2, 0, nullptr},
    {"INSN2REENABLE", "Instruction address to reenable breakpoint after INSN2", VAR_INT,
     &insn2Reenable, 0, nullptr},
    {"INSN2REG1", "Register to report during INSN2 breakpoint", VAR_INT, &insn2Reg1, 0, nullptr},
    {"INSN2REG2", "Second register to report during INSN2 breakpoint", VAR_INT, &insn2Reg2, 0,
     nullptr},
    {"IGPIO", "The list of GPIOs to ignore during WGPIO", VAR_BITSET, ignoredGpios, 120, nullptr},
    {"IEGPIO", "The list of EGPIOs to ignore", VAR_BITSET, ignoredEgpios, 31, nullptr},
    {"ICKEN", "The list of CKEN bits to ignore", VAR_BITSET, ignoredCken, 31, nullptr},
    {"IASIC3GPIOA", "The mask of ASIC3 GPIOs (BankA) to ignore during WASIC3GPIO", VAR_BITSET,
     ignoredAsic3GpioA, 15, nullptr},
    {"IASIC3GPIOB", "The mask of ASIC3 GPIOs (BankB) to ignore during WASIC3GPIO", VAR_BITSET,
     ignoredAsic3GpioB, 15, nullptr},
    {"IASIC3GPIOC", "The mask of ASIC3 GPIOs (BankC) to ignore during WASIC3GPIO", VAR_BITSET,
     ignoredAsic3GpioC, 15, nullptr},
    {"IASIC3GPIOD", "The mask of ASIC3 GPIOs (BankD) to ignore during WASIC3GPIO", VAR_BITSET,
     ignoredAsic3GpioD, 15, nullptr},
    {"BOOTSPD", "Boot animation speed, usec/scanline (0-no delay)", VAR_INT, &bootSpeed, 0,
     nullptr},
    {"ASIC3GPIOBASE", "ASIC3 GPIO_BASE", VAR_INT, &asic3GpioBase, 0, nullptr},
    {"ASIC3SDIOBASE", "ASIC3 SDIO_BASE", VAR_INT, &asic3SdioBase, 0, nullptr},
    {"ASIC3BUSSHIFT", "ASIC3 BUS_SHIFT", VAR_INT, &asic3BusShift, 0, nullptr},
    {"MTYPE", "ARM machine type (see linux/arch/arm/tools/mach-types)", VAR_INT, &machineType, 0,
     nullptr},
    {"FORCEMTYPE", "Force ARM machine type (see linux/arch/arm/tools/mach-types)", VAR_INT,
     &forcedMachineType, 0, nullptr},
    {"RAMADDR", "Physical RAM start address (default = 0xa0000000)", VAR_INT, &ramAddress, 0,
     nullptr},
    {"RAMSIZE", "Physical RAM size (default = autodetected)", VAR_INT, &ramSize, 0, nullptr},
    {"V2P", "Virtual To Physical address translation", VAR_ROFUNC, fn(varV2p), 1, nullptr},
    {"P2V", "Physical To Virtual address translation", VAR_ROFUNC, fn(varP2v), 1, nullptr},
    {"CP", "Coprocessor Registers access", VAR_RWFUNC, fn(varCp), 2, nullptr},
    {"VMB", "Virtual Memory Byte access", VAR_RWFUNC, fn(varVmb), 1, nullptr},
    {"VMH", "Virtual Memory Halfword access", VAR_RWFUNC, fn(varVmh), 1, nullptr},
    {"VMW", "Virtual Memory Word access", VAR_RWFUNC, fn(varVmw), 1, nullptr},
    {"PMB", "Physical Memory Byte access", VAR_RWFUNC, fn(varPmb), 1, nullptr},
    {"PMH", "Physical Memory Halfword access", VAR_RWFUNC, fn(varPmh), 1, nullptr},
    {"PMW", "Physical Memory Word access", VAR_RWFUNC, fn(varPmw), 1, nullptr},
    {"GPLR", "General Purpose I/O Level Register", VAR_RWFUNC, fn(varGplr), 1, nullptr},
    {"GPDR", "General Purpose I/O Direction Register", VAR_RWFUNC, fn(varGpdr), 1, nullptr},
    {"GAFR", "General Purpose I/O Alternate Function Select Register", VAR_RWFUNC, fn(varGafr), 1,
     nullptr},
};
const size_t builtinVarCount = sizeof builtinVars / sizeof builtinVars[0];
static_assert(sizeof builtinVars / sizeof builtinVars[0] == 51);

varEntry* userVars = nullptr;
size_t userVarCount = 0;

varEntry* findVar(const char* name, varEntry* table, size_t length) {
    for (size_t i = 0; i < length; ++i)
        if (sameName(name, table[i].name)) return &table[i];
    return nullptr;
}

varEntry* findVariable(const char* name) {
    if (varEntry* v = findVar(name, builtinVars, builtinVarCount)) return v;
    return findVar(name, userVars, userVarCount);
}

varEntry* newUserVar(const char* name) {
    if (userVarCount == userVarCapacity) {
        // The array moves: every int record's storage is pointed again at
        // the record's own count field. The old array is released; the name
        // copies move with the records.
        const size_t capacity = userVarCapacity ? userVarCapacity * 2 : 16;
        varEntry* grown = new varEntry[capacity];
        for (size_t i = 0; i < userVarCount; ++i) {
            grown[i] = userVars[i];
            if (grown[i].type == VAR_INT) grown[i].storage = &grown[i].count;
        }
        delete[] userVars;
        userVars = grown;
        userVarCapacity = capacity;
    }
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);

    varEntry& v = userVars[userVarCount++];
    v = {copy, nullptr, VAR_INT, nullptr, 0, nullptr};
    v.storage = &v.count;
    return &v;
}

bool readVariable(const char* name, const char** cursor, uint32_t* result, varEntry* table,
                  size_t length) {
    varEntry* v = findVar(name, table, length);
    if (!v) return false;
    switch (v->type) {
    case VAR_INT: *result = *static_cast<uint32_t*>(v->storage); return true;
    case VAR_STRING:
        registerStringDefaults();
        *result = *static_cast<uint32_t*>(v->storage);
        return true;
    case VAR_BITSET: {
        uint32_t index = 0;
        if (!parseArgs(cursor, name, &index, 1)) return false;
        if (index > v->count) {
            conAlert(u"<0>line %d: Index out of range (0..%d)", currentLine, v->count);
            return false;
        }
        *result = (words(v)[index / 32] >> (index % 32)) & 1;
        return true;
    }
    case VAR_INTLIST:
        // The number of values in the list.
        *result = words(v)[0] ? words(v)[0] - 1 : 0;
        return true;
    case VAR_ROFUNC:
    case VAR_RWFUNC: {
        uint32_t args[MAX_FUNC_ARGS] = {};
        const uint32_t count = v->count < MAX_FUNC_ARGS ? v->count : MAX_FUNC_ARGS;
        if (!parseArgs(cursor, name, args, count)) return false;
        *result = reinterpret_cast<varFunc>(v->storage)(false, args, 0);
        return true;
    }
    }
    return false;
}

// SET LIST lists the user variables, one console line each: the name as it
// was first typed, a tab, and the value as 0x%08x (the built-in variables are
// listed by HELP VARS). A variable cannot be named LIST.
static void listUserVars() {
    for (size_t i = 0; i < userVarCount; ++i)
        conPrintf(u"%hs\t0x%08x", userVars[i].name, userVars[i].count);
}

void setCommand(const char** cursor) {
    const std::string name = getToken(cursor);
    if (name.empty()) {
        conAlert(u"<0>line %d: Expected either <varname> or `LIST'", currentLine);
        return;
    }
    if (sameName(name.c_str(), "LIST")) {
        listUserVars();
        return;
    }
    varEntry* v = findVariable(name.c_str());
    if (!v) v = newUserVar(name.c_str()); // stays even when the value is wrong

    switch (v->type) {
    case VAR_INT:
        // Written in place: an expression that fails after its first operand
        // has stored that operand already.
        if (!evalExpr(cursor, static_cast<uint32_t*>(v->storage)))
            conAlert(u"<0>line %d: Expected numeric <value>", currentLine);
        return;
    case VAR_STRING: {
        registerStringDefaults();
        uint32_t* cell = static_cast<uint32_t*>(v->storage);
        if (v->count == 1) text::release(*cell);
        *cell = text::store(getToken(cursor));
        v->count = 1;
        if (v->changed) v->changed();
        return;
    }
    case VAR_BITSET: {
        uint32_t index = 0, value = 0;
        if (!evalExpr(cursor, &index) || !evalExpr(cursor, &value)) {
            conAlert(u"<0>line %d: Expected <index> <value>", currentLine);
            return;
        }
        if (index > v->count) {
            conAlert(u"<0>line %d: Index out of range (0..%d)", currentLine, v->count);
            return;
        }
        const uint32_t bit = 1u << (index % 32);
        if (value)
            words(v)[index / 32] |= bit;
        else
            words(v)[index / 32] &= ~bit;
        return;
    }
    case VAR_INTLIST: {
        // The list is replaced; the end of the line ends it.
        uint32_t i = 1;
        while (i < v->count && evalExpr(cursor, &words(v)[i]))
            ++i;
        words(v)[0] = i;
        return;
    }
    case VAR_ROFUNC:
        conAlert(u"<0>line %d: `%hs' is a read-only variable", currentLine, v->name);
        return;
    case VAR_RWFUNC: {
        uint32_t args[MAX_FUNC_ARGS] = {};
        const uint32_t count = v->count < MAX_FUNC_ARGS ? v->count : MAX_FUNC_ARGS;
        if (!parseArgs(cursor, v->name, args, count)) return;
        uint32_t value = 0;
        if (!evalExpr(cursor, &value)) {
            conAlert(u"<0>line %d: Expected <value>", currentLine);
            return;
        }
        reinterpret_cast<varFunc>(v->storage)(true, args, value);
        return;
    }
    }
}

void helpVars() {
    conPrintf(u"Name\tType\tDescription");
    conPrintf(u"-----------------------------------------------------------");
    for (size_t i = 0; i < builtinVarCount; ++i) {
        const varEntry& v = builtinVars[i];
        char suffix[16] = "";
        if ((v.type == VAR_ROFUNC || v.type == VAR_RWFUNC) && v.count != 0)
            std::snprintf(suffix, sizeof suffix, "(%u)", unsigned(v.count));
        conPrintf(u"%hs%hs\t%hs\t%hs", v.name, suffix, typeNames[v.type], v.description);
    }
}

// --- Access for the subsystems that read settings -------------------------------

static varEntry* variableOfType(const char* name, varType a, varType b) {
    varEntry* v = findVariable(name);
    if (!v || (v->type != a && v->type != b))
        throw std::invalid_argument(std::string("no variable of that type: ") + name);
    return v;
}

uint32_t& intVar(const char* name) {
    return *static_cast<uint32_t*>(variableOfType(name, VAR_INT, VAR_INT)->storage);
}

const char* stringVar(const char* name) {
    registerStringDefaults();
    const varEntry* v = variableOfType(name, VAR_STRING, VAR_STRING);
    const char* text = text::narrow(*static_cast<uint32_t*>(v->storage));
    return text ? text : "";
}

const uint32_t* wordsVar(const char* name) {
    return words(variableOfType(name, VAR_BITSET, VAR_INTLIST));
}
