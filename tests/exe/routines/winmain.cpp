// A program that runs the handheld's block routines and unsigned division
// (device/routines.S, linked in as the program links it) on the handheld and
// checks each result: copies, moves and fills byte by byte against a pattern
// the check knows, bytes just outside each block included; lengths against
// the place of the terminator; divisions against quotients and remainders
// worked out on the build machine (division_cases.py). Every routine is
// called through checkedCall (checked_call.S), which also sees that it kept
// r4-r11 and sp. Each failed case is one line; then one line for each group
// of cases and one for all of them, in one message box.
//
// The checks fill and compare with plain loops (built without turning them
// into calls of the routines) and divide nowhere; only the report's text is
// made with the library, which itself copies, measures and divides with the
// routines.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/wince.h"
#include "tests/exe/routines/division_cases.h"

extern "C" {
uint64_t checkedCall(const void* routine, unsigned a, unsigned b, unsigned c);
extern volatile unsigned checkedCallKept;
unsigned __aeabi_uidiv(unsigned n, unsigned d);
unsigned __udivsi3(unsigned n, unsigned d);
uint64_t __aeabi_uidivmod(unsigned n, unsigned d);
int __aeabi_idiv0(int value);
}

namespace {

volatile unsigned divideByZeroCalls = 0;

} // namespace

// What a division by zero calls, with the quotient it returns. This one
// counts the calls.
int __aeabi_idiv0(int value) {
    divideByZeroCalls = divideByZeroCalls + 1;
    return value;
}

