/*
 * Turns the bytes of an ARM PE32 file into an ExeImage, or throws ExeError at the first fault. The
 * headers are read at file offsets and checked, then headers and sections are copied into a zeroed
 * buffer of the image's size. From there on, addresses are offsets into that buffer (RVAs), so
 * imports, relocations and resources can be read only after the sections are in place. The
 * resource tree is walked anew on each request, and once during parsing for its checks.
 */
#include "sim/os/exe_image.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace sim {

namespace {

constexpr uint32_t kPeSignature = 0x00004550; // "PE\0\0"
constexpr uint16_t kPe32Magic = 0x10B;
constexpr uint32_t kSectionAlignment = 0x1000;
constexpr unsigned kImportDirectory = 1, kResourceDirectory = 2, kExceptionDirectory = 3,
                   kRelocationDirectory = 5;
constexpr uint16_t kRelocAbsolute = 0, kRelocHighLow = 3;

std::string hex(uint32_t v) {
    char s[16];
    std::snprintf(s, sizeof s, "%#x", v);
    return s;
}

// Little-endian reads within a byte range; a read past its end is a fault
// of the image named by what.
struct Bytes {
    // Held by reference, so the vector must outlive the reader.
    const std::vector<uint8_t>& b;
    uint32_t u16(uint64_t at, const char* what) const {
        need(at, 2, what);
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
    }
    uint32_t u32(uint64_t at, const char* what) const {
        need(at, 4, what);
        return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
               uint32_t(b[at + 3]) << 24;
    }
    // Position and size are 64 bits wide, so adding two 32-bit values from the file cannot wrap
    // around in this test.
    void need(uint64_t at, uint64_t size, const char* what) const {
        if (at + size > b.size()) throw ExeError(std::string(what) + " lies outside the image");
    }
};

// Reads a zero-terminated string of at most 255 characters; a longer one is taken as unterminated,
// which bounds the work on bad data.
std::string cString(const std::vector<uint8_t>& m, uint32_t rva, const char* what) {
    std::string s;
    for (uint64_t i = rva;; i++) {
        if (i >= m.size()) throw ExeError(std::string(what) + " lies outside the image");
        if (m[i] == 0) return s;
        s += char(m[i]);
        if (s.size() > 255) throw ExeError(std::string(what) + " is not terminated");
    }
}

// Walks the 20-byte import descriptors up to one whose name and address table are both zero. The
// size only tells whether there is a directory; the end comes from that closing descriptor or from
// a read outside the image.
void readImports(ExeImage& image, uint32_t rva, uint32_t size) {
    if (rva == 0 || size == 0) return;
    const Bytes m{image.memory};
    for (uint32_t d = rva;; d += 20) {
        const uint32_t lookup = m.u32(d, "the import directory");
        const uint32_t nameRva = m.u32(d + 12, "the import directory");
        const uint32_t slots = m.u32(d + 16, "the import directory");
        if (nameRva == 0 && slots == 0) return;
        const std::string library = cString(image.memory, nameRva, "an imported library's name");
        // The names come from the lookup table where there is one, else from
        // the import address table before it is bound.
        const uint32_t names = lookup ? lookup : slots;
        // The name table and the address table run in parallel: entry i names the function whose
        // address belongs at slots + 4 * i. With slots at 0x3000, the third import gets slot
        // 0x3008.
        for (uint32_t i = 0;; i++) {
            const uint32_t entry = m.u32(names + 4 * i, "an import table");
            if (entry == 0) break;
            // The top bit marks an import by number, held in the low 16 bits: 0x80000010 is
            // reported as import 16.
            if (entry & 0x80000000u)
                throw ExeError("import " + std::to_string(entry & 0xFFFF) + " of " + library +
                               " is bound by ordinal; only names can be bound");
            // The entry points to a 16-bit hint, which is skipped, followed by the name.
            const std::string name =
                cString(image.memory, entry + 2, ("an import name of " + library).c_str());
            image.imports.push_back({library, name, slots + 4 * i});
        }
    }
}

// Collects the places that hold absolute addresses. Each block has an 8-byte header, with its page
// and its total size, followed by 16-bit entries: the type in the upper 4 bits, the offset in the
// page in the lower 12. In a block for page 0x2000, entry 0x3124 has type 3 and site 0x2124.
void readRelocations(ExeImage& image, uint32_t rva, uint32_t size) {
    if (rva == 0 || size == 0) return;
    const Bytes m{image.memory};
    m.need(rva, size, "the base relocations");
    for (uint32_t block = rva; block < rva + size;) {
        const uint32_t page = m.u32(block, "a relocation block");
        const uint32_t blockSize = m.u32(block + 4, "a relocation block");
        // The size counts the header too. A size of 0 would leave block where it is and the loop
        // would not end.
        if (blockSize < 8 || block + blockSize > rva + size)
            throw ExeError("a relocation block at " + hex(block) + " has a wrong size");
        for (uint32_t e = block + 8; e + 2 <= block + blockSize; e += 2) {
            const uint32_t entry = m.u16(e, "a relocation");
            const uint32_t type = entry >> 12;
            // Entries of this type are padding that fills a block up and relocate nothing.
            if (type == kRelocAbsolute) continue;
            if (type != kRelocHighLow)
                throw ExeError("relocation type " + std::to_string(type) + " at " +
                               hex(page + (entry & 0xFFF)) + " is not an ARM image's");
            const uint32_t site = page + (entry & 0xFFF);
            // The whole 32-bit word at the site must lie in the image, not just its first byte.
            if (uint64_t(site) + 4 > image.sizeOfImage)
                throw ExeError("a relocation at " + hex(site) + " lies outside the image");
            image.relocations.push_back(site);
        }
        block += blockSize;
    }
}

} // namespace

