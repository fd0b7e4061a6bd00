#include "sim/os/windows.h"

#include <algorithm>
#include <cstring>

#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"

namespace sim {

namespace {

// Messages every window answers.
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
// Button
constexpr UINT BM_CLICK = 0x00F5;
// Trackbar messages beyond those the program sends.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETSELSTART = WM_USER + 11;
constexpr UINT TBM_GETSELSTART = WM_USER + 17;

constexpr uint32_t DS_SETFONT = 0x40;
constexpr uint32_t WS_VISIBLE = 0x10000000;
constexpr uint32_t ES_MULTILINE = 0x0004;
constexpr int SW_HIDE = 0;

// The main dialog's log box and status line, whose changes the front-end shows.
constexpr int kLogBoxId = 25;
constexpr int kStatusLineId = 24;

// An edit control's limit when EM_SETLIMITTEXT is given 0.
constexpr size_t kLargestEditLimit = 0x7FFFFFFE;

// System cursors by ordinal (the IDC_ values).
constexpr uint16_t kArrowCursor = 32512;
constexpr uint16_t kSystemCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642,
                                       32643, 32644, 32645, 32646, 32648, 32650, 32651};
HCURSOR cursorHandle(uint16_t ordinal) {
    return reinterpret_cast<HCURSOR>(uintptr_t(0x20000) + ordinal);
}

bool isOrdinal(const char16_t* name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); i++)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

int32_t asInt32(uintptr_t v) {
    return int32_t(uint32_t(v));
}

// Little-endian reader over a bounded block; any read past the end makes it
// fail and return zeros.
class Reader {
  public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    void seek(size_t pos) {
        if (pos > size_)
            ok_ = false;
        else
            pos_ = pos;
    }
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
    out.x = int16_t(r.u16());
    out.y = int16_t(r.u16());
    out.cx = int16_t(r.u16());
    out.cy = int16_t(r.u16());
    uint16_t ordinal;
    std::u16string name;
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
        item.className = name.empty() ? classOfOrdinal(ordinal) : name;
        r.nameOrOrdinal(ordinal, name);
        item.text = name; // an ordinal title (an icon) shows no text
        uint16_t extra = r.u16();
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
        if (!r.ok() || headerSize < 8 || headerSize > size - offset ||
            dataSize > size - offset - headerSize)
            break;
        e.data = data + offset + headerSize;
        e.size = dataSize;
        // The first record of a .res file is an empty one that marks the format.
        if (!(e.typeId == 0 && e.typeName.empty() && dataSize == 0)) entries.push_back(e);
        offset += headerSize + ((size_t(dataSize) + 3) & ~size_t(3));
    }
    return entries;
}

struct WindowSystem::Window {
    HWND handle = nullptr;
    HWND parent = nullptr; // controls: their dialog
    HWND owner = nullptr;  // dialogs: the owner window
    int id = 0;
    std::u16string className;
    uint32_t style = 0;
    std::u16string text;
    bool visible = false;

    // Dialogs
    bool dialog = false;
    DLGPROC procedure = nullptr;
    bool looping = false; // a modal loop runs for it
    bool ended = false;
    INT_PTR result = 0;
    std::vector<HWND> children;

    // Edit controls
    bool edit = false;
    size_t limit = kDefaultEditLimit;
    size_t selStart = 0, selEnd = 0;

    // Trackbars
    bool trackbar = false;
    LPARAM rangeMin = 0, rangeMax = 100, selMin = 0, selMax = 0, position = 0, ticFrequency = 1;
};

WindowSystem::WindowSystem(Handheld& machine)
    : machine_(machine), cursor_(cursorHandle(kArrowCursor)) {
    if (const EmbeddedFile* res = machine.options().programResources)
        resources_ = parseResourceFile(res->data, res->size);
}

WindowSystem::~WindowSystem() = default;

void WindowSystem::setObserver(ScreenObserver* observer) {
    std::lock_guard lock(mutex_);
    observer_ = observer;
}

void WindowSystem::deviceLine(const std::string& tag, const std::u16string& text) {
    std::lock_guard lock(mutex_);
    if (observer_) observer_->deviceLine(tag, text);
}

// --- Front-end -----------------------------------------------------------------

void WindowSystem::pressButton(int id) {
    std::lock_guard lock(mutex_);
    actions_.push_back({false, id, {}});
    changed_.notify_all();
}

void WindowSystem::setControlText(int id, const std::u16string& text) {
    std::lock_guard lock(mutex_);
    actions_.push_back({true, id, text});
    changed_.notify_all();
}

void WindowSystem::closeDialog() {
    pressButton(IDCANCEL);
}

