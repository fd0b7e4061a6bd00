/*
 * Turns device paths into host paths beneath one folder. The constructor fixes that folder once,
 * as an absolute and normally canonical path, and hostPath compares its own canonical result with
 * it at the end. A device path is first split and reduced as plain text, then walked down the host
 * tree name by name, trying the exact spelling before a case-folded search of the directory. An
 * empty path is the sign of refusal.
 */
#include "sim/os/file_services.h"

#include <system_error>
#include <vector>

#include "sim/os/codepage.h"

namespace fs = std::filesystem;

namespace sim {

FileServices::FileServices(Handheld& machine) {
    std::error_code ec;
    fs::path root = fs::absolute(machine.options().root, ec);
    if (ec) root = machine.options().root;
    root_ = fs::weakly_canonical(root, ec);
    if (ec) root_ = root.lexically_normal();
    // A trailing slash shows up as an empty last component, so "/a/b/" is cut to "/a/b"; a bare
    // "/" has no relative part and stays.
    if (root_.has_relative_path() && root_.filename().empty()) root_ = root_.parent_path();
}

namespace {

// Folds ASCII and Latin-1 capitals by adding 32, so 0xC9 becomes 0xE9. 0xD7 is the multiplication
// sign, which has no lower case.
std::u16string folded(const std::string& utf8) {
    std::u16string s = codepage::utf8ToUtf16(utf8);
    for (char16_t& c : s) {
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + 32);
        else if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
            c = char16_t(c + 32); // Latin-1 capitals
    }
    return s;
}

// Compares whole components, so "/data/ce2" is not within "/data/ce" although the text is a
// prefix.
bool within(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q) {
        if (r->empty()) continue;
        if (q == p.end() || *q != *r) return false;
    }
    return true;
}

} // namespace

fs::path FileServices::hostPath(const std::string& devicePath) const {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : devicePath) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    std::vector<std::string> resolved;
    for (const std::string& p : parts) {
        if (p == ".") continue;
        if (p == "..") {
            if (!resolved.empty()) resolved.pop_back();
            continue;
        }
        resolved.push_back(p);
    }

    fs::path host = root_;
    bool existing = true;
    for (const std::string& part : resolved) {
        // Device names are in the ANSI code page; the host's are UTF-8.
        const std::string name = codepage::utf16ToUtf8(codepage::ansiToUtf16(part));
        if (existing) {
            std::error_code ec;
            // symlink_status does not follow the link, so a dangling link still counts as present
            // and reaches the refusal below.
            const fs::file_status link = fs::symlink_status(host / name, ec);
            if (fs::exists(link)) {
                // A link to nothing could be created through, wherever it points.
                if (fs::is_symlink(link) && !fs::exists(fs::status(host / name, ec))) return {};
                host /= name;
                continue;
            }
            const std::u16string want = folded(name);
            bool found = false;
            if (fs::is_directory(host, ec)) {
                for (fs::directory_iterator it(host, ec), end; !ec && it != end; it.increment(ec)) {
                    if (folded(it->path().filename().string()) == want) {
                        if (it->is_symlink(ec) && !fs::exists(it->status(ec))) return {};
                        host = it->path();
                        found = true;
                        break;
                    }
                }
            }
            if (found) continue;
            // Nothing can exist below a missing name, so the remaining parts are appended as
            // spelled, which lets a caller create them.
            existing = false;
        }
        host /= name;
    }
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(host, ec);
    if (ec || !within(real, root_)) return {};
    return real;
}

} // namespace sim