ExeImage parseExeImage(std::vector<uint8_t> file, const std::string& fileName) {
    ExeImage image;
    image.fileName = fileName;
    const Bytes f{file};
    // 0x40 bytes is the length of the DOS header, whose last word, at 0x3C, gives the offset of
    // the PE signature.
    if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z')
        throw ExeError("not a PE image (no MZ header)");
    const uint32_t pe = f.u32(0x3C, "the PE header");
    if (f.u32(pe, "the PE header") != kPeSignature)
        throw ExeError("not a PE image (no PE signature)");
    const uint32_t machine = f.u16(pe + 4, "the file header");
    if (machine != ExeImage::kMachineArm)
        throw ExeError("machine " + hex(machine) + " is not ARM (0x1c0)");
    const uint32_t sectionCount = f.u16(pe + 6, "the file header");
    const uint32_t optionalSize = f.u16(pe + 20, "the file header");
    // The signature takes 4 bytes and the file header 20, so the optional header starts 24 bytes
    // behind pe.
    const uint32_t opt = pe + 24;
    if (f.u16(opt, "the optional header") != kPe32Magic)
        throw ExeError("not a PE32 image (optional header magic)");
    image.entryRva = f.u32(opt + 16, "the optional header");
    image.imageBase = f.u32(opt + 28, "the optional header");
    const uint32_t sectionAlignment = f.u32(opt + 32, "the optional header");
    image.sizeOfImage = f.u32(opt + 56, "the optional header");
    const uint32_t sizeOfHeaders = f.u32(opt + 60, "the optional header");
    const uint32_t subsystem = f.u16(opt + 68, "the optional header");
    image.stackReserve = f.u32(opt + 72, "the optional header");
    const uint32_t directoryCount = f.u32(opt + 92, "the optional header");
    if (subsystem != ExeImage::kSubsystemWindowsCeGui)
        throw ExeError("subsystem " + std::to_string(subsystem) + " is not Windows CE GUI (9)");
    if (sectionAlignment != kSectionAlignment)
        throw ExeError("section alignment " + hex(sectionAlignment) + " is not 4 KB");
    if (image.imageBase % 0x10000 != 0)
        throw ExeError("image base " + hex(image.imageBase) + " is not a multiple of 64 KB");
    // At most 16 MB, ending at or below 32 MB. Base 0x10000 with size 0x20000 ends at 0x30000 and
    // fits; base 0x01F00000 with size 0x200000 would end at 0x02100000 and is refused.
    if (image.sizeOfImage == 0 || image.sizeOfImage > 0x01000000 ||
        uint64_t(image.imageBase) + image.sizeOfImage > 0x02000000)
        throw ExeError("image size " + hex(image.sizeOfImage) +
                       " does not fit in a process slot below 32 MB");
    // The headers are copied from the file into the image below, so they must fit in both.
    if (sizeOfHeaders > file.size() || sizeOfHeaders > image.sizeOfImage)
        throw ExeError("the headers (" + hex(sizeOfHeaders) + " bytes) lie outside the file");
    // Looks up a data directory by index. One that the header does not count, or that its declared
    // size does not reach, comes back as zero and zero, which the readers take as absent.
    auto directory = [&](unsigned index, uint32_t& rva, uint32_t& size) {
        rva = size = 0;
        if (index >= directoryCount || 96 + 8 * (index + 1) > optionalSize) return;
        rva = f.u32(opt + 96 + 8 * index, "the data directories");
        size = f.u32(opt + 100 + 8 * index, "the data directories");
        if (rva != 0 && uint64_t(rva) + size > image.sizeOfImage)
            throw ExeError("data directory " + std::to_string(index) + " lies outside the image");
    };

    // Zero-filled first, so the part of a section beyond its raw data reads as zeros.
    image.memory.assign(image.sizeOfImage, 0);
    std::memcpy(image.memory.data(), file.data(), sizeOfHeaders);
    // The section table follows the optional header at its declared size, not at a fixed offset.
    const uint32_t table = opt + optionalSize;
    f.need(table, uint64_t(sectionCount) * 40, "the section table");
    for (uint32_t i = 0; i < sectionCount; i++) {
        const uint32_t h = table + 40 * i;
        ExeSection s;
        // The name field has 8 bytes and no terminator when all are used, hence the bounded
        // length.
        s.name.assign(reinterpret_cast<const char*>(&file[h]),
                      strnlen(reinterpret_cast<const char*>(&file[h]), 8));
        s.virtualSize = f.u32(h + 8, "the section table");
        s.rva = f.u32(h + 12, "the section table");
        s.rawSize = f.u32(h + 16, "the section table");
        s.rawOffset = f.u32(h + 20, "the section table");
        s.characteristics = f.u32(h + 36, "the section table");
        const std::string which = "section " + s.name;
        if (s.rva % kSectionAlignment != 0 || s.rva < sizeOfHeaders)
            throw ExeError(which + " at " + hex(s.rva) + " is not page aligned after the headers");
        // The larger size counts because all raw bytes are copied, and raw data may be longer than
        // the virtual size.
        if (uint64_t(s.rva) + std::max(s.virtualSize, s.rawSize) > image.sizeOfImage)
            throw ExeError(which + " (" + hex(s.rva) + ", " + hex(s.virtualSize) +
                           " bytes) lies outside the image");
        if (s.rawSize && uint64_t(s.rawOffset) + s.rawSize > file.size())
            throw ExeError(which + " is truncated: " + hex(s.rawSize) + " bytes at " +
                           hex(s.rawOffset) + " but the file has " + hex(uint32_t(file.size())));
        // Two ranges overlap when each starts before the other ends. A section at 0x1000 of 0x1000
        // bytes and one at 0x2000 only touch and pass. An empty section counts as one byte, so two
        // at the same address are still found.
        for (const ExeSection& o : image.sections)
            if (s.rva < o.rva + std::max(o.virtualSize, 1u) &&
                o.rva < s.rva + std::max(s.virtualSize, 1u))
                throw ExeError(which + " overlaps section " + o.name);
        if (s.rawSize) std::memcpy(&image.memory[s.rva], &file[s.rawOffset], s.rawSize);
        image.sections.push_back(s);
    }
    // The entry point must lie within the virtual size of a section marked executable; a match in
    // a data section does not count.
    bool entryInCode = false;
    for (const ExeSection& s : image.sections)
        if (image.entryRva >= s.rva && image.entryRva < s.rva + s.virtualSize &&
            (s.characteristics & 0x20000000u)) // executable
            entryInCode = true;
    if (!entryInCode)
        throw ExeError("the entry point " + hex(image.entryRva) + " is not in a code section");

    // The directories give RVAs, so they are read from the laid-out memory now that the sections
    // are copied.
    uint32_t rva = 0, size = 0;
    directory(kImportDirectory, rva, size);
    readImports(image, rva, size);
    directory(kRelocationDirectory, rva, size);
    readRelocations(image, rva, size);
    directory(kResourceDirectory, image.resourceRva, image.resourceSize);
    directory(kExceptionDirectory, image.exceptionRva, image.exceptionSize);
    image.resources(); // checks the resource tree
    return image;
}

