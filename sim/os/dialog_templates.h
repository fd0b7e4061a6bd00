// The program's resources as the resource compiler leaves them: the records
// of a compiled resource file (.res) and the dialog templates among them
// (DLGTEMPLATE and DLGTEMPLATEEX), read within the bounds they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// One control or dialog as a dialog template describes it.
struct DialogItemTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    int id = 0;
    std::u16string className; // "Button", "Edit", "Static", ... or the template's own name
    std::u16string text;
};

struct DialogTemplate {
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::u16string caption;
    uint16_t fontSize = 0;
    std::u16string fontName;
    std::vector<DialogItemTemplate> items;
};

// Reads a DLGTEMPLATE or DLGTEMPLATEEX of at most size bytes; false when the
// data is not a complete template.
bool parseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out);

// One resource of a compiled resource file (.res).
struct ResourceEntry {
    uint16_t typeId = 0; // ordinal type, 0 when named
    std::u16string typeName;
    uint16_t nameId = 0; // ordinal name, 0 when named
    std::u16string name;
    uint16_t language = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Reads the records of a .res file; records that do not fit are not taken.
std::vector<ResourceEntry> parseResourceFile(const uint8_t* data, size_t size);

} // namespace sim
