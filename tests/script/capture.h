// Records what the command language prints: console text as it is, alerts as
// "[caption] text", one entry per call of the console output hook.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "output/output.h"
#include "script/expr.h"
#include "script/script.h"

namespace scripttest {

inline std::mutex& captureLock() {
    static std::mutex m;
    return m;
}
inline std::vector<std::string>& captured() {
    static std::vector<std::string> lines;
    return lines;
}

inline std::string narrow(const char16_t* s) {
    std::string out;
    for (; s && *s; ++s)
        out += *s < 0x80 ? char(*s) : '?';
    return out;
}

inline void record(const char16_t* text, const char16_t* caption) {
    std::lock_guard<std::mutex> g(captureLock());
    std::string line;
    if (caption) line.append("[").append(narrow(caption)).append("] ");
    captured().push_back(line.append(narrow(text)));
}

using Lines = std::vector<std::string>;

class ScriptTest : public ::testing::Test {
  protected:
    void SetUp() override {
        taken();
        outputHook = record;
    }
    void TearDown() override { outputHook = nullptr; }

    // What was printed since the last call.
    static Lines taken() {
        std::lock_guard<std::mutex> g(captureLock());
        Lines lines;
        lines.swap(captured());
        return lines;
    }

    // Runs one line; the output it produced.
    static Lines run(const std::string& line, int32_t number = 1) {
        executeLine(line.c_str(), number);
        return taken();
    }

    // Evaluates an expression at line 3; nothing when it fails.
    static std::optional<uint32_t> eval(const std::string& text, std::string* rest = nullptr) {
        Scan scan(text.c_str(), 3);
        const CurrentScanScope current(scan);
        uint32_t value = 0;
        const bool ok = evalExpr(scan, &value);
        if (rest) *rest = scan.cursor;
        if (!ok) return std::nullopt;
        return value;
    }
};

} // namespace scripttest
