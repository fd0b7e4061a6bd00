// The output channels: remote console (through outputHook), alerts (console
// or message box), the main dialog's log box and status line, the console
// writer for dumpers.

#include "output/output.h"

#include <string>

#include "output/format.h"
#include "output/program.h"
#include "platform/thread.h"

std::atomic<OutputHookFn> outputHook{nullptr};
std::atomic<uint32_t> errorsReported{0};

namespace {

// Every output routine formats into a buffer of 512 characters (511 and the
// terminator).
constexpr size_t bufferChars = 512;

// One text at a time through the hook: two threads printing at once must
// not mix inside one line on the console. Recursive, in case the hook itself
// reports something.
plat::RecursiveMutex& hookLock() {
    static plat::RecursiveMutex lock;
    return lock;
}

// Console text without a console goes to the system's debug output, where
// the handheld shows nothing (a debugger, or a host that runs the handheld,
// may show it).
void callHook(const char16_t* text, const char16_t* caption) {
    plat::Lock g(hookLock());
    if (OutputHookFn hook = outputHook.load())
        hook(text, caption);
    else
        OutputDebugStringW(text);
}

struct Severity {
    const char16_t* caption;
    UINT icon;
};

Severity severityOf(char16_t digit) {
    if (digit <= u'2') return {u"Error", MB_ICONERROR};
    if (digit <= u'5') return {u"Warning", MB_ICONWARNING};
    return {u"Information", MB_ICONINFORMATION};
}

} // namespace

void conPrintfv(const char16_t* format, std::span<const fmt::Arg> args) {
    std::u16string text = fmt::formatWide(format, args, bufferChars - 1);
    callHook(text.c_str(), nullptr);
}

void conAlertv(const char16_t* format, std::span<const fmt::Arg> args) {
    if (!format) return;
    Severity level{u"Warning", MB_ICONWARNING};
    if (format[0] == u'<' && format[1] >= u'0' && format[1] <= u'9' && format[2] == u'>') {
        level = severityOf(format[1]);
        format += 3;
    }
    if (level.icon == MB_ICONERROR) errorsReported++;
    std::u16string text = fmt::formatWide(format, args, bufferChars - 1);
    {
        plat::Lock g(hookLock());
        OutputHookFn hook = outputHook.load();
        if (hook) {
            hook(text.c_str(), level.caption);
            return;
        }
    }
    MessageBoxW(nullptr, text.c_str(), level.caption, MB_OK | level.icon);
}

void logAppendv(const char16_t* format, std::span<const fmt::Arg> args) {
    // The text and its line end in 512 characters.
    std::u16string text = fmt::formatWide(format, args, bufferChars - 2);
    text.push_back(u'\n');

    // LF -> CR LF, from the end backwards into the end of a 512-character
    // buffer; what does not fit is the beginning of the text, which is lost.
    char16_t buffer[bufferChars];
    size_t dst = bufferChars - 1;
    buffer[dst] = u'\0';
    for (size_t src = text.size(); src-- > 0 && dst > 0;) {
        char16_t c = text[src];
        buffer[--dst] = c;
        if (c == u'\n' && dst > 0) buffer[--dst] = u'\r';
    }
    const char16_t* expanded = buffer + dst;
    size_t expandedLength = bufferChars - 1 - dst;

    const HWND dialog = mainDialog.load();
    if (!dialog) return;
    HWND box = GetDlgItem(dialog, IDC_LOG);
    if (!box) return;

    // Make room: drop the oldest lines while the box's text and the new one
    // (with its terminator) would reach the box's limit. A box that does not
    // get shorter (empty, or a line it will not delete) ends the loop, so a
    // text longer than the whole box cannot hang the program.
    size_t limit = size_t(SendMessageW(box, EM_GETLIMITTEXT, 0, 0));
    size_t length = size_t(GetWindowTextLengthW(box));
    while (length + expandedLength + 1 >= limit && length > 0) {
        LRESULT first = SendMessageW(box, EM_LINELENGTH, 0, 0);
        SendMessageW(box, EM_SETSEL, 0, first + 2);
        SendMessageW(box, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(u""));
        size_t shorter = size_t(GetWindowTextLengthW(box));
        if (shorter >= length) break;
        length = shorter;
    }

    SendMessageW(box, EM_SETSEL, WPARAM(length), LPARAM(length));
    SendMessageW(box, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(expanded));
}

void logStatusv(const char16_t* format, std::span<const fmt::Arg> args) {
    const HWND dialog = mainDialog.load();
    if (!dialog) return;
    HWND status = GetDlgItem(dialog, IDC_STATUS);
    if (!status) return;
    std::u16string text = fmt::formatWide(format, args, bufferChars - 1);
    SetWindowTextW(status, text.c_str());
}

int fileFprintf(void* stream, const char* format, std::span<const fmt::Arg> args) {
    if (!stream) return -1;
    std::string text = fmt::formatNarrow(format, args);
    size_t written = std::fwrite(text.data(), 1, text.size(), static_cast<FILE*>(stream));
    return written == text.size() ? int(written) : -1;
}

int conFprintf(void* stream, const char* format, std::span<const fmt::Arg> args) {
    std::string text = fmt::formatNarrow(format, args, bufferChars - 1);
    conPrintf(u"%hs\t", text.c_str());
    return int(text.size());
}
