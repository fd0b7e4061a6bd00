#include "sim/os/exe_process.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "sim/hw/bus.h"
#include "sim/hw/cpu.h"
#include "sim/hw/cpu/core.h"
#include "sim/hw/mmu.h"
#include "sim/os/kernel.h"
#include "sim/os/windows.h"

namespace sim {

using namespace arm;

namespace {

constexpr uint32_t kPage = Mmu::kPageSize;
// Stub 0 ends a call into guest code: the return address of every entry,
// thread start and callback.
constexpr uint32_t kReturnStub = 0;
// The page of service stubs, below the lowest image base: "svc #n; bx lr".
constexpr uint32_t kStubPage = 0x00001000;
constexpr uint32_t kSvc = 0xEF000000, kBxLr = 0xE12FFF1E;
// The command line the entry gets: an empty text at the end of the page.
constexpr uint32_t kCommandLineOffset = kPage - 4;
// Where threads' stacks go: the slot's top megabyte, then the reservation
// area when it is full.
constexpr uint32_t kStackArea = 0x01F00000;
constexpr uint32_t kMinimumStack = 0x10000;
// Instructions a thread runs before it gives the core to the next one:
// about 3 ms of the core's time.
constexpr uint64_t kSlice = 100'000;
constexpr uint32_t kScratchSize = 64;

thread_local GuestThread* tlsThread = nullptr;
std::atomic<ExeProcess*> currentProcess{nullptr};

std::string registerReport(const uint32_t r[16], uint32_t cpsr) {
    std::string s;
    char line[64];
    for (unsigned i = 0; i < 16; i++) {
        static const char* const names[16] = {"r0", "r1", "r2",  "r3",  "r4",  "r5", "r6", "r7",
                                              "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc"};
        std::snprintf(line, sizeof line, "%-4s %08x%s", names[i], r[i], i % 4 == 3 ? "\n" : "  ");
        s += line;
    }
    std::snprintf(line, sizeof line, "cpsr %08x\n", cpsr);
    return s + line;
}

} // namespace

// ------------------------------------------------------------ guest memory
// Guest memory as the core sees it: through the mirror of the tables (the
// process's view, whatever the tables' own memory holds), host storage
// where the mirror has it, else the emulator's own access (register blocks).
void GuestMemory::read(uint32_t va, void* out, uint32_t size) {
    auto* o = static_cast<uint8_t*>(out);
    std::lock_guard lock(machine_.machineLock());
    CpuCore& core = machine_.cpu().core();
    while (size) {
        const uint32_t chunk = std::min(size, kPage - (va & (kPage - 1)));
        if (const uint8_t* host = core.mirror.hostAt(va))
            std::memcpy(o, host, chunk);
        else if (uc_mem_read(core.uc, va, o, chunk) != UC_ERR_OK)
            throw GuestFault{va};
        va += chunk, o += chunk, size -= chunk;
    }
}

void GuestMemory::write(uint32_t va, const void* data, uint32_t size) {
    auto* d = static_cast<const uint8_t*>(data);
    std::lock_guard lock(machine_.machineLock());
    CpuCore& core = machine_.cpu().core();
    while (size) {
        const uint32_t chunk = std::min(size, kPage - (va & (kPage - 1)));
        if (uint8_t* host = core.mirror.hostAt(va))
            std::memcpy(host, d, chunk);
        else if (uc_mem_write(core.uc, va, d, chunk) != UC_ERR_OK)
            throw GuestFault{va};
        va += chunk, d += chunk, size -= chunk;
    }
}

uint32_t GuestMemory::read32(uint32_t va) {
    uint32_t v = 0;
    read(va, &v, 4);
    return v;
}

void GuestMemory::write32(uint32_t va, uint32_t value) {
    write(va, &value, 4);
}

std::u16string GuestMemory::readText16(uint32_t va, uint32_t limit) {
    std::u16string s;
    for (uint32_t i = 0; i < limit; i++) {
        char16_t c;
        read(va + 2 * i, &c, 2);
        if (c == 0) break;
        s += c;
    }
    return s;
}

std::string GuestMemory::readText8(uint32_t va, uint32_t limit) {
    std::string s;
    for (uint32_t i = 0; i < limit; i++) {
        char c;
        read(va + i, &c, 1);
        if (c == 0) break;
        s += c;
    }
    return s;
}

uint32_t ExeCall::arg(unsigned i) {
    if (i < 4) return thread.r[i];
    return process.memory().read32(thread.r[13] + 4 * (i - 4));
}

// ------------------------------------------------------------------ process
ExeProcess::ExeProcess(Handheld& machine, ExeImage image)
    : machine_(machine), core_(machine.cpu().core()), image_(std::move(image)), memory_(machine) {
    uc_hook hook;
    uc_hook_add(core_.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&hookInterrupt), this, 1, 0);
    hook_ = hook;
    currentProcess = this;
    // The platform's kernel ends a process whose code meets an undefined
    // instruction; the served coprocessor accesses stay served.
    core_.undefinedEndsRun = true;
    // BRELK_EXE_TRACE=1: every service call on standard error.
    const char* trace = std::getenv("BRELK_EXE_TRACE");
    trace_ = trace && *trace && *trace != '0';
}

