#include "sim/os/edit_control.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace sim {

namespace {

// An edit control's limit when EM_SETLIMITTEXT is given 0.
constexpr size_t kLargestEditLimit = 0x7FFFFFFE;

int32_t asInt32(uintptr_t v) {
    return int32_t(uint32_t(v));
}

} // namespace

LRESULT EditControl::message(std::u16string& text, bool multiline, UINT message, WPARAM wParam,
                             LPARAM lParam, std::u16string* inserted) {
    selStart_ = std::min(selStart_, text.size());
    selEnd_ = std::min(selEnd_, text.size());
    // Lines end with CR LF; a line runs from behind the previous CR LF to the
    // next one.
    auto lineStart = [&](size_t i) -> size_t {
        if (i < 2) return 0;
        size_t p = text.rfind(u"\r\n", i - 2);
        return p == std::u16string::npos ? 0 : p + 2;
    };
    auto lineEnd = [&](size_t start) -> size_t {
        size_t p = text.find(u"\r\n", start);
        return p == std::u16string::npos ? text.size() : p;
    };
    switch (message) {
    case EM_GETLIMITTEXT: return LRESULT(limit_);
    case EM_SETLIMITTEXT: {
        size_t limit = size_t(uint32_t(wParam));
        limit_ = limit == 0 ? kLargestEditLimit : limit;
        return 0;
    }
    case EM_LINELENGTH: {
        if (!multiline) return LRESULT(text.size());
        int32_t index = asInt32(wParam);
        if (index < 0) {
            // The characters of the selection's lines that are not selected.
            size_t first = lineStart(selStart_), last = lineEnd(lineStart(selEnd_));
            return LRESULT((last - first) - (selEnd_ - selStart_));
        }
        size_t start = lineStart(std::min(size_t(index), text.size()));
        return LRESULT(lineEnd(start) - start);
    }
    case EM_SETSEL: {
        int32_t start = asInt32(wParam), end = asInt32(lParam);
        if (start < 0) {
            selStart_ = selEnd_; // no selection; the caret stays
            return TRUE;
        }
        size_t s = std::min(size_t(start), text.size());
        size_t e = end < 0 ? text.size() : std::min(size_t(end), text.size());
        if (s > e) std::swap(s, e);
        selStart_ = s;
        selEnd_ = e;
        return TRUE;
    }
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(selStart_);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(selEnd_);
        if (selStart_ > 0xFFFF || selEnd_ > 0xFFFF) return -1;
        return LRESULT(selStart_ | selEnd_ << 16);
    }
    case EM_REPLACESEL: {
        std::u16string insert = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
        // The text limit holds for inserted text: what does not fit is cut.
        size_t kept = text.size() - (selEnd_ - selStart_);
        size_t room = limit_ > kept ? limit_ - kept : 0;
        if (insert.size() > room) insert.resize(room);
        text.replace(selStart_, selEnd_ - selStart_, insert);
        selStart_ = selEnd_ = selStart_ + insert.size();
        if (inserted) *inserted = std::move(insert);
        return 0;
    }
    default: return 0;
    }
}

} // namespace sim