bool WindowSystem::mainDialogOpen() {
    std::lock_guard lock(mutex_);
    return mainDialog_ != nullptr;
}

HWND WindowSystem::mainDialogItem(int id) {
    HWND main;
    {
        std::lock_guard lock(mutex_);
        main = mainDialog_;
    }
    return main ? dlgItem(main, id) : nullptr;
}

// --- Windows ---------------------------------------------------------------------

WindowSystem::Window* WindowSystem::find(HWND handle) {
    auto it = windows_.find(reinterpret_cast<uintptr_t>(handle));
    return it == windows_.end() ? nullptr : it->second.get();
}

bool WindowSystem::isMainControl(const Window& w, int id) const {
    return mainDialog_ && w.parent == mainDialog_ && w.id == id;
}

const ResourceEntry* WindowSystem::resourceOf(HGLOBAL loaded) const {
    for (const ResourceEntry& e : resources_)
        if (e.data == loaded) return &e;
    return nullptr;
}

bool WindowSystem::templateFrom(HGLOBAL dialogTemplate, DialogTemplate& out) const {
    if (!dialogTemplate) return false;
    // A template loaded from the program's resources is read within its
    // bounds; any other is the caller's memory, trusted as on the handheld
    // but never read beyond 64 KB.
    const ResourceEntry* e = resourceOf(dialogTemplate);
    size_t size = e ? e->size : 0x10000;
    return parseDialogTemplate(static_cast<const uint8_t*>(dialogTemplate), size, out);
}

HWND WindowSystem::build(const DialogTemplate& t, HWND owner, DLGPROC procedure, bool modal) {
    std::lock_guard lock(mutex_);
    auto dialog = std::make_unique<Window>();
    HWND handle = reinterpret_cast<HWND>(nextHandle_);
    nextHandle_ += 4;
    dialog->handle = handle;
    dialog->owner = owner;
    dialog->className = u"#32770";
    dialog->style = t.style;
    dialog->text = t.caption;
    dialog->visible = (t.style & WS_VISIBLE) != 0;
    dialog->dialog = true;
    dialog->procedure = procedure;
    dialog->looping = modal;
    for (const DialogItemTemplate& item : t.items) {
        auto control = std::make_unique<Window>();
        HWND ch = reinterpret_cast<HWND>(nextHandle_);
        nextHandle_ += 4;
        control->handle = ch;
        control->parent = handle;
        control->id = item.id;
        control->className = item.className;
        control->style = item.style;
        control->text = item.text;
        control->visible = (item.style & WS_VISIBLE) != 0;
        control->edit = sameName(item.className, u"Edit");
        control->trackbar = sameName(item.className, u"msctls_trackbar32");
        dialog->children.push_back(ch);
        windows_[reinterpret_cast<uintptr_t>(ch)] = std::move(control);
    }
    windows_[reinterpret_cast<uintptr_t>(handle)] = std::move(dialog);
    return handle;
}

void WindowSystem::destroyLocked(HWND handle) {
    Window* w = find(handle);
    if (!w) return;
    // A dialog whose modal loop is still running is ended; the loop removes it.
    if (w->looping) {
        w->ended = true;
        changed_.notify_all();
        return;
    }
    std::vector<HWND> children = std::move(w->children);
    windows_.erase(reinterpret_cast<uintptr_t>(handle));
    for (HWND c : children)
        windows_.erase(reinterpret_cast<uintptr_t>(c));
    // Windows owned by this one go with it.
    std::vector<HWND> owned;
    for (auto& [key, other] : windows_)
        if (other->dialog && other->owner == handle) owned.push_back(other->handle);
    for (HWND o : owned)
        destroyLocked(o);
    if (handle == mainDialog_) {
        mainDialog_ = nullptr;
        actions_.clear();
    }
}

INT_PTR WindowSystem::dialogBox(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    DialogTemplate t;
    if (!procedure || !templateFrom(dialogTemplate, t)) return -1;
    HWND handle = build(t, owner, procedure, true);
    HWND focus = nullptr;
    bool main = false;
    {
        std::lock_guard lock(mutex_);
        if (!mainDialog_ && !owner) {
            mainDialog_ = handle;
            main = true;
            if (observer_ && !t.caption.empty()) observer_->captionChanged(t.caption);
        }
        Window* w = find(handle);
        if (w && !w->children.empty()) focus = w->children.front();
    }
    procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);

    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] {
            Window* w = find(handle);
            return !w || w->ended || (main && !actions_.empty());
        });
        Window* w = find(handle);
        if (!w || w->ended) break;
        Action action = std::move(actions_.front());
        actions_.pop_front();
        HWND control = nullptr;
        for (HWND c : w->children)
            if (Window* cw = find(c); cw && cw->id == action.id) control = c;
        if (action.setText) {
            if (Window* cw = find(control)) setTextLocked(*cw, action.text);
            continue;
        }
        lock.unlock();
        procedure(handle, WM_COMMAND, WPARAM(uint16_t(action.id)),
                  reinterpret_cast<LPARAM>(control));
        lock.lock();
    }
    INT_PTR result = -1;
    if (Window* w = find(handle)) {
        result = w->result;
        w->looping = false;
    }
    destroyLocked(handle);
    if (main) {
        mainDialog_ = nullptr;
        actions_.clear();
    }
    changed_.notify_all();
    return result;
}

