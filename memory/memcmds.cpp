// The memory commands and variables: dumps in hexadecimal and characters,
// fills with 8, 16 or 32-bit stores, raw memory images, and single accesses,
// each in a virtual and a physical form.
//
// Physical ranges are reached through physMap chunk by chunk (a window stays
// valid for 32 KB past the address it was mapped for, and up to the next
// 64 KB boundary). A range is checked before anything of it is touched: a
// virtual range the translation tables do not map raises an access fault,
// a physical range physMap cannot reach an alert; either stops the command
// with nothing written.
#include "memory/memcmds.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <string>

#include "memory/physmap.h"
#include "memory/translate.h"
#include "output/output.h"
#include "output/program.h"
#include "output/stop.h"
#include "platform/crt.h"
#include "platform/wince.h"
#include "script/tokenizer.h"

namespace {

constexpr uint64_t kAddressSpaceEnd = uint64_t(1) << 32;
constexpr uint32_t kDumpChunk = 0x10000; // dumps stop at a 64 KB pointer boundary
constexpr uint32_t kBlockChunk = 0x8000; // fills and file writes: 32 KB per mapping
constexpr uint32_t kWritePiece = 4096;   // fwrite piece
// The stream buffer of a memory image: the pieces are gathered into large
// writes, so that an image of megabytes is not thousands of small ones.
constexpr size_t kImageBuffer = 1 << 20;

// Bytes of [addr, addr + size) that lie inside the 32-bit address space.
uint64_t clampToEnd(uint32_t addr, uint64_t size) {
    return std::min<uint64_t>(size, kAddressSpaceEnd - addr);
}

// Raises the access fault that the command language reports when a virtual
// range is not mapped in full.
void requireMapped(uint32_t va, uint64_t size, bool write) {
    uint32_t unmapped = 0;
    if (!rangeMapped(va, size, &unmapped)) throw dev::AccessFault{unmapped, write};
}

void cannotMap(uint32_t phys) {
    lineAlert(u"Cannot map physical address %08x", phys);
}

// Whether physMap reaches every chunk of a physical range, chunked as the
// command will chunk it; alerts for the first chunk it does not reach.
bool physReachable(uint32_t phys, uint64_t size, bool dumpChunks) {
    while (size > 0) {
        uint32_t p = physMap(phys);
        if (p == 0) {
            cannotMap(phys);
            return false;
        }
        uint64_t n = dumpChunks ? kDumpChunk - (p & 0xFFFF) : kBlockChunk;
        n = std::min(n, size);
        size -= n;
        phys += uint32_t(n);
    }
    return true;
}

const dumpPrinter filePrinter{fileFprintf};

char dumpChar(uint8_t b) {
    return b >= 0x20 && b <= 0x7E ? char(b) : '.';
}

// Row texts of the two forms. A console text that ends in a tab continues
// the line.
void openRow(FILE* f, uint32_t address) {
    if (f)
        filePrinter(f, "%08x |", address);
    else
        conPrintf(u"%08x |\t", address);
}
void printWord(FILE* f, uint32_t word) {
    if (f)
        filePrinter(f, " %08x", word);
    else
        conPrintf(u" %08x\t", word);
}
void printFiller(FILE* f) {
    if (f)
        filePrinter(f, "         ");
    else
        conPrintf(u"         \t");
}
void closeRow(FILE* f, const char* column) {
    if (f)
        filePrinter(f, " | %s\n", column);
    else
        conPrintf(u" | %hs", column);
}

// The dump itself, row by row: a row's words are read before any of it is
// printed, so an access fault leaves only whole rows behind.
void dumpRows(FILE* f, uint32_t data, uint64_t size, uint32_t display) {
    size = clampToEnd(data, size);
    if (size == 0) {
        closeRow(f, "");
        return;
    }
    for (uint64_t row = 0; row < size; row += 16) {
        stopIfRequested();
        uint32_t words[4];
        unsigned n = 0;
        for (; n < 4 && row + 4 * n < size; n++)
            words[n] = dev::read32(data + uint32_t(row + 4 * n));
        char column[17] = {};
        openRow(f, display == kShowDataAddress ? data + uint32_t(row) : display + uint32_t(row));
        for (unsigned i = 0; i < n; i++) {
            printWord(f, words[i]);
            for (unsigned b = 0; b < 4; b++)
                column[4 * i + b] = dumpChar(uint8_t(words[i] >> (8 * b)));
        }
        for (unsigned i = n; i < 4; i++)
            printFiller(f);
        column[4 * n] = 0;
        closeRow(f, column);
    }
}

// Closes a file that has been written; a write or the close that failed
// (a full disk) is reported with the file's name. False then.
bool closeWritten(FILE* f, const char* name) {
    const bool failed = std::ferror(f) != 0;
    if (crt::fclose(f) == 0 && !failed) return true;
    conAlert(u"<0>Write to file failed\n%hs", name);
    return false;
}

// One dump call: the file (if any) is opened in append mode for this call
// only. False when the file cannot be opened or written.
bool dumpOnce(const char* file, uint32_t data, uint64_t size, uint32_t display) {
    crt::FileCloser out;
    char path[200] = {};
    if (file) {
        makeProgramPath(file, path, sizeof path);
        out.f = crt::fopen(path, "a+");
        if (!out.f) {
            conAlert(u"<0>Cannot open output file\n%hs", path);
            return false;
        }
    }
    dumpRows(out.f, data, size, display);
    if (!out.f) return true;
    FILE* const written = out.f;
    out.f = nullptr;
    return closeWritten(written, path);
}

void fillUnits(uint32_t addr, uint64_t count, uint32_t value, uint32_t unit) {
    for (uint64_t i = 0; i < count; i++) {
        switch (unit) {
        case 1: dev::write8(addr + uint32_t(i), uint8_t(value)); break;
        case 2: dev::write16(addr + uint32_t(2 * i), uint16_t(value)); break;
        default: dev::write32(addr + uint32_t(4 * i), value); break;
        }
    }
}

uint32_t unitBytes(uint32_t unit) {
    return unit == 1 || unit == 2 ? unit : 4;
}

// fwrite in pieces; alerts on a short write (the file stays open). The
// memory is read a block at a time, so that a large range is copied out in a
// few large reads rather than one per piece.
bool writePieces(FILE* f, uint32_t addr, uint64_t size) {
    const std::unique_ptr<unsigned char[]> block(new unsigned char[kBlockChunk]);
    while (size > 0) {
        stopIfRequested();
        const size_t got = size_t(std::min<uint64_t>(size, kBlockChunk));
        dev::copyFromDevice(block.get(), addr, got);
        for (size_t at = 0; at < got; at += kWritePiece) {
            const size_t n = std::min<size_t>(got - at, kWritePiece);
            if (std::fwrite(block.get() + at, 1, n, f) != n) {
                conAlert(u"<0>Short write detected while writing to file");
                return false;
            }
        }
        addr += uint32_t(got);
        size -= got;
    }
    return true;
}

// An image file being written, with its stream buffer (released after the
// stream is closed).
struct ImageFile {
    std::unique_ptr<char[]> buffer;
    crt::FileCloser out;
    const char* name;

