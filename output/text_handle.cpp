// Text handles: the table of the texts that 32-bit values stand for.
//
// A handle stands for a text the way a device address would: the handle is
// where the text "begins", and every value up to its terminator reaches the
// rest of it (handle + 2 is the text from its third character on; for wide
// texts the steps are two bytes). Handles are handed out upwards from
// handleBase and not reused while room remains above, so a stale value is
// unlikely to meet a newer text.

#include "output/text_handle.h"

#include <algorithm>
#include <map>
#include <string>

#include "platform/thread.h"

namespace text {
namespace {

constexpr uint32_t handleBase = 0x00100000;
constexpr uint32_t handleLimit = 0xFFF00000;
constexpr uint32_t handleGap = 16; // free bytes between two texts

struct Entry {
    bool wide = false;
    bool isStatic = false;
    std::string narrowCopy;
    std::u16string wideCopy;
    const char* narrowText = nullptr;
    const char16_t* wideText = nullptr;
    uint32_t bytes = 0; // the text with its terminator, in bytes
};

struct Table {
    plat::Mutex lock;
    std::map<uint32_t, Entry> entries;
    std::map<const void*, uint32_t> statics;
    uint32_t next = handleBase;
};

Table& table() {
    static Table* t = new Table; // lives until the process ends
    return *t;
}

uint32_t rangeOf(uint32_t bytes) {
    return (bytes + handleGap + 15u) & ~15u;
}

bool isFree(const Table& t, uint32_t start, uint32_t size) {
    auto it = t.entries.lower_bound(start);
    if (it != t.entries.end() && it->first < start + size) return false;
    if (it != t.entries.begin()) {
        --it;
        if (uint64_t(it->first) + rangeOf(it->second.bytes) > start) return false;
    }
    return true;
}

// Finds room for a text of the given size; 0 when the whole range is taken.
uint32_t allocate(Table& t, uint32_t bytes) {
    uint32_t size = rangeOf(bytes);
    if (size == 0 || size > handleLimit - handleBase) return 0;
    if (uint64_t(t.next) + size <= handleLimit && isFree(t, t.next, size)) {
        uint32_t h = t.next;
        t.next += size;
        return h;
    }
    // Wrapped round: look for a gap from the bottom.
    uint32_t start = handleBase;
    for (auto& [base, e] : t.entries) {
        if (uint64_t(start) + size <= base) break;
        start = std::max<uint32_t>(start, base + rangeOf(e.bytes));
    }
    if (uint64_t(start) + size > handleLimit) return 0;
    t.next = start + size;
    return start;
}

uint32_t insert(Entry e) {
    Table& t = table();
    plat::Lock g(t.lock);
    uint32_t h = allocate(t, e.bytes);
    if (h == 0) return 0;
    auto& slot = t.entries[h] = std::move(e);
    if (!slot.isStatic) {
        if (slot.wide)
            slot.wideText = slot.wideCopy.c_str();
        else
            slot.narrowText = slot.narrowCopy.c_str();
    }
    return h;
}

uint32_t insertStatic(const void* key, Entry e) {
    Table& t = table();
    {
        plat::Lock g(t.lock);
        auto it = t.statics.find(key);
        if (it != t.statics.end()) return it->second;
    }
    uint32_t h = insert(std::move(e));
    if (h) {
        plat::Lock g(t.lock);
        t.statics[key] = h;
    }
    return h;
}

// The entry holding a value and the value's offset in it (caller holds the lock).
const Entry* find(Table& t, uint32_t value, uint32_t* offset) {
    auto it = t.entries.upper_bound(value);
    if (it == t.entries.begin()) return nullptr;
    --it;
    uint32_t off = value - it->first;
    if (off >= it->second.bytes) return nullptr;
    if (it->second.wide && (off & 1)) return nullptr;
    *offset = off;
    return &it->second;
}

size_t wideLength(const char16_t* s) {
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

} // namespace

uint32_t store(const char* narrow) {
    Entry e;
    e.narrowCopy = narrow ? narrow : "";
    e.bytes = uint32_t(e.narrowCopy.size() + 1);
    return insert(std::move(e));
}

uint32_t store(const char16_t* wide) {
    Entry e;
    e.wide = true;
    e.wideCopy = wide ? wide : u"";
    e.bytes = uint32_t(2 * (e.wideCopy.size() + 1));
    return insert(std::move(e));
}

uint32_t storeStatic(const char* narrow) {
    if (!narrow) return 0;
    Entry e;
    e.isStatic = true;
    e.narrowText = narrow;
    e.bytes = uint32_t(std::char_traits<char>::length(narrow) + 1);
    return insertStatic(narrow, std::move(e));
}

uint32_t storeStatic(const char16_t* wide) {
    if (!wide) return 0;
    Entry e;
    e.isStatic = true;
    e.wide = true;
    e.wideText = wide;
    e.bytes = uint32_t(2 * (wideLength(wide) + 1));
    return insertStatic(wide, std::move(e));
}

void release(uint32_t handle) {
    Table& t = table();
    plat::Lock g(t.lock);
    auto it = t.entries.find(handle);
    if (it == t.entries.end() || it->second.isStatic) return;
    t.entries.erase(it);
}

const char* narrow(uint32_t handle) {
    Table& t = table();
    plat::Lock g(t.lock);
    uint32_t off = 0;
    const Entry* e = find(t, handle, &off);
    if (!e || e->wide) return nullptr;
    return e->narrowText + off;
}

const char16_t* wide(uint32_t handle) {
    Table& t = table();
    plat::Lock g(t.lock);
    uint32_t off = 0;
    const Entry* e = find(t, handle, &off);
    if (!e || !e->wide) return nullptr;
    return e->wideText + off / 2;
}

bool resolve(uint32_t value, std::string* narrowOut, std::u16string* wideOut, bool* isWide) {
    Table& t = table();
    plat::Lock g(t.lock);
    uint32_t off = 0;
    const Entry* e = find(t, value, &off);
    if (!e) return false;
    *isWide = e->wide;
    if (e->wide)
        *wideOut = e->wideText + off / 2;
    else
        *narrowOut = e->narrowText + off;
    return true;
}

} // namespace text