namespace {

unsigned address(const void* p) {
    return unsigned(reinterpret_cast<uintptr_t>(p));
}

const void* routine(void* (*function)(void*, const void*, size_t)) {
    return reinterpret_cast<const void*>(function);
}

// --- Report ------------------------------------------------------------------

std::string text;
unsigned failures = 0;
// Lines of failed cases shown; the count covers all of them.
constexpr unsigned kShownFailures = 60;

void line(const char* format, ...) __attribute__((format(printf, 1, 2)));
void line(const char* format, ...) {
    char buffer[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    text += buffer;
    text += '\n';
}

struct Group {
    const char* name;
    unsigned cases = 0;
    unsigned failed = 0;
};

// One case of a group; the first thing found wrong is its line.
class Case {
  public:
    explicit Case(Group& group) : group_(group) { group_.cases++; }
    bool ok() const { return ok_; }
    void fail(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        if (!ok_) return;
        ok_ = false;
        group_.failed++;
        if (++failures > kShownFailures) return;
        char buffer[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        line("%s: %s", group_.name, buffer);
    }
    // The routine's own r4-r11 and sp as they were.
    void kept(const char* what) {
        if (checkedCallKept != 0)
            fail("%s: did not keep registers (mask 0x%03x)", what, checkedCallKept);
    }

  private:
    Group& group_;
    bool ok_ = true;
};

// --- Patterns ----------------------------------------------------------------

constexpr uint8_t kGuard = 0xEE; // around a copy's destination; no pattern byte

// A byte of a block's contents: no two blocks of one case alike, nor a block
// like itself moved a little.
uint8_t patternByte(unsigned i, unsigned seed) {
    unsigned x = (i + 1) * 0x9E3779B1u ^ seed;
    x ^= x >> 15;
    x *= 0x85EBCA6Bu;
    x ^= x >> 13;
    const uint8_t b = uint8_t(x >> 24);
    return b == kGuard ? 0x5A : b;
}

// A byte of a text: never zero; with tricky set, only bytes that a search
// for a zero byte a word at a time could take for one (0x01, 0x80, 0x81,
// 0xFF, 0x7F, 0xFE).
uint8_t textByte(unsigned i, unsigned seed, bool tricky) {
    static const uint8_t kTricky[8] = {0x01, 0x80, 0x81, 0xFF, 0x7F, 0xFE, 0x01, 0x80};
    const uint8_t b = patternByte(i, seed);
    if (tricky) return kTricky[b & 7];
    return b == 0 ? 0x80 : b;
}

// Marsaglia's xorshift32: the sweep is the same on every run.
struct Random {
    unsigned state;
    unsigned next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 .. bound - 1, by multiplication.
    unsigned below(unsigned bound) { return unsigned((uint64_t(next()) * bound) >> 32); }
};

// --- Memory --------------------------------------------------------------------

constexpr unsigned kSpan = 2048 + 256;
alignas(8) uint8_t sourceArea[kSpan];
alignas(8) uint8_t targetArea[kSpan];

// A routine copies count bytes from src + from to dst + to (blocks apart);
// every byte from dst - before to dst + to + count + after is checked, and
// the source.
void copyCase(Group& group, const char* name, const void* copy, uint8_t* src, uint8_t* dst,
              unsigned from, unsigned to, unsigned count, unsigned before, unsigned after,
              unsigned seed) {
    Case c(group);
    for (unsigned i = 0; i < from + count; i++)
        src[i] = patternByte(i, seed);
    uint8_t* low = dst - before;
    const unsigned window = before + to + count + after;
    for (unsigned i = 0; i < window; i++)
        low[i] = kGuard;
    const unsigned result =
        unsigned(checkedCall(copy, address(dst + to), address(src + from), count));
    c.kept(name);
    if (result != address(dst + to))
        c.fail("%s from +%u to +%u, %u bytes: returned 0x%08x, expected 0x%08x", name, from, to,
               count, result, address(dst + to));
    for (unsigned i = 0; i < window && c.ok(); i++) {
        const unsigned at = i - before; // offset from dst
        const bool inside = at >= to && at < to + count;
        const uint8_t expected = inside ? patternByte(at - to + from, seed) : kGuard;
        if (low[i] != expected)
            c.fail("%s from +%u to +%u, %u bytes: byte %d is 0x%02x, expected 0x%02x", name, from,
                   to, count, int(at - to), low[i], expected);
    }
    for (unsigned i = 0; i < from + count && c.ok(); i++)
        if (src[i] != patternByte(i, seed))
            c.fail("%s from +%u to +%u, %u bytes: source byte %d changed", name, from, to, count,
                   int(i - from));
}

// memmove within one block: count bytes from area + from to area + to;
// every byte of area from lowest - before to highest + count + after is
// checked (lowest, highest: the lower and the higher of from and to).
void moveCase(Group& group, uint8_t* area, unsigned from, unsigned to, unsigned count,
              unsigned before, unsigned after, unsigned seed) {
    Case c(group);
    const unsigned lo = (from < to ? from : to) - before;
    const unsigned hi = (from < to ? to : from) + count + after;
    for (unsigned i = lo; i < hi; i++)
        area[i] = patternByte(i, seed);
    const unsigned result =
        unsigned(checkedCall(routine(memmove), address(area + to), address(area + from), count));
    c.kept("memmove");
    if (result != address(area + to))
        c.fail("memmove from +%u to +%u, %u bytes: returned 0x%08x, expected 0x%08x", from, to,
               count, result, address(area + to));
    for (unsigned i = lo; i < hi && c.ok(); i++) {
        const bool inside = i >= to && i < to + count;
        const uint8_t expected = inside ? patternByte(i - to + from, seed) : patternByte(i, seed);
        if (area[i] != expected)
            c.fail("memmove from +%u to +%u, %u bytes: byte %d is 0x%02x, expected 0x%02x", from,
                   to, count, int(i - to), area[i], expected);
    }
}

// memset of count bytes at dst + to; every byte from dst - before to
// dst + to + count + after is checked.
void fillCase(Group& group, uint8_t* dst, unsigned to, unsigned count, int value, unsigned before,
              unsigned after) {
    Case c(group);
    const uint8_t fill = uint8_t(value);
    const uint8_t guard = uint8_t(fill ^ 0xC3);
    uint8_t* low = dst - before;
    const unsigned window = before + to + count + after;
    for (unsigned i = 0; i < window; i++)
        low[i] = guard;
    const unsigned result = unsigned(checkedCall(reinterpret_cast<const void*>(&memset),
                                                 address(dst + to), unsigned(value), count));
    c.kept("memset");
    if (result != address(dst + to))
        c.fail("memset at +%u, %u bytes of 0x%x: returned 0x%08x, expected 0x%08x", to, count,
               unsigned(value), result, address(dst + to));
    for (unsigned i = 0; i < window && c.ok(); i++) {
        const unsigned at = i - before;
        const uint8_t expected = at >= to && at < to + count ? fill : guard;
        if (low[i] != expected)
            c.fail("memset at +%u, %u bytes of 0x%x: byte %d is 0x%02x, expected 0x%02x", to, count,
                   unsigned(value), int(at - to), low[i], expected);
    }
}

// strlen of a text of length bytes at text, with before non-zero bytes
// ahead of it and after non-zero bytes behind its terminator.
void lengthCase(Group& group, uint8_t* text, unsigned length, unsigned before, unsigned after,
                unsigned seed, bool tricky) {
    Case c(group);
    for (unsigned i = 0; i < before + length + 1 + after; i++)
        text[int(i) - int(before)] = textByte(i, seed, tricky);
    text[length] = 0;
    const unsigned result =
        unsigned(checkedCall(reinterpret_cast<const void*>(&strlen), address(text), 0, 0));
    c.kept("strlen");
    if (result != length)
        c.fail("strlen at address 0x%08x (lane %u), %u bytes%s: %u", address(text),
               address(text) & 3, length, tricky ? " of 01 80 81 FF 7F FE" : "", result);
}

// --- Division --------------------------------------------------------------------

// The division's kept reciprocals (routines_exposed.S): 16 entries of the
// divisor, its multiplier, its shift and a word unused, the entry chosen by
// a hash of the divisor.
extern "C" volatile unsigned deviceReciprocals[16 * 4];

volatile unsigned* keptEntry(unsigned d) {
    return &deviceReciprocals[((d ^ d >> 2 ^ d >> 5) & 15) * 4];
}

// Division by a divisor that is no power of two, of a numerator as large:
// the kind that takes a kept reciprocal.
bool byReciprocal(const DivisionCase& d) {
    return d.d != 0 && (d.d & (d.d - 1)) != 0 && d.n >= d.d;
}

// With spoil, each division finds its divisor's entry holding a multiplier
// and a shift of spoil's choosing (as an entry written by a thread switched
// away half-way may hold): the quotient must be found all the same.
void divisionCase(Group& group, const DivisionCase& d, Random* spoil = nullptr) {
    Case c(group);
    struct Entry {
        const char* name;
        const void* code;
        bool remainder;
    };
    const Entry entries[] = {
        {"__aeabi_uidiv", reinterpret_cast<const void*>(&__aeabi_uidiv), false},
        {"__udivsi3", reinterpret_cast<const void*>(&__udivsi3), false},
        {"__aeabi_uidivmod", reinterpret_cast<const void*>(&__aeabi_uidivmod), true},
    };
    for (const Entry& e : entries) {
        if (spoil && d.d != 0) {
            volatile unsigned* entry = keptEntry(d.d);
            entry[0] = d.d;
            entry[1] = spoil->next();
            entry[2] = spoil->below(4) ? spoil->below(32) : spoil->next();
        }
        const unsigned calls = divideByZeroCalls;
        const uint64_t result = checkedCall(e.code, d.n, d.d, 0);
        c.kept(e.name);
        const unsigned q = unsigned(result), r = unsigned(result >> 32);
        if (q != d.quotient || (e.remainder && d.d != 0 && r != d.remainder)) {
            if (e.remainder)
                c.fail("%s(0x%08x, 0x%08x): 0x%08x remainder 0x%08x, expected 0x%08x remainder "
                       "0x%08x",
                       e.name, d.n, d.d, q, r, d.quotient, d.remainder);
            else
                c.fail("%s(0x%08x, 0x%08x): 0x%08x, expected 0x%08x", e.name, d.n, d.d, q,
                       d.quotient);
        }
        const unsigned expectedCalls = calls + (d.d == 0 ? 1 : 0);
        if (divideByZeroCalls != expectedCalls)
            c.fail("%s(0x%08x, 0x%08x): called __aeabi_idiv0 %u times", e.name, d.n, d.d,
                   divideByZeroCalls - calls);
        // The next division by the divisor finds its reciprocal kept.
        if (!spoil && byReciprocal(d) && keptEntry(d.d)[0] != d.d)
            c.fail("%s(0x%08x, 0x%08x): the reciprocal is not kept", e.name, d.n, d.d);
    }
}

// --- The cases ---------------------------------------------------------------------

// Lengths past the edge cases' 0..70.
const unsigned kLongLengths[] = {127, 128, 129, 255, 256, 1024, 1031, 2000};

struct Copier {
    const char* name;
    const void* code;
};

void copyEdges(Group& group, const Copier& copy) {
    unsigned seed = 1;
    auto one = [&](unsigned from, unsigned to, unsigned count) {
        copyCase(group, copy.name, copy.code, sourceArea + 8, targetArea + 8, from, to, count, 8,
                 16, seed++);
    };
    for (unsigned from = 0; from < 8; from++)
        for (unsigned to = 0; to < 8; to++) {
            for (unsigned count = 0; count <= 70; count++)
                one(from, to, count);
            for (unsigned count : kLongLengths)
                one(from, to, count);
        }
}

void copySweep(Group& group, const Copier& copy, Random& random) {
    for (int i = 0; i < 3000; i++) {
        const unsigned from = random.below(32), to = random.below(32);
        const unsigned count = random.below(4) ? random.below(80) : random.below(2000);
        copyCase(group, copy.name, copy.code, sourceArea + 8, targetArea + 8, from, to, count, 8,
                 16, random.next());
    }
}

// Within one block: every alignment of the source, distances that keep and
// change the alignment in both directions, and those at which the blocks
// just overlap or just do not.
void moveEdges(Group& group) {
    uint8_t* area = targetArea;
    unsigned seed = 7;
    for (unsigned from = 0; from < 8; from++)
        for (unsigned count = 0; count <= 70; count++) {
            const int distances[] = {-int(count) - 1, -int(count), -int(count) + 1,
                                     int(count) - 1,  int(count),  int(count) + 1};
            for (int distance = -12; distance <= 12; distance++)
                moveCase(group, area, 96 + from, unsigned(96 + int(from) + distance), count, 8, 16,
                         seed++);
            for (int distance : distances)
                moveCase(group, area, 96 + from, unsigned(96 + int(from) + distance), count, 8, 16,
                         seed++);
        }
    for (unsigned from = 0; from < 8; from++)
        for (unsigned count : kLongLengths)
            for (int distance : {-9, -4, -1, 1, 3, 4, 8, 100})
                moveCase(group, area, 8 + 110 + from, unsigned(8 + 110 + int(from) + distance),
                         count, 8, 16, seed++);
}

void moveSweep(Group& group, Random& random) {
    for (int i = 0; i < 3000; i++) {
        const unsigned count = random.below(4) ? random.below(80) : random.below(1800);
        // How far the blocks may lie apart, within the area.
        const unsigned room = kSpan - 32 - count;
        const unsigned reach = count + 40 < room ? count + 40 : room;
        const unsigned from = 8 + random.below(reach), to = 8 + random.below(reach);
        moveCase(group, targetArea, from, to, count, 8, 16, random.next());
    }
}

void fillEdges(Group& group) {
    const int values[] = {0, 0xFF, 0x5A, 0x1A5, -1, -0x80};
    for (unsigned to = 0; to < 8; to++)
        for (int value : values) {
            for (unsigned count = 0; count <= 70; count++)
                fillCase(group, targetArea + 8, to, count, value, 8, 16);
            for (unsigned count : kLongLengths)
                fillCase(group, targetArea + 8, to, count, value, 8, 16);
        }
}

void fillSweep(Group& group, Random& random) {
    for (int i = 0; i < 3000; i++) {
        const unsigned to = random.below(32);
        const unsigned count = random.below(4) ? random.below(80) : random.below(2000);
        fillCase(group, targetArea + 8, to, count, int(random.next()), 8, 16);
    }
}

void lengthEdges(Group& group) {
    // Every address lane and alignment to eight for the start, the
    // terminator in every lane.
    unsigned seed = 3;
    for (bool tricky : {false, true})
        for (unsigned lane = 0; lane < 8; lane++) {
            for (unsigned length = 0; length <= 70; length++)
                lengthCase(group, targetArea + 16 + lane, length, 16, 16, seed++, tricky);
            for (unsigned length : kLongLengths)
                lengthCase(group, targetArea + 16 + lane, length, 16, 16, seed++, tricky);
        }
}

void lengthSweep(Group& group, Random& random) {
    for (int i = 0; i < 3000; i++) {
        const unsigned lane = random.below(16);
        const unsigned length = random.below(4) ? random.below(80) : random.below(2000);
        lengthCase(group, targetArea + 16 + lane, length, 16, 16, random.next(),
                   random.below(2) != 0);
    }
}

// Blocks that end at the last byte of committed memory, with nothing
// mapped behind them: a routine that reads or writes past a block's end
// faults. Texts that start on one page and end on the next.
void pageEdges(Group& group) {
    constexpr unsigned kPage = 4096;
    // Three pages reserved, the first two committed, for each of two blocks.
    const DWORD first = VirtualAlloc(0, 3 * kPage, MEM_RESERVE, PAGE_READWRITE);
    const DWORD second = VirtualAlloc(0, 3 * kPage, MEM_RESERVE, PAGE_READWRITE);
    if (!first || !second || !VirtualAlloc(first, 2 * kPage, MEM_COMMIT, PAGE_READWRITE) ||
        !VirtualAlloc(second, 2 * kPage, MEM_COMMIT, PAGE_READWRITE)) {
        Case(group).fail("no memory for the page edge cases");
        return;
    }
    uint8_t* sourceEnd = reinterpret_cast<uint8_t*>(uintptr_t(first)) + 2 * kPage;
    uint8_t* targetEnd = reinterpret_cast<uint8_t*>(uintptr_t(second)) + 2 * kPage;
    const Copier copiers[] = {{"memcpy", routine(memcpy)}, {"memmove", routine(memmove)}};
    unsigned seed = 11;
    for (unsigned count = 0; count <= 70; count++)
        for (unsigned offset = 0; offset < 8; offset++) {
            for (const Copier& copy : copiers) {
                // The source ends at the page's end.
                copyCase(group, copy.name, copy.code, sourceEnd - count - offset, targetArea + 8,
                         offset, offset, count, 8, 16, seed++);
                copyCase(group, copy.name, copy.code, sourceEnd - count - offset, targetArea + 8,
                         offset, (offset + 3) & 7, count, 8, 16, seed++);
                // The destination ends at the page's end.
                copyCase(group, copy.name, copy.code, sourceArea + 8, targetEnd - count - offset,
                         offset, offset, count, 8, 0, seed++);
                copyCase(group, copy.name, copy.code, sourceArea + 8,
                         targetEnd - count - ((offset + 5) & 7), offset, (offset + 5) & 7, count, 8,
                         0, seed++);
            }
            // Moves within a block that ends at the page's end, both ways.
            uint8_t* area = targetEnd - 256;
            for (int distance : {-5, -4, -1, 1, 4, 7}) {
                const unsigned high = 256 - count;
                const unsigned low = unsigned(int(high) - (distance < 0 ? -distance : distance));
                const unsigned from = distance < 0 ? high : low, to = distance < 0 ? low : high;
                moveCase(group, area, from - offset, to - offset, count, 8, offset, seed++);
            }
            fillCase(group, targetEnd - count - offset, offset, count, 0x3C, 8, 0);
        }
    // Texts whose terminator is the page's last byte, starting in every lane.
    for (unsigned length = 0; length <= 70; length++)
        for (bool tricky : {false, true})
            lengthCase(group, targetEnd - 1 - length, length, 16, 0, seed++, tricky);
    // Texts that start before the first page's end and end after it.
    uint8_t* boundary = targetEnd - kPage;
    for (unsigned start = 1; start <= 12; start++)
        for (unsigned length = start; length <= start + 12; length++)
            lengthCase(group, boundary - start, length, 16, 16, seed++, false);
    VirtualFree(first, 0, MEM_RELEASE);
    VirtualFree(second, 0, MEM_RELEASE);
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    const Copier memcpyCopier{"memcpy", routine(memcpy)};
    // memmove between blocks apart copies as memcpy does.
    const Copier memmoveCopier{"memmove", routine(memmove)};
    Group copyTable{"memcpy, edge cases"}, copyRandom{"memcpy, sweep"};
    Group apartTable{"memmove apart, edge cases"}, apartRandom{"memmove apart, sweep"};
    Group moveTable{"memmove overlapping, edge cases"}, moveRandom{"memmove overlapping, sweep"};
    Group fillTable{"memset, edge cases"}, fillRandom{"memset, sweep"};
    Group lengthTable{"strlen, edge cases"}, lengthRandom{"strlen, sweep"};
    Group pages{"page ends"};
    Group divisionEdges{"division, edge cases"}, divisionRandom{"division, sweep"};
    Group divisionSpoilt{"division, spoilt reciprocals"};
    const Group* const groups[] = {&copyTable,      &copyRandom,    &apartTable, &apartRandom,
                                   &moveTable,      &moveRandom,    &fillTable,  &fillRandom,
                                   &lengthTable,    &lengthRandom,  &pages,      &divisionEdges,
                                   &divisionRandom, &divisionSpoilt};

    Random random{0x2545F491u};
    copyEdges(copyTable, memcpyCopier);
    copySweep(copyRandom, memcpyCopier, random);
    copyEdges(apartTable, memmoveCopier);
    copySweep(apartRandom, memmoveCopier, random);
    moveEdges(moveTable);
    moveSweep(moveRandom, random);
    fillEdges(fillTable);
    fillSweep(fillRandom, random);
    lengthEdges(lengthTable);
    lengthSweep(lengthRandom, random);
    pageEdges(pages);
    for (unsigned i = 0; i < divisionTableCount; i++)
        divisionCase(divisionEdges, divisionTable[i]);
    for (unsigned i = 0; i < divisionSweepCount; i++)
        divisionCase(divisionRandom, divisionSweep[i]);
    Random spoil{0x1B873593u};
    for (unsigned i = 0; i < divisionTableCount; i++)
        divisionCase(divisionSpoilt, divisionTable[i], &spoil);
    for (unsigned i = 0; i < divisionSweepCount; i++)
        divisionCase(divisionSpoilt, divisionSweep[i], &spoil);

    if (failures > kShownFailures)
        line("(%u more failed cases not shown)", failures - kShownFailures);
    for (const Group* g : groups)
        line("%s: %u cases, %u failed", g->name, g->cases, g->failed);
    line("%u failed cases", failures);
    std::u16string shown(text.begin(), text.end());
    MessageBoxW(nullptr, shown.c_str(), u"Brelk routines", MB_OK);
    return failures == 0 ? 0 : 1;
}
