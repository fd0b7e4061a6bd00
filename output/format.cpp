// The program's formatter: the device C library's printf dialect, written
// out by hand so that it works from typed arguments and can never read past
// them or write through a pointer.
//
// Details of the dialect kept here on purpose:
// - "%#x" prints the "0x" prefix even for the value 0 ("0x0"), and "%#o"
//   forces one leading zero.
// - The '0' flag pads every conversion, strings and characters included,
//   unless '-' is given; an integer precision switches it off.
// - "%p" prints the 32-bit value as eight upper-case hexadecimal digits.
// - A conversion character the library does not know is printed as it is.
// - "%n" takes its argument and does nothing with it.
// - A field width is at most 1048576 characters.
// - ll and I64 read a 32-bit value: every value of the command language is
//   a 32-bit number.

#include "output/format.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "output/text_handle.h"
#include "platform/wince.h"

namespace fmt {
namespace {

// Narrow text is in the device's ANSI code page; characters it cannot hold
// become blanks.
std::u16string widen(const std::string& s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::u16string w(size_t(n), u'\0');
    n = MultiByteToWideChar(CP_ACP, 0, s.data(), int(s.size()), w.data(), n);
    w.resize(size_t(std::max(n, 0)));
    return w;
}

std::string narrowText(const std::u16string& w) {
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), nullptr, 0, " ", nullptr);
    if (n <= 0) return {};
    std::string s(size_t(n), '\0');
    n = WideCharToMultiByte(CP_ACP, 0, w.data(), int(w.size()), s.data(), n, " ", nullptr);
    s.resize(size_t(std::max(n, 0)));
    return s;
}

template <class Out> std::basic_string<Out> fromNarrow(const std::string& s);
template <> std::string fromNarrow<char>(const std::string& s) {
    return s;
}
template <> std::u16string fromNarrow<char16_t>(const std::string& s) {
    return widen(s);
}
template <class Out> std::basic_string<Out> fromWide(const std::u16string& s);
template <> std::string fromWide<char>(const std::u16string& s) {
    return narrowText(s);
}
template <> std::u16string fromWide<char16_t>(const std::u16string& s) {
    return s;
}

template <class Out> class Writer {
  public:
    Writer(size_t max) : max_(max) {}
    void put(Out c) {
        if (s_.size() < max_) s_.push_back(c);
    }
    void fill(Out c, size_t n) { s_.append(std::min(n, max_ - s_.size()), c); }
    void append(const std::basic_string<Out>& t) {
        s_.append(t, 0, std::min(t.size(), max_ - s_.size()));
    }
    bool full() const { return s_.size() >= max_; }
    std::basic_string<Out> take() { return std::move(s_); }

  private:
    size_t max_;
    std::basic_string<Out> s_;
};

enum Flags : unsigned {
    LEFT = 1,
    PLUS = 2,
    SPACE = 4,
    ALT = 8,
    ZERO = 16,
};

enum class Size { Default, Short, Char, Long, Wide };

struct Directive {
    unsigned flags = 0;
    size_t width = 0;
    int precision = -1;
    Size size = Size::Default;
};

class Args {
  public:
    explicit Args(std::span<const Arg> args) : args_(args) {}
    const Arg* next() { return i_ < args_.size() ? &args_[i_++] : nullptr; }
    uint32_t number() {
        const Arg* a = next();
        return a && a->kind == Arg::Number ? a->number : 0;
    }

  private:
    std::span<const Arg> args_;
    size_t i_ = 0;
};

// Writes a converted field: padding, prefix (sign or radix), body.
template <class Out>
void emitField(Writer<Out>& w, const Directive& sp, std::string_view prefix,
               const std::basic_string<Out>& body) {
    size_t len = prefix.size() + body.size();
    size_t pad = sp.width > len ? sp.width - len : 0;
    if (!(sp.flags & (LEFT | ZERO))) w.fill(Out(' '), pad);
    for (char c : prefix)
        w.put(Out(c));
    if ((sp.flags & ZERO) && !(sp.flags & LEFT)) w.fill(Out('0'), pad);
    w.append(body);
    if (sp.flags & LEFT) w.fill(Out(' '), pad);
}

