// The transcript on stdout shows what the dialog shows, but a control
// character in a text is written out as \xNN: nothing the program prints can
// colour, retitle or clear the operator's terminal, or start a line that
// looks like another item.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/transcript.h"

namespace {

std::string transcriptOf(void (*show)(host::Transcript&)) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    host::Transcript t(f);
    show(t);
    std::rewind(f);
    std::string out;
    for (int c; (c = std::fgetc(f)) != EOF;)
        out += char(c);
    std::fclose(f);
    return out;
}

TEST(Transcript, ControlCharactersAreShownEscaped) {
    EXPECT_EQ(transcriptOf([](host::Transcript& t) {
                  t.logLine(u"A\x1b[31mRED");
                  t.logLine(u"\x1b]0;title\x07 set");
                  t.logLine(u"A\r[status] forged");
                  t.statusChanged(u"tab\tstays, \x7f and \x9b do not, \u00e9 does");
                  t.captionChanged(u"cap\x08tion");
              }),
              "[log] A\\x1b[31mRED\n"
              "[log] \\x1b]0;title\\x07 set\n"
              "[log] A\\x0d[status] forged\n"
              "[status] tab\tstays, \\x7f and \\x9b do not, \xc3\xa9 does\n"
              "[dialog] cap\\x08tion\n");
}

TEST(Transcript, MessageBoxesLineByLineEscaped) {
    EXPECT_EQ(transcriptOf([](host::Transcript& t) {
                  t.messageBox(u"Err\x1bor", u"first\r\nsec\x0bond\n");
              }),
              "[Err\\x1bor] first\n[Err\\x1bor] sec\\x0bond\n");
}

// Console text cut into lines as the console shows it: one text is a line,
// a tab at its end continues the line with the next text, LF and CR LF end
// lines inside a text; what a run leaves open is written at its end.
TEST(Transcript, ConsoleTextAsLines) {
    const struct {
        std::vector<std::u16string> texts;
        std::string shown;
    } cases[] = {
        {{u"one", u"two"}, "[console] one\n[console] two\n"},
        {{u"a0 |\t", u" 1\t", u" 2\t", u" | ab"}, "[console] a0 | 1 2 | ab\n"},
        {{u"first\r\nsecond\n"}, "[console] first\n[console] second\n[console] \n"},
        {{u"col\tumn\t", u"\x1b[2J"}, "[console] col\tumn\\x1b[2J\n"},
        {{u""}, "[console] \n"},
        {{u"left open\t"}, "[console] left open\n"},
        {{u"lines\nthen open\t"}, "[console] lines\n[console] then open\n"},
    };
    for (const auto& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        {
            host::Transcript t(f);
            for (const std::u16string& text : c.texts)
                t.consoleText(text);
            t.endConsoleLine();
        }
        std::rewind(f);
        std::string out;
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            out += char(ch);
        std::fclose(f);
        EXPECT_EQ(out, c.shown) << c.shown;
    }
}

} // namespace
