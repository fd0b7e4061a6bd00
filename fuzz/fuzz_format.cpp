// The formatter with a user's format, as PRINT and MESSAGE hand it over: the
// format inside a wide "%hs" text, then formatted with four 32-bit values
// (any of which may be a text handle), cut to the output routines' 512
// characters; and the same format as a narrow format.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "output/format.h"
#include "output/text_handle.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17) return 0;
    static const uint32_t narrowText = text::storeStatic("narrow text");
    static const uint32_t wideText = text::storeStatic(u"wide text");
    uint32_t values[4];
    std::memcpy(values, data, sizeof values);
    // The low bits of a flag byte make some values real text handles.
    const uint8_t flags = data[16];
    for (int i = 0; i < 4; i++) {
        if (flags & (1 << i)) values[i] = narrowText;
        if (flags & (16 << i)) values[i] = wideText;
    }
    const std::string format(reinterpret_cast<const char*>(data + 17), size - 17);
    const fmt::Arg formatArg[] = {fmt::Arg(format.c_str())};
    const std::u16string wide = fmt::formatWide(u"%hs", formatArg, 400);
    const fmt::Arg args[] = {fmt::Arg(values[0]), fmt::Arg(values[1]), fmt::Arg(values[2]),
                             fmt::Arg(values[3])};
    (void)fmt::formatWide(wide.c_str(), args, 512);
    (void)fmt::formatNarrow(format.c_str(), args, 512);
    // Fewer arguments than the format asks for.
    (void)fmt::formatWide(wide.c_str(), std::span(args, flags % 5), 512);
    return 0;
}