    explicit ImageFile(const char* fileName) : name(fileName) {
        out.f = crt::fopen(name, "wb");
        if (!out.f) {
            conAlert(u"<0>Cannot write file %hs", name);
            return;
        }
        buffer.reset(new (std::nothrow) char[kImageBuffer]);
        if (buffer) std::setvbuf(out.f, buffer.get(), _IOFBF, kImageBuffer);
    }

    // What is still buffered reaches the file, a failure there being a short
    // write like any other; then the file is closed, and a close that fails
    // is reported too.
    bool finish() {
        if (std::fflush(out.f) != 0) {
            conAlert(u"<0>Short write detected while writing to file");
            return false;
        }
        FILE* const written = out.f;
        out.f = nullptr;
        return closeWritten(written, name);
    }
};

} // namespace

void memDump(const char* file, uint32_t data, uint32_t size, uint32_t display) {
    const uint64_t n = clampToEnd(data, size);
    // Whole words are read: the last one may reach past the size.
    requireMapped(data, std::min<uint64_t>((n + 3) & ~uint64_t(3), kAddressSpaceEnd - data), false);
    dumpOnce(file, data, n, display);
}

void physDump(const char* file, uint32_t phys, uint32_t size) {
    uint64_t left = clampToEnd(phys, size);
    if (!physReachable(phys, left, true)) return;
    // Every chunk is a dump of its own; a size of 0 has no chunk, so nothing
    // is printed and no file is opened.
    while (left > 0) {
        const uint32_t p = physMap(phys);
        if (p == 0) return cannotMap(phys);
        const uint64_t chunk = std::min<uint64_t>(kDumpChunk - (p & 0xFFFF), left);
        if (!dumpOnce(file, p, chunk, phys)) return;
        left -= chunk;
        phys += uint32_t(chunk);
    }
}

