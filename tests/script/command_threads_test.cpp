// Two command threads at once: a script that sleeps on the dialog's thread
// holds nothing the remote console needs, so the console answers at once.
// The handheld runs on the real clock, so that SLEEP blocks; once the
// console has answered, the test moves virtual time on and the sleep ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "console/console.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/wince.h"
#include "script/script.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

TEST(CommandThreads, ASleepingScriptDoesNotHoldTheConsole) {
    testsupport::TempDir root("threads");
    root.write("sleep.txt", "PRINT asleep\nSLEEP 5000\nPRINT awake\n");
    sim::Options options = testsupport::fastOptions({.code = true, .resources = true});
    options.clock = sim::ClockMode::Real;
    options.root = root.path();
    sim::Handheld machine(options);
    char16_t savedDir[201];
    std::char_traits<char16_t>::copy(savedDir, programDir, 201);
    programDir[0] = u'\\';
    programDir[1] = 0;

    // The remote console, with a client at its prompt.
    const uint16_t port = contest::freePort();
    std::thread console([port] { consoleServer(reinterpret_cast<LPVOID>(uintptr_t(port))); });
    contest::TelnetClient client;
    ASSERT_TRUE(client.connectWithin(port));
    std::string text;
    ASSERT_TRUE(client.readUntil("Brelk(1)# ", text)) << text;

    // The dialog's thread runs the script; its first line reaches the
    // console before it goes to sleep.
    std::atomic<bool> scriptDone{false};
    std::thread dialog([&] {
        runScript("sleep.txt", true);
        scriptDone = true;
    });
    ASSERT_TRUE(client.readUntil("asleep\r\n", text)) << text;

    // The console answers while the script sleeps.
    client.send("PRINT \"answer %d\" 42\r");
    ASSERT_TRUE(client.readUntil("Brelk(2)# ", text)) << text;
    EXPECT_EQ(text, "PRINT \"answer %d\" 42\r\nanswer 42\r\nBrelk(2)# ");
    EXPECT_FALSE(scriptDone);

    // Five seconds of the handheld's time pass: the script wakes and ends.
    machine.clock().advanceNs(5'000'000'000ull);
    dialog.join();
    EXPECT_TRUE(scriptDone);
    ASSERT_TRUE(client.readUntil("awake\r\n", text)) << text;

    client.send("QUIT\r");
    client.readUntilClosed(text);
    console.join();
    std::char_traits<char16_t>::copy(programDir, savedDir, 201);
}

} // namespace
