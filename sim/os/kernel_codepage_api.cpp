// Windows CE code page conversion (platform/wince/kernel.h) of the simulated
// handheld: the ANSI code page and UTF-8.
#include <cstring>
#include <string>
#include <string_view>

#include "platform/wince/kernel.h"
#include "sim/os/codepage.h"

// --- Code page conversion ---------------------------------------------------------

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR narrow,
                        int narrowSize, LPCSTR defaultChar, BOOL* usedDefault) {
    // Zero is the only failure result, so empty input, a length below -1, a negative size and a
    // non-zero size without a buffer end the same way.
    if (!wide || wideLength == 0 || wideLength < -1 || narrowSize < 0) return 0;
    if (narrowSize > 0 && !narrow) return 0;
    size_t length = 0;
    if (wideLength == -1) {
        while (wide[length])
            length++;
        length++; // the terminator is converted and counted
    } else {
        length = size_t(wideLength);
    }
    const std::u16string_view in(wide, length);
    std::string out;
    bool defaulted = false;
    if (codePage == CP_ACP) {
        // Only the first byte of defaultChar is used. A null pointer or an empty string falls back
        // to '?'.
        const char fallback = defaultChar && *defaultChar ? *defaultChar : '?';
        out.reserve(length);
        // Each UTF-16 unit is looked up on its own, so a unit with no ANSI character becomes
        // exactly one fallback byte.
        for (char16_t c : in) {
            const int a = sim::codepage::wideToAnsi(c);
            if (a < 0) {
                out += fallback;
                defaulted = true;
            } else {
                out += char(a);
            }
        }
    } else if (codePage == CP_UTF8) {
        out = sim::codepage::utf16ToUtf8(in);
    } else {
        return 0;
    }
    // Set before the size checks, so a size query or a buffer that is too small still reports
    // whether the fallback was needed. It is FALSE for UTF-8.
    if (usedDefault) *usedDefault = defaulted ? TRUE : FALSE;
    if (narrowSize == 0) return int(out.size());
    if (out.size() > size_t(narrowSize)) return 0; // does not fit: nothing is written
    std::memcpy(narrow, out.data(), out.size());
    return int(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR narrow, int narrowLength, LPWSTR wide,
                        int wideSize) {
    if (!narrow || narrowLength == 0 || narrowLength < -1 || wideSize < 0) return 0;
    if (wideSize > 0 && !wide) return 0;
    // With -1 the terminator counts as input: "AB" gives a view of 3 bytes. An explicit length is
    // taken as it stands and may include zero bytes.
    const size_t length = narrowLength == -1 ? std::strlen(narrow) + 1 : size_t(narrowLength);
    const std::string_view in(narrow, length);
    std::u16string out;
    if (codePage == CP_ACP)
        out = sim::codepage::ansiToUtf16(in);
    else if (codePage == CP_UTF8)
        out = sim::codepage::utf8ToUtf16(in);
    else
        return 0;
    // Sizes here are in wide characters, not bytes, so a caller can query with size 0, allocate
    // that many WCHARs and call again.
    if (wideSize == 0) return int(out.size());
    if (out.size() > size_t(wideSize)) return 0;
    std::memcpy(wide, out.data(), out.size() * sizeof(WCHAR));
    return int(out.size());
}
