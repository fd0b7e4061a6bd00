/*
 * Decodes binary dialog templates, classic and extended, and walks the records of a .res file.
 * Both parsers read through Reader, whose error state is sticky: after a failed read, further
 * values are zero, so the parsers can read several fields and test ok() once. A dialog is read in
 * file order, header first, then each item from a 4-byte boundary. Resource entries point into the
 * caller's buffer, which must outlive them.
 */
#include "sim/os/dialog_templates.h"

namespace sim {

namespace {

constexpr uint32_t DS_SETFONT = 0x40;

// Little-endian reader over a bounded block; any read past the end makes it
// fail and return zeros.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    // The end itself is a valid position. Beyond it only the error is set and the position stays.
    void seek(size_t pos) {
        if (pos > size_)
            ok_ = false;
        else
            pos_ = pos;
    }
    // Counted from the start of the block, not from the host address: 5 becomes 8, 8 stays 8.
    void align4() { seek((pos_ + 3) & ~size_t(3)); }
    uint8_t u8() {
        if (pos_ + 1 > size_) return fail();
        return data_[pos_++];
    }
    uint16_t u16() {
        if (pos_ + 2 > size_) return fail();
        uint16_t v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    uint32_t u32() {
        // Two statements fix the order of the reads; inside one expression it would be
        // unspecified.
        uint32_t lo = u16();
        uint32_t hi = u16();
        return lo | hi << 16;
    }
    // A zero-terminated UTF-16 string.
    std::u16string string() {
        std::u16string s;
        for (;;) {
            char16_t c = u16();
            if (!ok_ || c == 0) return s;
            s.push_back(c);
        }
    }
    // A name or an ordinal: 0xFFFF and a number, 0x0000 for none, or a string.
    void nameOrOrdinal(uint16_t& ordinal, std::u16string& name) {
        ordinal = 0;
        name.clear();
        if (pos_ + 2 > size_) {
            fail();
            return;
        }
        // Looks ahead without moving, because in a string this unit is the first character and
        // string() has to read it again.
        uint16_t first = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        if (first == 0xFFFF) {
            u16();
            ordinal = u16();
        } else if (first == 0) {
            u16();
        } else {
            name = string();
        }
    }

  private:
    uint8_t fail() {
        ok_ = false;
        pos_ = size_;
        return 0;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

std::u16string classOfOrdinal(uint16_t ordinal) {
    switch (ordinal) {
    case 0x80: return u"Button";
    case 0x81: return u"Edit";
    case 0x82: return u"Static";
    case 0x83: return u"ListBox";
    case 0x84: return u"ScrollBar";
    case 0x85: return u"ComboBox";
    default: {
        std::u16string s = u"#";
        for (char c : std::to_string(ordinal))
            s.push_back(char16_t(c));
        return s;
    }
    }
}

} // namespace

bool parseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out) {
    out = DialogTemplate{};
    if (!data) return false;
    Reader r(data, size);
    // Version 1 followed by signature 0xFFFF. The two forms order style and exStyle differently
    // and differ in the width of the item id.
    const bool extended =
        size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
    unsigned count = 0;
    if (extended) {
        r.u16(); // version
        r.u16(); // signature
        r.u32(); // help id
        out.exStyle = r.u32();
        out.style = r.u32();
    } else {
        out.style = r.u32();
        out.exStyle = r.u32();
    }
    count = r.u16();
    // Coordinates are signed: 0xFFF6 becomes -10.
    out.x = int16_t(r.u16());
    out.y = int16_t(r.u16());
    out.cx = int16_t(r.u16());
    out.cy = int16_t(r.u16());
    uint16_t ordinal;
    std::u16string name;
    // Read only to move past them, as both are of variable length.
    r.nameOrOrdinal(ordinal, name); // menu
    r.nameOrOrdinal(ordinal, name); // window class
    out.caption = r.string();
    if (out.style & DS_SETFONT) {
        out.fontSize = r.u16();
        if (extended) {
            r.u16(); // weight
            r.u8();  // italic
            r.u8();  // character set
        }
        out.fontName = r.string();
    }
    for (unsigned i = 0; i < count && r.ok(); i++) {
        r.align4();
        DialogItemTemplate item;
        if (extended) {
            r.u32(); // help id
            item.exStyle = r.u32();
            item.style = r.u32();
        } else {
            item.style = r.u32();
            item.exStyle = r.u32();
        }
        item.x = int16_t(r.u16());
        item.y = int16_t(r.u16());
        item.cx = int16_t(r.u16());
        item.cy = int16_t(r.u16());
        item.id = extended ? int(int32_t(r.u32())) : int(r.u16());
        r.nameOrOrdinal(ordinal, name);
        // With no name the ordinal decides: 0x80 gives Button, 0x86 gives #134.
        item.className = name.empty() ? classOfOrdinal(ordinal) : name;
        r.nameOrOrdinal(ordinal, name);
        item.text = name; // an ordinal title (an icon) shows no text
        uint16_t extra = r.u16();
        // Skips the item's creation data. If that runs past the end, the item is dropped and the
        // parse fails.
        r.seek(r.pos() + extra);
        if (r.ok()) out.items.push_back(std::move(item));
    }
    return r.ok();
}

std::vector<ResourceEntry> parseResourceFile(const uint8_t* data, size_t size) {
    std::vector<ResourceEntry> entries;
    if (!data) return entries;
    size_t offset = 0;
    while (offset + 8 <= size) {
        Reader r(data + offset, size - offset);
        const uint32_t dataSize = r.u32();
        const uint32_t headerSize = r.u32();
        ResourceEntry e;
        r.nameOrOrdinal(e.typeId, e.typeName);
        r.nameOrOrdinal(e.nameId, e.name);
        r.align4();
        r.u32(); // data version
        r.u16(); // memory flags
        e.language = r.u16();
        // headerSize is tested against the remaining bytes first, so the subtraction for dataSize
        // cannot wrap. A bad record ends the walk, and the entries before it are returned.
        if (!r.ok() || headerSize < 8 || headerSize > size - offset ||
            dataSize > size - offset - headerSize)
            break;
        e.data = data + offset + headerSize;
        e.size = dataSize;
        // The first record of a .res file is an empty one that marks the format.
        if (!(e.typeId == 0 && e.typeName.empty() && dataSize == 0)) entries.push_back(e);
        // Data is padded to 4 bytes: a header of 32 and data of 5 advance by 40.
        offset += headerSize + ((size_t(dataSize) + 3) & ~size_t(3));
    }
    return entries;
}

} // namespace sim
