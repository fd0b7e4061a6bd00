// What the compiler and the C and C++ libraries expect of the system they run
// on, for threads: every thread's own thread-local block, the C++ runtime's
// per-thread exception state, static initialisation that two threads may
// reach at once, the C library's locks, and the atomic operations that the
// XScale (ARMv5TE: no exclusive loads and stores) has no instructions for.
#include <cstdint>
#include <cstring>

#include "device/runtime.h"

// The thread-local template of the image and its layout (the linker
// script's names, which the C library's _init_tls reads too).
extern "C" char __tbss_offset[];
extern "C" char __tbss_size[];
extern "C" char __arm32_tls_tcb_offset[];
extern "C" void _init_tls(void* block);

namespace {

CRITICAL_SECTION theRuntimeLock;
DWORD tlsSlot = TLS_OUT_OF_INDEXES;

size_t threadBlockSize() {
    return reinterpret_cast<size_t>(__tbss_offset) + reinterpret_cast<size_t>(__tbss_size);
}

struct RuntimeLock {
    RuntimeLock() { EnterCriticalSection(&theRuntimeLock); }
    ~RuntimeLock() { LeaveCriticalSection(&theRuntimeLock); }
    RuntimeLock(const RuntimeLock&) = delete;
    RuntimeLock& operator=(const RuntimeLock&) = delete;
};

} // namespace

namespace device {

CRITICAL_SECTION& runtimeLock() {
    return theRuntimeLock;
}

void* newThreadBlock() {
    // At least one word, so that a program without thread-local variables
    // still gets a block of its own.
    const size_t size = threadBlockSize() > 0 ? threadBlockSize() : 4;
    void* block = rawAlloc(size);
    if (block) _init_tls(block);
    return block;
}

void freeThreadBlock(void* block) {
    rawFree(block);
}

bool useThreadBlock(void* block) {
    // The thread pointer lies before the block by the size of the thread
    // control block of the ARM layout.
    void* pointer =
        block ? static_cast<char*>(block) - reinterpret_cast<size_t>(__arm32_tls_tcb_offset)
              : nullptr;
    return TlsSetValue(tlsSlot, pointer) != FALSE;
}

} // namespace device

extern "C" void* deviceThreadPointer() {
    return TlsGetValue(tlsSlot);
}

// --- The C++ runtime's exception state, one per thread ------------------------

namespace {

// What __cxa_get_globals returns: the caught exceptions, the count of
// uncaught ones and, with the ARM unwinder, the propagating ones.
struct ExceptionGlobals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
    void* propagatingExceptions;
};
thread_local ExceptionGlobals exceptionGlobals;

} // namespace

extern "C" void* cxaGetGlobals() noexcept __asm__("__cxa_get_globals");
extern "C" void* cxaGetGlobalsFast() noexcept __asm__("__cxa_get_globals_fast");
void* cxaGetGlobals() noexcept {
    return &exceptionGlobals;
}
void* cxaGetGlobalsFast() noexcept {
    return &exceptionGlobals;
}

// --- Static initialisation guards --------------------------------------------------
// The guard is one word: byte 0 says done, byte 1 says a thread is at it. The
// run-time lock is held only to look at the guard, never while a
// constructor runs, so a constructor may wait for another thread that
// initialises something else.

extern "C" int cxaGuardAcquire(uint32_t* guard) __asm__("__cxa_guard_acquire");
extern "C" void cxaGuardRelease(uint32_t* guard) __asm__("__cxa_guard_release");
extern "C" void cxaGuardAbort(uint32_t* guard) __asm__("__cxa_guard_abort");

int cxaGuardAcquire(uint32_t* guard) {
    auto* bytes = reinterpret_cast<volatile uint8_t*>(guard);
    // Done is never undone, and one processor runs every thread: a guard
    // seen done needs no lock. The compiler calls this at every pass over a
    // local static (it has no inline check for this core), so most calls
    // end here.
    if (bytes[0]) {
        __asm__ volatile("" ::: "memory");
        return 0;
    }
    for (;;) {
        {
            RuntimeLock lock;
            if (bytes[0]) return 0;
            if (!bytes[1]) {
                bytes[1] = 1;
                return 1;
            }
        }
        // Another thread is constructing it.
        Sleep(1);
    }
}