ExeProcess* ExeProcess::current() {
    return currentProcess;
}

ExeProcess::~ExeProcess() {
    uc_hook_del(core_.uc, uc_hook(hook_));
    core_.undefinedEndsRun = false;
    if (currentProcess == this) currentProcess = nullptr;
}

void ExeProcess::checkImports(const ExeImage& image) {
    const auto& rows = exeServices();
    for (const ExeImport& i : image.imports) {
        bool found = false;
        for (const ExeServiceRow& row : rows)
            found =
                found || (i.name == row.name && strcasecmp(i.library.c_str(), row.library) == 0);
        if (!found)
            throw ExeError("import " + i.library + "!" + i.name +
                           " has no service on the simulated handheld");
    }
}

void ExeProcess::load() {
    checkImports(image_);
    std::lock_guard lock(machine_.machineLock());
    Mmu& mmu = machine_.mmu();
    // The pages that stand for the program's data when the Linux build runs
    // make room for the image's own.
    for (uint32_t i = 0; i < Mmu::kProgramDataPages; i++) {
        const uint32_t va = Mmu::kProgramDataOffset + i * kPage;
        if (auto pa = mmu.translate(mmu.relocate(va))) {
            mmu.unmapPage(va);
            mmu.freePages(*pa, 1);
        }
    }
    const uint32_t pages = (image_.sizeOfImage + kPage - 1) / kPage;
    auto rangeFree = [&](uint32_t at) {
        if (at < 0x10000 || uint64_t(at) + pages * kPage > kStackArea) return false;
        for (uint32_t i = 0; i < pages; i++)
            if (mmu.pageMapped(at + i * kPage)) return false;
        return true;
    };
    base_ = image_.imageBase;
    if (!rangeFree(base_)) {
        // Elsewhere in the slot, on a 64 KB boundary, as the relocations allow.
        if (image_.relocations.empty())
            throw ExeError("the image cannot be placed at " + std::to_string(base_) +
                           " and has no base relocations");
        base_ = 0;
        for (uint32_t at = 0x10000; at + pages * kPage <= kStackArea; at += 0x10000)
            if (rangeFree(at)) {
                base_ = at;
                break;
            }
        if (!base_) throw ExeError("no room in the process slot for the image");
    }
    placeImage(base_);

    // Stubs, the command line.
    const uint32_t stubPa = mmu.allocPages(1);
    if (!stubPa || !mmu.mapPage(kStubPage, stubPa, true, true))
        throw ExeError("no memory for the service stubs");
    stubPage_ = kStubPage;
    core_.mirror.onMappingChanged(kStubPage, kPage);
    const auto& rows = exeServices();
    services_.assign(rows.size() + 1, nullptr);
    quick_.assign(rows.size() + 1, nullptr);
    std::vector<uint32_t> stubs(kPage / 4, 0);
    for (uint32_t n = 0; n <= rows.size(); n++) {
        stubs[2 * n] = kSvc | n;
        stubs[2 * n + 1] = kBxLr;
        if (n) services_[n] = rows[n - 1].serve, quick_[n] = rows[n - 1].quick;
    }
    core_.copyToPhys(stubPa, reinterpret_cast<const uint8_t*>(stubs.data()), kPage);
    commandLine_ = kStubPage + kCommandLineOffset;

    // Imports: each slot the address of its service's stub.
    for (const ExeImport& i : image_.imports)
        for (uint32_t n = 0; n < rows.size(); n++)
            if (i.name == rows[n].name && strcasecmp(i.library.c_str(), rows[n].library) == 0)
                memory_.write32(base_ + i.slotRva, stubAddress(n + 1));
    machine_.windows().useResources(image_.resources());
}

