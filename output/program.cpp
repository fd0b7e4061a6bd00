// The program's identity and the program-directory path rule.

#include "output/program.h"

#include <algorithm>
#include <cstring>
#include <string>

std::atomic<HWND> mainDialog{nullptr};
HINSTANCE programInstance = nullptr;
char16_t programDir[201] = {};

void makeProgramPath(const char* name, char* out, size_t outSize) {
    if (!out || outSize == 0) return;
    if (!name) name = "";
    std::string path;
    if (name[0] != '\\') {
        // The directory in the narrow code page, unrepresentable characters
        // as blanks.
        size_t dirLength = std::char_traits<char16_t>::length(programDir);
        if (dirLength > 0) {
            std::string dir(dirLength * 2 + 1, '\0');
            int n = WideCharToMultiByte(CP_ACP, 0, programDir, int(dirLength), dir.data(),
                                        int(dir.size()), " ", nullptr);
            dir.resize(size_t(std::max(n, 0)));
            path = dir;
        }
    }
    path += name;
    size_t n = std::min(path.size(), outSize - 1);
    std::memcpy(out, path.data(), n);
    out[n] = '\0';
}