template <class Out> void emitInteger(Writer<Out>& w, Directive sp, char conv, uint32_t raw) {
    bool isSigned = conv == 'd' || conv == 'i';
    uint32_t v = raw;
    if (sp.size == Size::Short) v = isSigned ? uint32_t(int32_t(int16_t(raw))) : uint16_t(raw);
    if (sp.size == Size::Char) v = isSigned ? uint32_t(int32_t(int8_t(raw))) : uint8_t(raw);

    // A literal of at most two characters (a std::string here draws false
    // -Wrestrict and -Wmaybe-uninitialized reports from GCC 12 at -O3).
    const char* prefix = "";
    unsigned radix = 10;
    const char* digitSet = "0123456789abcdef";
    if (conv == 'p') {
        sp.precision = 8;
        conv = 'X';
    }
    if (conv == 'x' || conv == 'X') {
        radix = 16;
        if (conv == 'X') digitSet = "0123456789ABCDEF";
        if (sp.flags & ALT) prefix = conv == 'X' ? "0X" : "0x";
    } else if (conv == 'o') {
        radix = 8;
    }

    bool negative = isSigned && int32_t(v) < 0;
    uint32_t magnitude = negative ? 0u - v : v;
    if (isSigned) {
        if (negative)
            prefix = "-";
        else if (sp.flags & PLUS)
            prefix = "+";
        else if (sp.flags & SPACE)
            prefix = " ";
    }

    int precision = sp.precision;
    if (precision < 0)
        precision = 1;
    else
        sp.flags &= ~unsigned(ZERO);
    // More digits than any 32-bit value has are zeros; keep them within the
    // output's bounds.
    precision = std::min(precision, 1024);

    std::string digits;
    while (magnitude != 0) {
        digits.push_back(digitSet[magnitude % radix]);
        magnitude /= radix;
    }
    if (digits.size() < size_t(precision)) digits.append(size_t(precision) - digits.size(), '0');
    if (conv == 'o' && (sp.flags & ALT) && (digits.empty() || digits.back() != '0'))
        digits.push_back('0');
    std::reverse(digits.begin(), digits.end());

    std::basic_string<Out> body(digits.begin(), digits.end());
    emitField(w, sp, prefix, body);
}

template <class Out> std::basic_string<Out> cutTo(std::basic_string<Out> s, int precision) {
    if (precision >= 0 && s.size() > size_t(precision)) s.resize(size_t(precision));
    return s;
}

// A string argument: a text pointer of either width, or a handle.
// The argument's own kind decides how its text is read, whatever width the
// conversion asked for: a mismatch never reads a text the wrong way.
template <class Out> void emitString(Writer<Out>& w, const Directive& sp, const Arg* a) {
    static const std::string nullText = "(null)";
    std::basic_string<Out> body;
    if (!a) {
        // A missing argument prints as the empty text.
    } else if (a->kind == Arg::Narrow) {
        body = a->narrow ? fromNarrow<Out>(cutTo(std::string(a->narrow), sp.precision))
                         : fromNarrow<Out>(cutTo(nullText, sp.precision));
    } else if (a->kind == Arg::Wide) {
        body = a->wide ? fromWide<Out>(cutTo(std::u16string(a->wide), sp.precision))
                       : fromNarrow<Out>(cutTo(nullText, sp.precision));
    } else {
        std::string n;
        std::u16string u;
        bool isWide = false;
        if (a->number != 0 && text::resolve(a->number, &n, &u, &isWide))
            body = isWide ? fromWide<Out>(cutTo(u, sp.precision))
                          : fromNarrow<Out>(cutTo(n, sp.precision));
        else
            body = fromNarrow<Out>(cutTo(nullText, sp.precision));
    }
    emitField(w, sp, std::string(), body);
}

template <class Out> void emitChar(Writer<Out>& w, const Directive& sp, bool wantWide, uint32_t v) {
    std::basic_string<Out> body;
    if (wantWide)
        body = fromWide<Out>(std::u16string(1, char16_t(v)));
    else
        body = fromNarrow<Out>(std::string(1, char(v)));
    if (body.empty()) body.push_back(Out(' '));
    emitField(w, sp, std::string(), body);
}

// A field is never wider than this: an output without a limit (a file)
// must not be asked for gigabytes of padding.
constexpr size_t maxWidth = 1 << 20;

template <class Fmt> bool isDigit(Fmt c) {
    return c >= Fmt('0') && c <= Fmt('9');
}