void memFill(uint32_t addr, uint32_t count, uint32_t value, uint32_t unit) {
    const uint32_t bytes = unitBytes(unit);
    const uint64_t units = std::min<uint64_t>(count, (kAddressSpaceEnd - addr) / bytes);
    requireMapped(addr, units * bytes, true);
    fillUnits(addr, units, value, bytes);
}

void physFill(uint32_t phys, uint32_t count, uint32_t value, uint32_t unit) {
    const uint32_t bytes = unitBytes(unit);
    uint64_t left = std::min<uint64_t>(count, (kAddressSpaceEnd - phys) / bytes);
    if (!physReachable(phys, left * bytes, false)) return;
    while (left > 0) {
        const uint32_t p = physMap(phys);
        if (p == 0) return cannotMap(phys);
        const uint64_t n = std::min<uint64_t>(kBlockChunk / bytes, left);
        fillUnits(p, n, value, bytes);
        left -= n;
        phys += uint32_t(n * bytes);
    }
}

bool fileWriteChunks(FILE* f, uint32_t addr, uint32_t size) {
    if (!writePieces(f, addr, clampToEnd(addr, size))) {
        crt::fclose(f);
        return false;
    }
    return true;
}

bool memWriteFile(const char* name, uint32_t addr, uint32_t size) {
    const uint64_t n = clampToEnd(addr, size);
    requireMapped(addr, n, false);
    ImageFile image(name);
    if (!image.out.f) return false;
    return writePieces(image.out.f, addr, n) && image.finish();
}

bool physWriteFile(const char* name, uint32_t phys, uint32_t size) {
    uint64_t left = clampToEnd(phys, size);
    if (!physReachable(phys, left, false)) return false;
    ImageFile image(name);
    if (!image.out.f) return false;
    while (left > 0) {
        const uint32_t p = physMap(phys);
        if (p == 0) {
            cannotMap(phys);
            return false;
        }
        const uint64_t n = std::min<uint64_t>(left, kBlockChunk);
        if (!writePieces(image.out.f, p, n)) return false;
        left -= n;
        phys += uint32_t(n);
    }
    return image.finish();
}

// --- Memory variables ---------------------------------------------------------------

uint32_t varVmb(bool write, const uint32_t* args, uint32_t value) {
    if (write) return dev::write8(args[0], uint8_t(value)), 0;
    return dev::read8(args[0]);
}

uint32_t varVmh(bool write, const uint32_t* args, uint32_t value) {
    if (write) return dev::write16(args[0], uint16_t(value)), 0;
    return dev::read16(args[0]);
}

uint32_t varVmw(bool write, const uint32_t* args, uint32_t value) {
    if (write) return dev::write32(args[0], value), 0;
    return dev::read32(args[0]);
}

namespace {

// The device address of a physical address for one access; 0 (after the
// alert) when physMap cannot reach it.
uint32_t mapForAccess(uint32_t phys) {
    const uint32_t p = physMap(phys);
    if (p == 0) cannotMap(phys);
    return p;
}

} // namespace

uint32_t varPmb(bool write, const uint32_t* args, uint32_t value) {
    const uint32_t p = mapForAccess(args[0]);
    if (p == 0) return 0xFFFFFFFF;
    if (write) return dev::write8(p, uint8_t(value)), 0;
    return dev::read8(p);
}

uint32_t varPmh(bool write, const uint32_t* args, uint32_t value) {
    const uint32_t p = mapForAccess(args[0]);
    if (p == 0) return 0xFFFFFFFF;
    if (write) return dev::write16(p, uint16_t(value)), 0;
    return dev::read16(p);
}

uint32_t varPmw(bool write, const uint32_t* args, uint32_t value) {
    const uint32_t p = mapForAccess(args[0]);
    if (p == 0) return 0xFFFFFFFF;
    if (write) return dev::write32(p, value), 0;
    return dev::read32(p);
}
