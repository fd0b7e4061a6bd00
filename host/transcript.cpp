#include "host/transcript.h"

#include "sim/os/codepage.h"

namespace host {

std::u16string visibleText(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (char16_t c : text) {
        // C0 controls but the tab, DEL and the C1 controls: the bytes that
        // move a terminal's cursor, start its escape sequences or end a line.
        if ((c < 0x20 && c != u'\t') || (c >= 0x7F && c <= 0x9F)) {
            static const char digits[] = "0123456789abcdef";
            out += u"\\x";
            out += char16_t(digits[c >> 4]);
            out += char16_t(digits[c & 15]);
        } else {
            out += c;
        }
    }
    return out;
}

void Transcript::line(const std::string& tag, const std::u16string& text) {
    using sim::codepage::utf16ToUtf8;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (restrict) about a
    // chain of string concatenations.
    const std::string shownTag = utf16ToUtf8(visibleText(sim::codepage::utf8ToUtf16(tag)));
    const std::string shownText = utf16ToUtf8(visibleText(text));
    std::string s;
    s.reserve(shownTag.size() + shownText.size() + 4);
    s.push_back('[');
    s.append(shownTag);
    s.append("] ");
    s.append(shownText);
    s.push_back('\n');
    std::lock_guard lock(mutex_);
    std::fwrite(s.data(), 1, s.size(), out_);
    std::fflush(out_);
}

void Transcript::consoleText(const std::u16string& text) {
    std::lock_guard lock(consoleMutex_);
    consoleLine_ += text;
    const bool continued = !consoleLine_.empty() && consoleLine_.back() == u'\t';
    if (continued) consoleLine_.pop_back();
    size_t from = 0;
    for (size_t lf; (lf = consoleLine_.find(u'\n', from)) != std::u16string::npos; from = lf + 1) {
        const size_t cut = lf > from && consoleLine_[lf - 1] == u'\r' ? lf - 1 : lf;
        line("console", consoleLine_.substr(from, cut - from));
    }
    consoleLine_.erase(0, from);
    if (continued) return;
    line("console", consoleLine_);
    consoleLine_.clear();
}

void Transcript::endConsoleLine() {
    std::lock_guard lock(consoleMutex_);
    if (!consoleLine_.empty()) line("console", consoleLine_);
    consoleLine_.clear();
}

void Transcript::captionChanged(const std::u16string& caption) {
    line("dialog", caption);
}

void Transcript::logLine(const std::u16string& text) {
    line("log", text);
}

void Transcript::statusChanged(const std::u16string& text) {
    line("status", text);
}

void Transcript::deviceLine(const std::string& tag, const std::u16string& text) {
    line(tag, text);
}

void Transcript::messageBox(const std::u16string& caption, const std::u16string& text) {
    // Lines end with LF or CR LF; a line end at the very end opens no line.
    const std::string tag = sim::codepage::utf16ToUtf8(caption);
    size_t from = 0;
    do {
        size_t lf = text.find(u'\n', from);
        size_t end = lf == std::u16string::npos ? text.size() : lf;
        size_t cut = end > from && text[end - 1] == u'\r' ? end - 1 : end;
        line(tag, text.substr(from, cut - from));
        if (lf == std::u16string::npos) break;
        from = lf + 1;
    } while (from < text.size());
}

} // namespace host