ExeImage readExeImage(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ExeError("cannot read " + path.string());
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // Reaching the end of the file is normal; only a read error sets the bad state.
    if (in.bad()) throw ExeError("cannot read " + path.string());
    return parseExeImage(std::move(file), path.string());
}

// The resource tree: type, name, language; each leaf a data entry with the
// RVA and size of the data.
std::vector<ResourceEntry> ExeImage::resources() const {
    // The entries returned point into memory, so they are valid only as long as that buffer is
    // neither freed nor reallocated.
    std::vector<ResourceEntry> out;
    if (resourceRva == 0 || resourceSize == 0) return out;
    const Bytes m{memory};
    const uint32_t base = resourceRva;
    // Reads a type or name field. With the top bit clear its low 16 bits are the number; otherwise
    // the rest is an offset from the resource base to a 16-bit length and that many UTF-16 units.
    // Field 0x80000120 means the string at base + 0x120.
    auto name = [&](uint32_t field, uint16_t& id, std::u16string& text) {
        if (!(field & 0x80000000u)) {
            id = uint16_t(field);
            return;
        }
        const uint32_t at = base + (field & 0x7FFFFFFF);
        const uint32_t length = m.u16(at, "a resource name");
        m.need(at + 2, uint64_t(length) * 2, "a resource name");
        for (uint32_t i = 0; i < length; i++)
            text += char16_t(m.u16(at + 2 + 2 * i, "a resource name"));
    };
    // Visits the entries of one directory: a 16-byte header ending in two counts, of named and of
    // numbered entries, then 8 bytes for each entry. Both kinds have the same layout, so the
    // counts are added.
    auto entries = [&](uint32_t dir, auto&& each) {
        const uint32_t count = m.u16(base + dir + 12, "a resource directory") +
                               m.u16(base + dir + 14, "a resource directory");
        for (uint32_t i = 0; i < count; i++) {
            const uint32_t e = base + dir + 16 + 8 * i;
            each(m.u32(e, "a resource entry"), m.u32(e + 4, "a resource entry"));
        }
    };
    // The top bit says that a target is another directory. The type and name levels must have it,
    // and the language level must not.
    auto subdirectory = [](uint32_t target) {
        if (!(target & 0x80000000u)) throw ExeError("the resource tree is not three levels deep");
        return target & 0x7FFFFFFF;
    };
    entries(0, [&](uint32_t typeField, uint32_t typeTarget) {
        entries(subdirectory(typeTarget), [&](uint32_t nameField, uint32_t nameTarget) {
            entries(subdirectory(nameTarget), [&](uint32_t languageField, uint32_t dataEntry) {
                if (dataEntry & 0x80000000u)
                    throw ExeError("the resource tree is deeper than three levels");
                ResourceEntry r;
                name(typeField, r.typeId, r.typeName);
                name(nameField, r.nameId, r.name);
                r.language = uint16_t(languageField);
                // The offset of the data entry counts from the resource base, but the data address
                // stored in it is an RVA of the whole image, so base is not added to dataRva.
                const uint32_t dataRva = m.u32(base + dataEntry, "a resource data entry");
                r.size = m.u32(base + dataEntry + 4, "a resource data entry");
                m.need(dataRva, r.size, "a resource's data");
                r.data = memory.data() + dataRva;
                out.push_back(std::move(r));
            });
        });
    });
    return out;
}

} // namespace sim