template <class Fmt, class Out>
std::basic_string<Out> format(const Fmt* f, std::span<const Arg> argList, size_t maxChars) {
    constexpr bool wideFormat = std::is_same_v<Fmt, char16_t>;
    Writer<Out> w(maxChars);
    Args args(argList);
    if (!f) return w.take();

    while (*f && !w.full()) {
        if (*f != Fmt('%')) {
            w.put(Out(*f++));
            continue;
        }
        f++;
        Directive sp;
        for (;; f++) {
            if (*f == Fmt('-'))
                sp.flags |= LEFT;
            else if (*f == Fmt('+'))
                sp.flags |= PLUS;
            else if (*f == Fmt(' '))
                sp.flags |= SPACE;
            else if (*f == Fmt('#'))
                sp.flags |= ALT;
            else if (*f == Fmt('0'))
                sp.flags |= ZERO;
            else
                break;
        }
        if (*f == Fmt('*')) {
            f++;
            int32_t v = int32_t(args.number());
            if (v < 0) {
                sp.flags |= LEFT;
                v = v == INT32_MIN ? INT32_MAX : -v;
            }
            sp.width = std::min<size_t>(size_t(v), maxWidth);
        } else {
            while (isDigit(*f)) {
                sp.width = std::min<size_t>(sp.width * 10 + size_t(*f - Fmt('0')), maxWidth);
                f++;
            }
        }
        if (*f == Fmt('.')) {
            f++;
            sp.precision = 0;
            if (*f == Fmt('*')) {
                f++;
                int32_t v = int32_t(args.number());
                sp.precision = v < 0 ? -1 : v;
            } else {
                while (isDigit(*f)) {
                    sp.precision = int(std::min<int64_t>(
                        int64_t(sp.precision) * 10 + int64_t(*f - Fmt('0')), INT32_MAX));
                    f++;
                }
            }
        }
        // Length prefixes.
        for (bool more = true; more;) {
            switch (*f) {
            case Fmt('h'):
                sp.size = sp.size == Size::Short ? Size::Char : Size::Short;
                f++;
                break;
            case Fmt('l'):
                sp.size = Size::Long; // l and ll: 32-bit values alike
                f++;
                break;
            case Fmt('w'):
                sp.size = Size::Wide;
                f++;
                break;
            case Fmt('L'):
            case Fmt('j'):
            case Fmt('z'):
            case Fmt('t'): f++; break;
            case Fmt('I'):
                if (f[1] == Fmt('6') && f[2] == Fmt('4'))
                    f += 3;
                else if (f[1] == Fmt('3') && f[2] == Fmt('2'))
                    f += 3;
                else
                    f++;
                break;
            default: more = false;
            }
        }
        Fmt conv = *f;
        if (conv == Fmt('\0')) break;
        f++;
        // A text conversion's width: the format's own unless a prefix says
        // otherwise; the upper-case letters take the other width.
        bool wideArg = wideFormat;
        if (sp.size == Size::Short || sp.size == Size::Char) wideArg = false;
        if (sp.size == Size::Long || sp.size == Size::Wide) wideArg = true;
        switch (conv) {
        case Fmt('d'):
        case Fmt('i'):
        case Fmt('u'):
        case Fmt('x'):
        case Fmt('X'):
        case Fmt('o'):
        case Fmt('p'): emitInteger(w, sp, char(conv), args.number()); break;
        case Fmt('c'): emitChar(w, sp, wideArg, args.number()); break;
        case Fmt('C'):
            emitChar(w, sp, sp.size == Size::Default ? !wideFormat : wideArg, args.number());
            break;
        case Fmt('s'):
        case Fmt('S'): emitString(w, sp, args.next()); break;
        case Fmt('n'):
            // Would store the count through a pointer: taken, never written.
            args.next();
            break;
        default:
            // '%' itself, and any character the library does not know.
            w.put(Out(conv));
            break;
        }
    }
    return w.take();
}

} // namespace

std::u16string formatWide(const char16_t* format, std::span<const Arg> args, size_t maxChars) {
    return fmt::format<char16_t, char16_t>(format, args, maxChars);
}

std::string formatNarrow(const char* format, std::span<const Arg> args, size_t maxChars) {
    return fmt::format<char, char>(format, args, maxChars);
}

} // namespace fmt