HWND WindowSystem::createDialog(HGLOBAL dialogTemplate, HWND owner, DLGPROC procedure,
                                LPARAM initParam) {
    DialogTemplate t;
    if (!templateFrom(dialogTemplate, t)) return nullptr;
    HWND handle = build(t, owner, procedure, false);
    HWND focus = nullptr;
    {
        std::lock_guard lock(mutex_);
        Window* w = find(handle);
        if (w && !w->children.empty()) focus = w->children.front();
    }
    if (procedure) procedure(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), initParam);
    return handle;
}

bool WindowSystem::endDialog(HWND dialog, INT_PTR result) {
    std::lock_guard lock(mutex_);
    Window* w = find(dialog);
    if (!w || !w->dialog) return false;
    w->ended = true;
    w->result = result;
    w->visible = false;
    changed_.notify_all();
    return true;
}

bool WindowSystem::destroyWindow(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    if (w->parent) {
        // A control leaves its dialog.
        if (Window* p = find(w->parent)) std::erase(p->children, window);
        windows_.erase(reinterpret_cast<uintptr_t>(window));
        return true;
    }
    destroyLocked(window);
    return true;
}

HWND WindowSystem::dlgItem(HWND dialog, int id) {
    std::lock_guard lock(mutex_);
    Window* d = find(dialog);
    if (!d) return nullptr;
    for (HWND c : d->children)
        if (Window* w = find(c); w && w->id == id) return c;
    return nullptr;
}

void WindowSystem::setTextLocked(Window& w, std::u16string text) {
    w.text = std::move(text);
    if (w.edit) w.selStart = w.selEnd = 0;
    if (!observer_) return;
    if (mainDialog_ && w.handle == mainDialog_)
        observer_->captionChanged(w.text);
    else if (isMainControl(w, kStatusLineId))
        observer_->statusChanged(w.text);
}

bool WindowSystem::setWindowText(HWND window, const char16_t* text) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    setTextLocked(*w, text ? std::u16string(text) : std::u16string());
    return true;
}

int WindowSystem::getWindowText(HWND window, char16_t* buffer, int maxCount) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!buffer || maxCount <= 0) return 0;
    if (!w) {
        buffer[0] = 0;
        return 0;
    }
    size_t n = std::min(w->text.size(), size_t(maxCount - 1));
    std::copy_n(w->text.data(), n, buffer);
    buffer[n] = 0;
    return int(n);
}

int WindowSystem::getWindowTextLength(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? int(w->text.size()) : 0;
}

bool WindowSystem::showWindow(HWND window, int command) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    if (!w) return false;
    bool was = w->visible;
    w->visible = command != SW_HIDE;
    return was;
}

std::u16string WindowSystem::windowClass(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? w->className : std::u16string();
}

uint32_t WindowSystem::windowStyle(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w ? w->style : 0;
}

bool WindowSystem::windowVisible(HWND window) {
    std::lock_guard lock(mutex_);
    Window* w = find(window);
    return w && w->visible;
}

std::vector<HWND> WindowSystem::dialogItems(HWND dialog) {
    std::lock_guard lock(mutex_);
    Window* w = find(dialog);
    return w ? w->children : std::vector<HWND>{};
}

LRESULT WindowSystem::sendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::unique_lock lock(mutex_);
    Window* w = find(window);
    if (!w) return 0;
    switch (message) {
    case WM_SETTEXT:
        setTextLocked(*w, lParam ? std::u16string(reinterpret_cast<const char16_t*>(lParam))
                                 : std::u16string());
        return TRUE;
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_GETTEXT: {
        lock.unlock();
        return getWindowText(window, reinterpret_cast<char16_t*>(lParam), int(wParam));
    }
    default: break;
    }
    if (w->dialog) {
        // Delivered to the dialog's procedure on the calling thread, outside
        // the lock: the procedure may run for a long time.
        DLGPROC procedure = w->procedure;
        lock.unlock();
        return procedure ? procedure(window, message, wParam, lParam) : 0;
    }
    if (w->edit) return editMessage(*w, message, wParam, lParam);
    if (w->trackbar) return trackbarMessage(*w, message, wParam, lParam);
    if (message == BM_CLICK && sameName(w->className, u"Button")) {
        HWND parent = w->parent;
        int id = w->id;
        lock.unlock();
        return sendMessage(parent, WM_COMMAND, WPARAM(uint16_t(id)),
                           reinterpret_cast<LPARAM>(window));
    }
    return 0;
}

