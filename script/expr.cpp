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

#include "script/script.h"
#include "script/tokenizer.h"
#include "script/vars.h"
#include "shell/output.h"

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
bool readOperand(const char** cursor, const std::string& token, uint32_t* result) {
    if (token[0] >= '0' && token[0] <= '9') {
        errno = 0;
        char* end = nullptr;
        const unsigned long value = std::strtoul(token.c_str(), &end, 0);
        if (*end != 0) {
            conAlert(u"<0>line %d: Expected a number, got %hs", currentLine, token.c_str());
            return false;
        }
        *result = (errno == ERANGE || value > 0xFFFFFFFFul) ? 0xFFFFFFFFu : uint32_t(value);
        return true;
    }

    // Built-in variables first, so that a user variable never shadows one.
    if (findVar(token.c_str(), builtinVars, builtinVarCount))
        return readVariable(token.c_str(), cursor, result, builtinVars, builtinVarCount);
    if (findVar(token.c_str(), userVars, userVarCount))
        return readVariable(token.c_str(), cursor, result, userVars, userVarCount);
    conAlert(u"<0>line %d: Unknown variable '%hs' in expression", currentLine, token.c_str());
    return false;
}

} // namespace

bool evalExpr(const char** cursor, uint32_t* result, int level, uint32_t flags) {
    const DepthGuard guard;
    if (depth > MAX_DEPTH) {
        conAlert(u"<0>line %d: Expression nested too deeply", currentLine);
        return false;
    }

    // Operands inherit the parenthesis they are in, but never own it.
    const uint32_t operandFlags = flags & EXPR_IN_PAREN;

    // The token is kept apart: reading a function variable's arguments
    // overwrites the token buffer.
    const std::string token = getToken(cursor);
    if (token.empty()) {
        const char c = skipSpaces(cursor);
        if (c == 0 || c == ',') return false;
        if (c == '(') {
            ++*cursor;
            if (!evalExpr(cursor, result, EXPR_WHOLE, EXPR_IN_PAREN | EXPR_OWNS_PAREN))
                return false;
        } else if (c == '+' || c == '-' || c == '~') {
            ++*cursor;
            if (!evalExpr(cursor, result, EXPR_UNARY, operandFlags)) return false;
            if (c == '-')
                *result = 0u - *result;
            else if (c == '~')
                *result = ~*result;
        } else {
            conAlert(u"<0>line %d: Unexpected input '%hs'", currentLine, *cursor);
            return false;
        }
    } else if (!readOperand(cursor, token, result)) {
        return false;
    }

    for (;;) {
        const char c = skipSpaces(cursor);
        if (isAdditive(c) || isMultiplicative(c)) {
            const int opLevel = isAdditive(c) ? EXPR_ADDITIVE : EXPR_MULTIPLICATIVE;
            if (level > opLevel) return true; // the caller applies it
            ++*cursor;
            uint32_t right = 0;
            if (!evalExpr(cursor, &right, opLevel, operandFlags)) return false;
            *result = combine(c, *result, right);
            continue;
        }
        if (c == ')') {
            if (!(flags & EXPR_IN_PAREN)) {
                conAlert(u"<0>line %d: Unexpected ')'", currentLine);
                return false;
            }
            if (flags & EXPR_OWNS_PAREN) ++*cursor;
            return true;
        }
        break; // end of line, a blank before the next argument, ",", a letter, a quote
    }

    if (flags & EXPR_IN_PAREN) {
        conAlert(u"<0>line %d: No closing ')'", currentLine);
        return false;
    }
    return true;
}

bool parseArgs(const char** cursor, const char* name, uint32_t* args, uint32_t count) {
    if (count == 0) return true;
    if (skipSpaces(cursor) != '(') {
        conAlert(u"<0>line %d: %hs(%d args) expected", currentLine, name, count);
        return false;
    }
    const std::string keptName = name; // name may live in the token buffer
    ++*cursor;
    for (uint32_t i = 0; i < count; ++i) {
        const bool last = i + 1 == count;
        bool ok =
            evalExpr(cursor, &args[i], EXPR_WHOLE, last ? EXPR_IN_PAREN | EXPR_OWNS_PAREN : 0);
        if (ok && !last) {
            ok = skipSpaces(cursor) == ',';
            if (ok) ++*cursor;
        }
        if (!ok) {
            conAlert(u"<0>line %d: not enough arguments to function %hs", currentLine,
                     keptName.c_str());
            return false;
        }
    }
    return true;
}
