/*
 * Reads the list of memory captures from a profile or an ADDRESS=FILE argument and copies the
 * files into the simulated machine. profileSnapshots() and parseSnapshot() only produce address
 * and path pairs; loadSnapshots() opens the files and writes them through the bus regions. It
 * works in list order, so where two captures overlap the later one wins.
 */
#include "sim/harness/snapshot.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "sim/hw/bus.h"
#include "sim/profile.h"

namespace sim {

namespace {

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

std::string describe(const Snapshot& s) {
    return "snapshot '" + s.file.string() + "' at " + hex(s.address);
}

} // namespace

std::vector<Snapshot> profileSnapshots(const nlohmann::json& profile,
                                       const std::filesystem::path& folder) {
    std::vector<Snapshot> out;
    auto it = profile.find("snapshots");
    // A profile without the key is valid and gives an empty list.
    if (it == profile.end()) return out;
    if (!it->is_array()) throw std::runtime_error("profile: snapshots: expected a list");
    for (size_t i = 0; i < it->size(); i++) {
        const nlohmann::json& e = (*it)[i];
        const std::string where = "profile: snapshots[" + std::to_string(i) + "]";
        if (!e.is_object() || !e.contains("address") || !e.contains("file") ||
            !e["file"].is_string())
            throw std::runtime_error(where + ": expected {\"address\": ..., \"file\": \"...\"}");
        Snapshot s;
        try {
            s.address = u32(e["address"]);
        } catch (const std::exception& x) {
            throw std::runtime_error(where + ".address: " + x.what());
        }
        s.file = e["file"].get<std::string>();
        // Relative paths are taken from the given folder, whereas parseSnapshot() leaves its path
        // as typed.
        if (s.file.is_relative()) s.file = folder / s.file;
        out.push_back(s);
    }
    return out;
}

Snapshot parseSnapshot(const std::string& text) {
    // The first '=' separates the parts, so the file name may contain more of them. In
    // "0xA0000000=ram=1.bin" the file is "ram=1.bin".
    const size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == text.size())
        throw std::runtime_error("snapshot '" + text + "': expected ADDRESS=FILE");
    Snapshot s;
    try {
        // Wrapped as a JSON string so that u32() reads it by the same rules as an address in a
        // profile.
        s.address = u32(nlohmann::json(text.substr(0, eq)));
    } catch (const std::exception&) {
        throw std::runtime_error("snapshot '" + text + "': the address is no 32-bit number");
    }
    s.file = text.substr(eq + 1);
    return s;
}

// The size, range and read checks for a file come before its first byte is written. Files earlier
// in the list stay loaded when a later one fails.
void loadSnapshots(Bus& bus, const std::vector<Snapshot>& snapshots) {
    for (const Snapshot& s : snapshots) {
        // A FIFO would hold the start until something writes into it; a
        // folder or a device is no capture either.
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(s.file, ec);
        if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
            throw std::runtime_error(describe(s) + ": not a regular file");
        std::ifstream in(s.file, std::ios::binary);
        if (!in) throw std::runtime_error(describe(s) + ": cannot open the file");
        const uintmax_t size = std::filesystem::file_size(s.file, ec);
        if (ec) throw std::runtime_error(describe(s) + ": cannot read the file");
        // An empty file loads nothing and is no error, and its address is not checked.
        if (size == 0) continue;
        // At 0xFFFFF000 just 0x1000 bytes remain. The first test matters for address 0, where a
        // file of exactly 4 GiB would pass the second and then become 0 in the cast to 32 bits.
        if (size > 0xFFFFFFFFull || size > 0x100000000ull - s.address)
            throw std::runtime_error(describe(s) + ": runs past the end of the address space");
        if (!bus.backed(s.address, uint32_t(size)))
            throw std::runtime_error(describe(s) + ": " + std::to_string(size) +
                                     " bytes do not all lie on this handheld's RAM, flash or "
                                     "register blocks");
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // Catches a read that broke off, or a file whose length changed since it was measured; the
        // copy below relies on size bytes being there.
        if (bytes.size() != size) throw std::runtime_error(describe(s) + ": cannot read the file");
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        // Region by region: memory takes the bytes, a block its state.
        for (uint32_t done = 0; done < size;) {
            const uint32_t pa = s.address + done;
            // Used without a null test because backed() has already accepted the whole range.
            const Bus::Region* r = bus.find(pa);
            // Computed in 64 bits, since a region may end exactly at the top of the address space.
            // With 0x10 bytes left in the region and 0x30 still to load, n is 0x10 and the next
            // round continues in the following region.
            const uint64_t left = uint64_t(r->base) + r->size - pa;
            const uint32_t n = uint32_t(left < size - done ? left : size - done);
            if (r->host)
                std::memcpy(r->host + (pa - r->base), data + done, n);
            else
                r->device->restore(pa - r->base, data + done, n);
            done += n;
        }
    }
}

} // namespace sim
