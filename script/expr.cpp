// The expression evaluator.
//
// A right operand is evaluated at its operator's own level, so it absorbs the
// following operators of the same class: operators of one class group to the
// right (10-3-2 is 10-(3-2)), while multiplicative operators still bind
// tighter than additive ones and unary operators tighter than both.
#include "script/expr.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include "script/tokenizer.h"
#include "script/vars.h"

namespace {

// Every operand and every parenthesis is one more level of recursion. A
// console line has no length limit, so the depth is: a script line (at most
// 199 characters) never comes near it.
constexpr int MAX_DEPTH = 256;
thread_local int depth = 0;

struct DepthGuard {
    DepthGuard() { ++depth; }
    ~DepthGuard() { --depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

bool isAdditive(char c) {
    return c == '+' || c == '-' || c == '|' || c == '^';
}
bool isMultiplicative(char c) {
    return c == '*' || c == '/' || c == '%' || c == '&';
}

uint32_t combine(char op, uint32_t a, uint32_t b) {
    switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '|': return a | b;
    case '^': return a ^ b;
    case '*': return a * b;
    // Division by zero is defined here as 0: nothing the user types may trap.
    case '/': return b ? a / b : 0;
    case '%': return b ? a % b : 0;
    case '&': return a & b;
    }
    return 0;
}

// The operand that a token stands for: a number or a variable.
bool readOperand(Scan& scan, const std::string& token, uint32_t* result) {
    if (token[0] >= '0' && token[0] <= '9') {
        errno = 0;
        char* end = nullptr;
        const unsigned long value = std::strtoul(token.c_str(), &end, 0);
        if (*end != 0) {
            lineAlert(scan, u"Expected a number, got %hs", token.c_str());
            return false;
        }
        *result = (errno == ERANGE || value > 0xFFFFFFFFul) ? 0xFFFFFFFFu : uint32_t(value);
        return true;
    }

    // Built-in variables first, so that a user variable never shadows one.
    if (const varEntry* v = findVariable(token.c_str()))
        return readVariable(*v, scan, result, token.c_str());
    lineAlert(scan, u"Unknown variable '%hs' in expression", token.c_str());
    return false;
}

} // namespace

bool evalExpr(Scan& scan, uint32_t* result, int level, uint32_t flags) {
    const DepthGuard guard;
    if (depth > MAX_DEPTH) {
        lineAlert(scan, u"Expression nested too deeply");
        return false;
    }

    // Operands inherit the parenthesis they are in, but never own it.
    const uint32_t operandFlags = flags & EXPR_IN_PAREN;

    // The token is kept apart: reading a function variable's arguments
    // overwrites the token buffer.
    const std::string token = getToken(scan);
    if (token.empty()) {
        const char c = skipSpaces(scan);
        if (c == 0 || c == ',') return false;
        if (c == '(') {
            ++scan.cursor;
            if (!evalExpr(scan, result, EXPR_WHOLE, EXPR_IN_PAREN | EXPR_OWNS_PAREN)) return false;
        } else if (c == '+' || c == '-' || c == '~') {
            ++scan.cursor;
            if (!evalExpr(scan, result, EXPR_UNARY, operandFlags)) return false;
            if (c == '-')
                *result = 0u - *result;
            else if (c == '~')
                *result = ~*result;
        } else {
            lineAlert(scan, u"Unexpected input '%hs'", scan.cursor);
            return false;
        }
    } else if (!readOperand(scan, token, result)) {
        return false;
    }

    for (;;) {
        const char c = skipSpaces(scan);
        if (isAdditive(c) || isMultiplicative(c)) {
            const int opLevel = isAdditive(c) ? EXPR_ADDITIVE : EXPR_MULTIPLICATIVE;
            if (level > opLevel) return true; // the caller applies it
            ++scan.cursor;
            uint32_t right = 0;
            if (!evalExpr(scan, &right, opLevel, operandFlags)) return false;
            *result = combine(c, *result, right);
            continue;
        }
        if (c == ')') {
            if (!(flags & EXPR_IN_PAREN)) {
                lineAlert(scan, u"Unexpected ')'");
                return false;
            }
            if (flags & EXPR_OWNS_PAREN) ++scan.cursor;
            return true;
        }
        break; // end of line, a blank before the next argument, ",", a letter, a quote
    }

    if (flags & EXPR_IN_PAREN) {
        lineAlert(scan, u"No closing ')'");
        return false;
    }
    return true;
}

bool parseArgs(Scan& scan, const char* name, uint32_t* args, uint32_t count) {
    if (count == 0) return true;
    if (skipSpaces(scan) != '(') {
        lineAlert(scan, u"%hs(%d args) expected", name, count);
        return false;
    }
    const std::string keptName = name; // name may live in the token buffer
    ++scan.cursor;
    for (uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        bool ok = evalExpr(scan, &args[i], EXPR_WHOLE, last ? EXPR_IN_PAREN | EXPR_OWNS_PAREN : 0);
        if (ok && !last) {
            ok = skipSpaces(scan) == ',';
            if (ok) ++scan.cursor;
        }
        if (!ok) {
            lineAlert(scan, u"not enough arguments to function %hs", keptName.c_str());
            return false;
        }
    }
    return true;
}