void cxaGuardRelease(uint32_t* guard) {
    auto* bytes = reinterpret_cast<volatile uint8_t*>(guard);
    RuntimeLock lock;
    bytes[0] = 1;
    bytes[1] = 0;
}

void cxaGuardAbort(uint32_t* guard) {
    auto* bytes = reinterpret_cast<volatile uint8_t*>(guard);
    RuntimeLock lock;
    bytes[1] = 0;
}

// --- The C library's locks ------------------------------------------------------------
// Critical sections, which the thread that holds one may take again.

struct __lock {
    CRITICAL_SECTION section;
};
extern "C" {
struct __lock __lock___libc_recursive_mutex;
}

namespace {

__lock* newLock() {
    auto* lock = static_cast<__lock*>(device::rawAlloc(sizeof(__lock)));
    if (lock) InitializeCriticalSection(&lock->section);
    return lock;
}

void closeLock(__lock* lock) {
    if (!lock || lock == &__lock___libc_recursive_mutex) return;
    DeleteCriticalSection(&lock->section);
    device::rawFree(lock);
}

void takeLock(__lock* lock) {
    if (lock) EnterCriticalSection(&lock->section);
}

int tryLock(__lock* lock) {
    return !lock || TryEnterCriticalSection(&lock->section) ? 1 : 0;
}

void leaveLock(__lock* lock) {
    if (lock) LeaveCriticalSection(&lock->section);
}

} // namespace

extern "C" {

void __retarget_lock_init(__lock** lock) {
    *lock = newLock();
}
void __retarget_lock_init_recursive(__lock** lock) {
    *lock = newLock();
}
void __retarget_lock_close(__lock* lock) {
    closeLock(lock);
}
void __retarget_lock_close_recursive(__lock* lock) {
    closeLock(lock);
}
void __retarget_lock_acquire(__lock* lock) {
    takeLock(lock);
}
void __retarget_lock_acquire_recursive(__lock* lock) {
    takeLock(lock);
}
int __retarget_lock_try_acquire(__lock* lock) {
    return tryLock(lock);
}
int __retarget_lock_try_acquire_recursive(__lock* lock) {
    return tryLock(lock);
}
void __retarget_lock_release(__lock* lock) {
    leaveLock(lock);
}
void __retarget_lock_release_recursive(__lock* lock) {
    leaveLock(lock);
}

} // extern "C"

// --- Atomic operations ------------------------------------------------------------------
// The compiler calls these for read-modify-write operations. One processor
// runs the threads, one after the other: under the run-time lock an
// operation is whole with respect to every other one. Plain atomic loads and
// stores stay single instructions; the program never mixes them with these
// operations on one object where a store could fall between the read and
// the write of another thread's operation.

extern "C" {
void syncSynchronize() __asm__("__sync_synchronize");
bool atomicCas1(volatile void* mem, void* expected, uint8_t desired, int,
                int) __asm__("__atomic_compare_exchange_1");
bool atomicCas2(volatile void* mem, void* expected, uint16_t desired, int,
                int) __asm__("__atomic_compare_exchange_2");
bool atomicCas4(volatile void* mem, void* expected, uint32_t desired, int,
                int) __asm__("__atomic_compare_exchange_4");
bool atomicCas8(volatile void* mem, void* expected, uint64_t desired, int,
                int) __asm__("__atomic_compare_exchange_8");
uint8_t atomicExchange1(volatile void* mem, uint8_t value, int) __asm__("__atomic_exchange_1");
uint16_t atomicExchange2(volatile void* mem, uint16_t value, int) __asm__("__atomic_exchange_2");
uint32_t atomicExchange4(volatile void* mem, uint32_t value, int) __asm__("__atomic_exchange_4");
uint64_t atomicExchange8(volatile void* mem, uint64_t value, int) __asm__("__atomic_exchange_8");
uint64_t atomicLoad8(const volatile void* mem, int) __asm__("__atomic_load_8");
void atomicStore8(volatile void* mem, uint64_t value, int) __asm__("__atomic_store_8");
}

// The processor keeps its own order of loads and stores; only the compiler
// must not move memory accesses across a fence.
void syncSynchronize() {
    __asm__ volatile("" ::: "memory");
}

