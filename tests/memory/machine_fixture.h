// A fresh simulated handheld per test, with the program's ARM routines, a
// temporary file system root and the console output captured as lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "memory/physmap.h"
#include "output/output.h"
#include "platform/cpu.h"
#include "platform/wince.h"
#include "script/expr.h"
#include "script/script.h"
#include "sim/handheld.h"
#include "tests/support/handheld_fixture.h"

namespace memtest {

using Lines = std::vector<std::string>;

// Console text as a terminal shows it: a text that ends in a tab continues
// the line (the tab dropped), any other text ends it; LF characters inside a
// text end lines too. Alerts show as "[caption] text".
struct Console {
    std::mutex lock;
    std::string stream;

    void add(const char16_t* text, const char16_t* caption) {
        std::lock_guard<std::mutex> g(lock);
        std::string s;
        for (const char16_t* p = text; p && *p; ++p)
            s += *p < 0x100 ? char(*p) : '?';
        if (caption) {
            std::string c;
            for (const char16_t* p = caption; *p; ++p)
                c += char(*p);
            s = "[" + c + "] " + s;
        }
        if (!caption && !s.empty() && s.back() == '\t')
            s.pop_back();
        else
            s += '\n';
        stream += s;
    }
    // The lines so far; an unfinished last line ends in "<open>".
    Lines take() {
        std::lock_guard<std::mutex> g(lock);
        Lines out;
        size_t start = 0;
        for (size_t nl; (nl = stream.find('\n', start)) != std::string::npos; start = nl + 1)
            out.push_back(stream.substr(start, nl - start));
        if (start < stream.size()) out.push_back(stream.substr(start) + "<open>");
        stream.clear();
        return out;
    }
};

inline Console& console() {
    static Console c;
    return c;
}

inline void record(const char16_t* text, const char16_t* caption) {
    console().add(text, caption);
}

// The console's client leaving at a chosen line: while a ConsoleGoneAt is
// alive, the console hook records as usual and throws OutputGone (the way
// a console whose client has gone fails) at the first line that match
// picks for text.
class ConsoleGoneAt {
  public:
    using Match = bool (*)(const std::string& line, const char* text);
    static bool startsWith(const std::string& line, const char* text) {
        return line.rfind(text, 0) == 0;
    }
    static bool is(const std::string& line, const char* text) { return line == text; }
    static bool contains(const std::string& line, const char* text) {
        return line.find(text) != std::string::npos;
    }

    ConsoleGoneAt(const char* text, Match match) {
        text_ = text;
        match_ = match;
        outputHook = hook;
    }
    ~ConsoleGoneAt() {
        outputHook = record;
        text_ = nullptr;
    }
    ConsoleGoneAt(const ConsoleGoneAt&) = delete;
    ConsoleGoneAt& operator=(const ConsoleGoneAt&) = delete;

  private:
    static inline const char* text_ = nullptr;
    static inline Match match_ = nullptr;
    static void hook(const char16_t* text, const char16_t* caption) {
        record(text, caption);
        std::string line;
        for (const char16_t* p = text; p && *p; ++p)
            line += char(*p);
        if (text_ && match_(line, text_)) throw OutputGone{};
    }
};

inline std::string hex(uint32_t v) {
    char b[9];
    snprintf(b, sizeof b, "%08x", v);
    return b;
}

class MachineTest : public ::testing::Test {
  protected:
    void SetUp() override { start("hw6515"); }
    void TearDown() override { stop(); }

    // Replaces the handheld with a fresh one built from profile (a built-in
    // name or a file), on the same file system root, with device captures
    // loaded into it.
    void start(const std::string& profile, const std::vector<sim::Snapshot>& snapshots = {}) {
        stop();
        sim::Options o = testsupport::fastOptions({.code = true});
        o.root = root_.path();
        o.profile = profile;
        o.snapshots = snapshots;
        machine_ = std::make_unique<sim::Handheld>(o);
        physMapForget();
        console().take();
        outputHook = record;
    }

    sim::Handheld& machine() { return *machine_; }

    // Runs one command line (line number 7); the console lines it produced.
    static Lines run(const std::string& line) {
        executeLine(line.c_str(), 7);
        return console().take();
    }

    // Evaluates an expression as a command argument would be (line 7).
    static uint32_t eval(const std::string& text) {
        Scan scan(text.c_str(), 7);
        const CurrentScanScope current(scan);
        uint32_t value = 0xDEADBEEF;
        EXPECT_TRUE(evalExpr(scan, &value)) << text;
        return value;
    }

    // A file of the handheld's file system.
    std::string readFile(const std::string& name) const { return root_.read(name); }
    bool fileExists(const std::string& name) const { return root_.exists(name); }
    void writeFile(const std::string& name, const std::string& bytes) const {
        root_.write(name, bytes);
    }
    const std::filesystem::path& root() const { return root_.path(); }

    // Physically contiguous scratch RAM from the kernel: its program address
    // and physical address.
    struct Scratch {
        uint32_t va = 0;
        uint32_t pa = 0;
    };
    static Scratch scratch(uint32_t size) {
        Scratch s;
        ULONG pa = 0;
        s.va = AllocPhysMem(size, PAGE_READWRITE, 0, 0, &pa);
        s.pa = pa;
        EXPECT_NE(s.va, 0u);
        return s;
    }

  private:
    void stop() {
        if (!machine_) return;
        physUnmapAll();
        outputHook = nullptr;
        console().take();
        machine_.reset();
    }

    testsupport::TempDir root_{"memory"};
    std::unique_ptr<sim::Handheld> machine_;
};

} // namespace memtest