// Copies the image to fresh pages at base, relocated by the difference to
// its preferred base.
void ExeProcess::placeImage(uint32_t base) {
    Mmu& mmu = machine_.mmu();
    const uint32_t delta = base - image_.imageBase;
    std::vector<uint8_t> bytes = image_.memory;
    if (delta)
        for (uint32_t site : image_.relocations) {
            uint32_t word;
            std::memcpy(&word, &bytes[site], 4);
            word += delta;
            std::memcpy(&bytes[site], &word, 4);
        }
    const uint32_t pages = uint32_t(bytes.size() + kPage - 1) / kPage;
    bytes.resize(size_t(pages) * kPage, 0);
    const uint32_t pa = mmu.allocPages(pages);
    if (!pa) throw ExeError("no memory for the image (" + std::to_string(pages) + " pages)");
    if (!mmu.mapRange(base, pa, pages, true, true)) {
        mmu.freePages(pa, pages);
        throw ExeError("the image's pages cannot be mapped");
    }
    core_.mirror.onMappingChanged(base, pages * kPage);
    core_.copyToPhys(pa, bytes.data(), uint32_t(bytes.size()));
}

uint32_t ExeProcess::guestAddressOf(const void* host) const {
    const auto* p = static_cast<const uint8_t*>(host);
    if (p < image_.memory.data() || p >= image_.memory.data() + image_.memory.size()) return 0;
    return base_ + uint32_t(p - image_.memory.data());
}

const uint8_t* ExeProcess::hostAddressOf(uint32_t guest, uint32_t size) const {
    if (guest < base_ || uint64_t(guest - base_) + size > image_.memory.size()) return nullptr;
    return image_.memory.data() + (guest - base_);
}

uint32_t ExeProcess::guestHandle(const void* host) {
    const auto value = reinterpret_cast<uintptr_t>(host);
    if (value < 0xC0000000u || value == uintptr_t(-1)) return uint32_t(value);
    std::lock_guard lock(handleLock_);
    if (auto it = guestHandles_.find(host); it != guestHandles_.end()) return it->second;
    const uint32_t guest = nextGuestHandle_++;
    guestHandles_[host] = guest;
    hostHandles_[guest] = const_cast<void*>(host);
    return guest;
}

void* ExeProcess::hostHandle(uint32_t guest) {
    if (guest < 0xC0000000u) return reinterpret_cast<void*>(uintptr_t(guest));
    if (guest == 0xFFFFFFFFu) return reinterpret_cast<void*>(intptr_t(-1));
    std::lock_guard lock(handleLock_);
    auto it = hostHandles_.find(guest);
    return it == hostHandles_.end() ? reinterpret_cast<void*>(uintptr_t(guest)) : it->second;
}

GuestThread* ExeProcess::currentThread() {
    return tlsThread;
}

void ExeProcess::setKernelMode(GuestThread& thread, bool on) {
    thread.cpsr = (thread.cpsr & ~kModeMask) | (on ? kModeSystem : kModeUser);
}

void ExeProcess::applyKernelMode(const GuestThread& thread) {
    const uint32_t cpsr = core_.reg(UC_ARM_REG_CPSR);
    core_.setReg(UC_ARM_REG_CPSR, (cpsr & ~kModeMask) | (thread.cpsr & kModeMask));
}

// ------------------------------------------------------------------ the core
void ExeProcess::takeCore() {
    std::unique_lock lock(batonLock_);
    const uint64_t ticket = nextTicket_++;
    batonTurn_.wait(lock, [&] { return serving_ == ticket; });
}

void ExeProcess::giveCore() {
    std::lock_guard lock(batonLock_);
    serving_++;
    batonTurn_.notify_all();
}

void ExeProcess::restore(const GuestThread& t) {
    core_.setReg(UC_ARM_REG_CPSR, t.cpsr);
    for (unsigned i = 0; i < 15; i++)
        core_.setReg(regId(i), t.r[i]);
}