namespace {

template <class T> bool compareExchange(volatile void* mem, void* expected, T desired) {
    auto* m = static_cast<volatile T*>(mem);
    auto* e = static_cast<T*>(expected);
    RuntimeLock lock;
    const T now = *m;
    if (now == *e) {
        *m = desired;
        return true;
    }
    *e = now;
    return false;
}

template <class T> T exchange(volatile void* mem, T value) {
    auto* m = static_cast<volatile T*>(mem);
    RuntimeLock lock;
    const T old = *m;
    *m = value;
    return old;
}

template <class T, class Op> T fetchOp(volatile void* mem, T value, Op op) {
    auto* m = static_cast<volatile T*>(mem);
    RuntimeLock lock;
    const T old = *m;
    *m = op(old, value);
    return old;
}

} // namespace

bool atomicCas1(volatile void* mem, void* expected, uint8_t desired, int, int) {
    return compareExchange<uint8_t>(mem, expected, desired);
}
bool atomicCas2(volatile void* mem, void* expected, uint16_t desired, int, int) {
    return compareExchange<uint16_t>(mem, expected, desired);
}
bool atomicCas4(volatile void* mem, void* expected, uint32_t desired, int, int) {
    return compareExchange<uint32_t>(mem, expected, desired);
}
bool atomicCas8(volatile void* mem, void* expected, uint64_t desired, int, int) {
    return compareExchange<uint64_t>(mem, expected, desired);
}
uint8_t atomicExchange1(volatile void* mem, uint8_t value, int) {
    return exchange<uint8_t>(mem, value);
}
uint16_t atomicExchange2(volatile void* mem, uint16_t value, int) {
    return exchange<uint16_t>(mem, value);
}
uint32_t atomicExchange4(volatile void* mem, uint32_t value, int) {
    return exchange<uint32_t>(mem, value);
}
uint64_t atomicExchange8(volatile void* mem, uint64_t value, int) {
    return exchange<uint64_t>(mem, value);
}
uint64_t atomicLoad8(const volatile void* mem, int) {
    RuntimeLock lock;
    return *static_cast<const volatile uint64_t*>(mem);
}
void atomicStore8(volatile void* mem, uint64_t value, int) {
    RuntimeLock lock;
    *static_cast<volatile uint64_t*>(mem) = value;
}

// fetch_add, fetch_sub, fetch_and, fetch_or, fetch_xor for 1, 2, 4 and 8
// bytes, as the compiler names them.
#define BRELK_FETCH(name, bits, op)                                                                \
    extern "C" uint##bits##_t name##bits(volatile void* mem, uint##bits##_t value,                 \
                                         int) __asm__("__atomic_" #name "_" BRELK_BYTES_##bits);   \
    uint##bits##_t name##bits(volatile void* mem, uint##bits##_t value, int) {                     \
        return fetchOp<uint##bits##_t>(mem, value, [](uint##bits##_t a, uint##bits##_t b) {        \
            return uint##bits##_t(a op b);                                                         \
        });                                                                                        \
    }
#define BRELK_BYTES_8 "1"
#define BRELK_BYTES_16 "2"
#define BRELK_BYTES_32 "4"
#define BRELK_BYTES_64 "8"
#define BRELK_FETCH_ALL(bits)                                                                      \
    BRELK_FETCH(fetch_add, bits, +)                                                                \
    BRELK_FETCH(fetch_sub, bits, -)                                                                \
    BRELK_FETCH(fetch_and, bits, &)                                                                \
    BRELK_FETCH(fetch_or, bits, |)                                                                 \
    BRELK_FETCH(fetch_xor, bits, ^)

BRELK_FETCH_ALL(8)
BRELK_FETCH_ALL(16)
BRELK_FETCH_ALL(32)
BRELK_FETCH_ALL(64)

// --- Start-up -------------------------------------------------------------------------------

namespace device {

bool startRuntime() {
    InitializeCriticalSection(&theRuntimeLock);
    InitializeCriticalSection(&__lock___libc_recursive_mutex.section);
    tlsSlot = TlsAlloc();
    return tlsSlot != TLS_OUT_OF_INDEXES;
}

} // namespace device