LRESULT WindowSystem::editMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    std::u16string& text = w.text;
    w.selStart = std::min(w.selStart, text.size());
    w.selEnd = std::min(w.selEnd, text.size());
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
    case EM_GETLIMITTEXT: return LRESULT(w.limit);
    case EM_SETLIMITTEXT: {
        size_t limit = size_t(uint32_t(wParam));
        w.limit = limit == 0 ? kLargestEditLimit : limit;
        return 0;
    }
    case EM_LINELENGTH: {
        if (!(w.style & ES_MULTILINE)) return LRESULT(text.size());
        int32_t index = asInt32(wParam);
        if (index < 0) {
            // The characters of the selection's lines that are not selected.
            size_t first = lineStart(w.selStart), last = lineEnd(lineStart(w.selEnd));
            return LRESULT((last - first) - (w.selEnd - w.selStart));
        }
        size_t start = lineStart(std::min(size_t(index), text.size()));
        return LRESULT(lineEnd(start) - start);
    }
    case EM_SETSEL: {
        int32_t start = asInt32(wParam), end = asInt32(lParam);
        if (start < 0) {
            w.selStart = w.selEnd; // no selection; the caret stays
            return TRUE;
        }
        size_t s = std::min(size_t(start), text.size());
        size_t e = end < 0 ? text.size() : std::min(size_t(end), text.size());
        if (s > e) std::swap(s, e);
        w.selStart = s;
        w.selEnd = e;
        return TRUE;
    }
    case EM_GETSEL: {
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(w.selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(w.selEnd);
        if (w.selStart > 0xFFFF || w.selEnd > 0xFFFF) return -1;
        return LRESULT(w.selStart | w.selEnd << 16);
    }
    case EM_REPLACESEL: {
        std::u16string insert = lParam ? reinterpret_cast<const char16_t*>(lParam) : u"";
        // The text limit holds for inserted text: what does not fit is cut.
        size_t kept = text.size() - (w.selEnd - w.selStart);
        size_t room = w.limit > kept ? w.limit - kept : 0;
        if (insert.size() > room) insert.resize(room);
        text.replace(w.selStart, w.selEnd - w.selStart, insert);
        w.selStart = w.selEnd = w.selStart + insert.size();
        if (observer_ && isMainControl(w, kLogBoxId)) {
            size_t from = 0;
            while (from < insert.size()) {
                size_t crlf = insert.find(u"\r\n", from);
                if (crlf == std::u16string::npos) {
                    observer_->logLine(insert.substr(from));
                    break;
                }
                observer_->logLine(insert.substr(from, crlf - from));
                from = crlf + 2;
            }
        }
        return 0;
    }
    default: return 0;
    }
}

LRESULT WindowSystem::trackbarMessage(Window& w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case TBM_GETPOS: return w.position;
    case TBM_SETPOS:
        w.position = std::clamp(lParam, w.rangeMin, std::max(w.rangeMin, w.rangeMax));
        return 0;
    case TBM_GETRANGEMIN: return w.rangeMin;
    case TBM_GETRANGEMAX: return w.rangeMax;
    case TBM_SETRANGEMIN: w.rangeMin = lParam; return 0;
    case TBM_SETRANGEMAX:
        w.rangeMax = lParam;
        if (w.position > w.rangeMax) w.position = w.rangeMax;
        return 0;
    case TBM_SETTICFREQ: w.ticFrequency = LPARAM(wParam); return 0;
    case TBM_SETSELSTART: w.selMin = lParam; return 0;
    case TBM_SETSELEND: w.selMax = lParam; return 0;
    case TBM_GETSELSTART: return w.selMin;
    case TBM_GETSELEND: return w.selMax;
    default: return 0;
    }
}

int WindowSystem::messageBox(HWND, const char16_t* text, const char16_t* caption, UINT) {
    // The box is shown to the front-end and dismissed at once with OK.
    std::lock_guard lock(mutex_);
    if (observer_)
        observer_->messageBox(caption ? std::u16string(caption) : std::u16string(u"Error"),
                              text ? std::u16string(text) : std::u16string());
    return IDOK;
}