void ExeProcess::save(GuestThread& t) {
    t.cpsr = core_.reg(UC_ARM_REG_CPSR);
    for (unsigned i = 0; i < 16; i++)
        t.r[i] = core_.reg(regId(i));
}

void ExeProcess::hookInterrupt(void* uc, uint32_t intno, void* user) {
    auto* p = static_cast<ExeProcess*>(user);
    constexpr uint32_t kExcpSwi = 2;
    if (intno != kExcpSwi) return;
    const uint32_t pc = p->core_.reg(UC_ARM_REG_PC) - 4;
    if (pc < p->stubPage_ || pc >= p->stubPage_ + 8 * p->services_.size() || pc % 8) return;
    const size_t service = (pc - p->stubPage_) / 8;
    if (ExeQuickService quick = p->quick_[service]; quick && tlsThread && !p->trace_) {
        // The calling thread's registers as they stand; the result in r0 and
        // the stub's return follow in this same run.
        GuestThread& t = *tlsThread;
        for (unsigned i = 0; i < 4; i++)
            t.r[i] = p->core_.reg(regId(i));
        t.r[13] = p->core_.reg(UC_ARM_REG_SP);
        ExeCall call(*p, t);
        uint32_t result = 0;
        bool done = false;
        try {
            done = quick(call, result);
        } catch (const GuestFault&) {
            done = false; // the ordinary way reports it
        }
        if (done) {
            p->core_.setReg(UC_ARM_REG_R0, result);
            return;
        }
    }
    p->pendingService_ = int(service);
    // Ends the run as a spent slice does; the service runs outside it.
    p->core_.stop = CpuCore::Stop::Runaway;
    uc_emu_stop(static_cast<uc_engine*>(uc));
}

// Runs the thread's guest code until it returns to the return stub; the
// services it calls meanwhile run on this host thread without the core.
uint32_t ExeProcess::runGuest(GuestThread& t) {
    for (;;) {
        int service = -1;
        GuestException exception;
        bool faulted = false;
        {
            takeCore();
            std::unique_lock machineLock(machine_.machineLock());
            // While a thread holds the core, the system's interrupts are
            // taken within its runs (at a block's start), never by the idle
            // loop's path, which would run a handler over the thread's
            // registers between two slices, or into a handler the thread
            // is still in the middle of.
            struct Held {
                CpuCore& core;
                explicit Held(CpuCore& c) : core(c) { core.busy++; }
                ~Held() { core.busy--; }
            } held(core_);
            for (;;) {
                restore(t);
                pendingService_ = -1;
                const uint64_t budget = core_.budget;
                core_.budget = kSlice;
                char detail[96];
                const char* failure = core_.runCall(t.r[15], 0, detail, sizeof detail);
                const bool spent = core_.stop == CpuCore::Stop::Runaway;
                core_.budget = budget;
                save(t);
                if (pendingService_ >= 0) {
                    service = pendingService_;
                    break;
                }
                if (core_.enteredKernel) {
                    Cpu::Departure d;
                    d.end = Cpu::Departure::End::Kernel;
                    std::memcpy(d.r, t.r, sizeof d.r);
                    d.pc = t.r[15];
                    d.cpsr = t.cpsr;
                    d.control = core_.regs.control;
                    d.pid = machine_.mmu().pidRegister();
                    machineLock.unlock();
                    if (const auto& handOver = machine_.cpu().handOverHandler()) handOver(d);
                    terminate(0);
                }
                if (failure && !spent) {
                    // The exception dispatch runs without the core.
                    exception = exceptionOf(t, failure);
                    faulted = true;
                    break;
                }
                if (!failure) {
                    machineLock.unlock();
                    fault(t, "returned to no caller");
                }
                // A spent slice: the next thread's turn, unless an exception
                // handler is running (the exception modes' registers are the
                // core's own).
                const uint32_t mode = t.cpsr & kModeMask;
                if (mode == kModeUser || mode == kModeSystem) break;
            }
        }
        giveCore();
        if (faulted) {
            if (!dispatchException(t, exception)) report(exception);
            continue;
        }
        if (service < 0) continue;
        if (service == int(kReturnStub)) return t.r[0];
        ExeCall call(*this, t);
        try {
            const uint32_t args[4] = {t.r[0], t.r[1], t.r[2], t.r[3]};
            t.r[0] = services_[size_t(service)](call);
            if (trace_)
                std::fprintf(stderr, "exe: [%u] %s(%08x, %08x, %08x, %08x) = %08x (lr %08x)\n",
                             t.id, exeServices()[size_t(service) - 1].name, args[0], args[1],
                             args[2], args[3], t.r[0], t.r[14]);
        } catch (const GuestFault& f) {
            char why[96];
            std::snprintf(why, sizeof why, "a service was given an unmapped address %08x",
                          f.address);
            takeCore();
            fault(t, why);
        }
        bool ended;
        {
            std::lock_guard lock(endLock_);
            ended = over_;
        }
        // The process has ended while this thread was in a service: it stays
        // here, without the lock, which the process's end still needs.
        if (ended) park();
    }
}

uint32_t ExeProcess::callGuest(uint32_t fn, std::initializer_list<uint32_t> args) {
    GuestThread* t = tlsThread;
    if (!t) {
        std::fprintf(stderr, "exe: a callback to %08x on a thread that is not the program's\n", fn);
        return 0;
    }
    const GuestThread outer = *t;
    uint32_t sp = outer.r[13];
    const uint32_t* a = args.begin();
    if (args.size() > 4) {
        const uint32_t extra = uint32_t(args.size() - 4);
        sp = (sp - extra * 4) & ~7u;
        memory_.write(sp, a + 4, extra * 4);
    } else {
        sp &= ~7u;
    }
    for (unsigned i = 0; i < 4; i++)
        t->r[i] = i < args.size() ? a[i] : 0;
    t->r[13] = sp;
    t->r[14] = stubAddress(kReturnStub);
    t->r[15] = fn & ~1u;
    t->cpsr = outer.cpsr & ~kThumb;
    const uint32_t result = runGuest(*t);
    *t = outer;
    return result;
}

bool ExeProcess::makeStack(GuestThread& t) {
    const uint32_t size = (std::max(image_.stackReserve, kMinimumStack) + kPage - 1) & ~(kPage - 1);
    const uint32_t pages = size / kPage + 1; // and a guard page below
    std::lock_guard lock(machine_.machineLock());
    uint32_t pa = 0;
    uint32_t va = core_.mapSlotPages(kStackArea, pages, pa);
    if (!va) va = core_.mapSlotPages(Kernel::kReserveStart, pages, pa);
    if (!va) return false;
    machine_.mmu().unmapPage(va);
    machine_.mmu().freePages(pa, 1);
    core_.mirror.onMappingChanged(va, kPage);
    t.stackBase = va + kPage;
    // The thread's scratch buffer above its stack.
    t.stackTop = va + pages * kPage - kScratchSize;
    return true;
}

uint32_t ExeProcess::runThread(uint32_t fn, uint32_t parameter) {
    GuestThread t;
    if (!makeStack(t)) {
        std::fprintf(stderr, "brelk: %s: no memory for a thread's stack\n",
                     image_.fileName.c_str());
        return 0;
    }
    {
        std::lock_guard lock(handleLock_);
        t.id = nextThreadId_ += 4;
    }
    t.r[0] = parameter;
    t.r[13] = t.stackTop;
    t.r[14] = stubAddress(kReturnStub);
    t.r[15] = fn & ~1u;
    t.cpsr = kModeUser | core_.masks;
    tlsThread = &t;
    const uint32_t code = runGuest(t);
    tlsThread = nullptr;
    return code;
}

void ExeProcess::terminate(int exitCode) {
    {
        std::lock_guard lock(endLock_);
        if (!over_) {
            over_ = true;
            exitCode_ = exitCode;
        }
        ended_.notify_all();
    }
    park();
}

// A thread of the process that has ended: it never runs the program again,
// and the kernel's shutdown does not wait for it.
void ExeProcess::park() {
    machine_.kernel().abandonThread();
    for (;;)
        pause();
}

// Called with the core held: the report, then the end of the process.
void ExeProcess::fault(GuestThread& t, const char* why) {
    const GuestException e = exceptionOf(t, why);
    giveCore();
    report(e);
}