// --- Cursor ----------------------------------------------------------------------

int WindowSystem::showCursor(bool show) {
    std::lock_guard lock(mutex_);
    cursorCount_ += show ? 1 : -1;
    return cursorCount_;
}

HCURSOR WindowSystem::getCursor() {
    std::lock_guard lock(mutex_);
    return cursor_;
}

HCURSOR WindowSystem::setCursor(HCURSOR cursor) {
    std::lock_guard lock(mutex_);
    HCURSOR previous = cursor_;
    cursor_ = cursor;
    return previous;
}

HCURSOR WindowSystem::loadCursor(HINSTANCE instance, const char16_t* name) {
    // The program has no cursors of its own; only the system's exist.
    if (instance || !isOrdinal(name)) return nullptr;
    uint16_t ordinal = uint16_t(reinterpret_cast<uintptr_t>(name));
    for (uint16_t c : kSystemCursors)
        if (c == ordinal) return cursorHandle(ordinal);
    return nullptr;
}

// --- Resources --------------------------------------------------------------------

HRSRC WindowSystem::findResource(const char16_t* name, const char16_t* type) {
    if (!name || !type) return nullptr;
    // A name is an ordinal, "#number", or a string matched without regard to case.
    auto matches = [](const char16_t* wanted, uint16_t id, const std::u16string& named) {
        if (isOrdinal(wanted))
            return named.empty() && id == uint16_t(reinterpret_cast<uintptr_t>(wanted));
        std::u16string s(wanted);
        if (!s.empty() && s[0] == u'#') {
            uint32_t n = 0;
            for (size_t i = 1; i < s.size(); i++) {
                if (s[i] < u'0' || s[i] > u'9' || n > 0xFFFF) return false;
                n = n * 10 + (s[i] - u'0');
            }
            return s.size() > 1 && named.empty() && n == id;
        }
        return !named.empty() && sameName(s, named);
    };
    for (size_t i = 0; i < resources_.size(); i++) {
        const ResourceEntry& e = resources_[i];
        if (matches(type, e.typeId, e.typeName) && matches(name, e.nameId, e.name))
            return reinterpret_cast<HRSRC>(uintptr_t(i + 1));
    }
    return nullptr;
}

HGLOBAL WindowSystem::loadResource(HRSRC resource) {
    uintptr_t i = reinterpret_cast<uintptr_t>(resource);
    if (i == 0 || i > resources_.size()) return nullptr;
    return resources_[i - 1].data;
}

uint32_t WindowSystem::sizeofResource(HRSRC resource) {
    uintptr_t i = reinterpret_cast<uintptr_t>(resource);
    if (i == 0 || i > resources_.size()) return 0;
    return resources_[i - 1].size;
}

uint32_t WindowSystem::resourceDeviceAddress(HGLOBAL loaded) {
    const ResourceEntry* e = resourceOf(loaded);
    if (!e) return 0;
    const size_t index = size_t(e - resources_.data());
    std::lock_guard lock(resourceMutex_);
    if (auto it = resourceAddresses_.find(index); it != resourceAddresses_.end()) return it->second;

    // The resources lie in the program's slot below its data pages, as the
    // module image would hold them: the first free run of pages from there.
    constexpr uint32_t kPage = Mmu::kPageSize;
    constexpr uint32_t kResourceArea = 0x00180000;
    constexpr uint32_t kResourceAreaEnd = Mmu::kProgramDataOffset;
    const uint32_t pages = std::max<uint32_t>(1, (e->size + kPage - 1) / kPage);
    std::lock_guard machineLock(machine_.machineLock());
    Mmu& mmu = machine_.mmu();
    uint32_t va = 0;
    for (uint32_t start = kResourceArea; start + pages * kPage <= kResourceAreaEnd;
         start += kPage) {
        uint32_t run = 0;
        while (run < pages && !mmu.pageMapped(start + run * kPage))
            run++;
        if (run == pages) {
            va = start;
            break;
        }
        start += run * kPage;
    }
    if (!va) return 0;
    const uint32_t pa = mmu.allocPages(pages);
    if (!pa) return 0;
    if (!mmu.mapRange(va, pa, pages, true, true)) {
        mmu.freePages(pa, pages);
        return 0;
    }
    Bus& bus = machine_.bus();
    for (uint32_t i = 0; i < pages * kPage; i++)
        bus.write8(pa + i, i < e->size ? e->data[i] : 0);
    resourceAddresses_[index] = va;
    return va;
}

} // namespace sim