// The thread's state at the fault, called with the core held. After an abort
// the core is in abort mode, the faulting state its saved one: the core goes
// back to the faulting mode (interrupts masked) and the faulting sp and lr
// are read there.
GuestException ExeProcess::exceptionOf(GuestThread& t, const char* why) {
    constexpr uint32_t kAccessViolation = 0xC0000005;
    constexpr uint32_t kIllegalInstruction = 0xC000001D;
    GuestException e;
    std::memcpy(e.r, t.r, sizeof e.r);
    e.cpsr = t.cpsr;
    e.what = why;
    std::lock_guard lock(machine_.machineLock());
    const uint32_t mode = e.cpsr & kModeMask;
    if (mode == kModeAbort) {
        const uint32_t lr = core_.reg(UC_ARM_REG_LR);
        const uint32_t spsr = core_.reg(UC_ARM_REG_SPSR);
        const bool fetch = core_.abortVector == kVectorPrefetchAbort;
        uint32_t far = 0;
        core_.cpRegRead(6, 0, 0, 0, far);
        char line[96];
        if (fetch)
            std::snprintf(line, sizeof line, "prefetch abort at %08x", lr - 4);
        else
            std::snprintf(line, sizeof line, "data abort at %08x (address %08x)", lr - 8, far);
        e.what = line;
        e.r[15] = fetch ? lr - 4 : lr - 8;
        e.cpsr = spsr;
        core_.setReg(UC_ARM_REG_CPSR, (spsr & ~kThumb) | kI | kF);
        e.r[13] = core_.reg(UC_ARM_REG_SP);
        e.r[14] = core_.reg(UC_ARM_REG_LR);
        e.code = kAccessViolation;
        e.parameters = 2;
        e.information[0] = !fetch && core_.abortWrite ? 1 : 0;
        e.information[1] = fetch ? e.r[15] : far;
    } else if (core_.endedUndefined) {
        e.code = kIllegalInstruction;
    }
    // Only the thread's own code is dispatched: not the system's handlers
    // (an abort taken from an interrupt's).
    const uint32_t from = e.cpsr & kModeMask;
    if (from != kModeUser && from != kModeSystem) e.code = 0;
    return e;
}

void ExeProcess::report(const GuestException& e) {
    std::fprintf(stderr, "brelk: %s: %s\n%s", image_.fileName.c_str(), e.what.c_str(),
                 registerReport(e.r, e.cpsr).c_str());
    std::fflush(stderr);
    terminate(kFaultStatus);
}

// The platform's exception dispatch, on the faulting thread without the
// core. The faulting function's row of the image's function table (the
// exception directory) names its handler, stored in the two words before
// the function (the handler, its data). Only that row is looked at: the
// frames of the function's callers are not searched (their prologs are not
// unwound), and no unwinding pass is made. The handler is called in the
// thread's mode at the fault (user, or privileged after SetKMode) as
//   EXCEPTION_DISPOSITION handler(EXCEPTION_RECORD* record, void* frame,
//                                 CONTEXT* context, DISPATCHER_CONTEXT* dispatch)
// with the establisher frame the faulting sp, and these records on the
// thread's stack below it (fields at byte offsets):
//   EXCEPTION_RECORD: ExceptionCode 0, ExceptionFlags 4 (0), ExceptionRecord
//     8 (0), ExceptionAddress 12, NumberParameters 16, ExceptionInformation
//     [15] 20; an access violation's information is 0 (read) or 1 (write),
//     then the address.
//   CONTEXT: ContextFlags 0 (0x43: the control and integer registers),
//     R0..R12 4..52, Sp 56, Lr 60, Pc 64, Psr 68; the floating-point part
//     after it zero (the core has no floating-point unit).
//   DISPATCHER_CONTEXT: ControlPc 0, FunctionEntry 4 (the row's address),
//     EstablisherFrame 8, ContextRecord 12, LanguageHandler 16, HandlerData 20.
// ExceptionContinueExecution (0) resumes the thread with the registers of
// the context (its condition flags and Thumb bit, the thread's own mode and
// masks); anything else, or a fault without a handler, is not handled.
bool ExeProcess::dispatchException(GuestThread& t, const GuestException& e) {
    constexpr uint32_t kRowSize = 8;
    constexpr uint32_t kExceptionHandler = 1u << 31, kWordCode = 1u << 30;
    constexpr uint32_t kDispatchSize = 24, kRecordSize = 80, kContextSize = 244;
    constexpr uint32_t kContextFull = 0x43;
    constexpr uint32_t kContinueExecution = 0;
    constexpr uint32_t kFlags = 0xF8000000; // N Z C V Q
    if (!e.code || t.dispatching || !image_.exceptionSize || tlsThread != &t) return false;
    const uint32_t pc = e.r[15];
    try {
        uint32_t row = 0, begin = 0;
        const uint32_t table = base_ + image_.exceptionRva;
        for (uint32_t at = 0; at + kRowSize <= image_.exceptionSize; at += kRowSize) {
            uint32_t words[2];
            memory_.read(table + at, words, sizeof words);
            const uint32_t length = ((words[1] >> 8) & 0x3FFFFF) * (words[1] & kWordCode ? 4 : 2);
            if (pc - words[0] < length) {
                row = table + at, begin = words[0];
                if (!(words[1] & kExceptionHandler)) return false;
                break;
            }
        }
        if (!row) return false;
        const uint32_t handler = memory_.read32(begin - 8), data = memory_.read32(begin - 4);
        if (!handler) return false;

        const uint32_t frame = (e.r[13] - (kDispatchSize + kRecordSize + kContextSize)) & ~7u;
        const uint32_t record = frame + kDispatchSize, context = record + kRecordSize;
        uint32_t r[kRecordSize / 4] = {e.code,          0, 0, pc, e.parameters, e.information[0],
                                       e.information[1]};
        memory_.write(record, r, sizeof r);
        uint32_t c[kContextSize / 4] = {kContextFull};
        std::memcpy(&c[1], e.r, sizeof e.r);
        c[17] = e.cpsr;
        memory_.write(context, c, sizeof c);
        const uint32_t d[kDispatchSize / 4] = {pc, row, e.r[13], context, handler, data};
        memory_.write(frame, d, sizeof d);

        std::memcpy(t.r, e.r, sizeof t.r);
        t.cpsr = e.cpsr & ~kThumb;
        t.r[13] = frame;
        t.dispatching = true;
        const uint32_t disposition = callGuest(handler, {record, e.r[13], context, frame});
        t.dispatching = false;
        if (disposition != kContinueExecution) return false;

        memory_.read(context, c, 18 * 4);
        std::memcpy(t.r, &c[1], sizeof t.r);
        t.cpsr = (e.cpsr & ~(kFlags | kThumb)) | (c[17] & (kFlags | kThumb));
        t.r[15] = t.cpsr & kThumb ? t.r[15] | 1 : t.r[15] & ~3u;
        return true;
    } catch (const GuestFault&) {
        // No room for the records on the stack, or a table that is not
        // there: the exception is not handled.
        t.dispatching = false;
        return false;
    }
}

int ExeProcess::run(int showMode) {
    auto t = std::make_shared<GuestThread>();
    if (!makeStack(*t)) {
        std::fprintf(stderr, "brelk: %s: no memory for the first thread's stack\n",
                     image_.fileName.c_str());
        return kFaultStatus;
    }
    t->id = nextThreadId_;
    t->r[0] = base_;
    t->r[1] = 0;
    t->r[2] = commandLine_;
    t->r[3] = uint32_t(showMode);
    t->r[13] = t->stackTop;
    t->r[14] = stubAddress(kReturnStub);
    t->r[15] = base_ + image_.entryRva;
    t->cpsr = kModeUser | core_.masks;
    std::thread([this, t] {
        tlsThread = t.get();
        const uint32_t code = runGuest(*t);
        terminate(int(code));
    }).detach();
    std::unique_lock lock(endLock_);
    ended_.wait(lock, [&] { return over_; });
    return exitCode_;
}

int runExe(Handheld& machine, ExeImage image, int showMode) {
    // The process lives until the host process ends: its threads may be in
    // services still.
    auto* process = new ExeProcess(machine, std::move(image));
    try {
        process->load();
    } catch (const ExeError& e) {
        std::fprintf(stderr, "brelk: %s: %s\n", process->image().fileName.c_str(), e.what());
        return 2;
    }
    return process->run(showMode);
}

} // namespace sim
