// Every example of the help, typed as it is shown on a fresh simulated
// handheld set up as start-up sets it up: it reaches its command or dumper
// and draws no alert (no "[Error]", no "[Warning]") and no complaint about
// its line.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/machine_identity.h"
#include "board/machines.h"
#include "platform/crt.h"
#include "script/tables.h"
#include "tests/support/services_fixture.h"

namespace {

using servicestest::Lines;

// The examples not run here: the boot hands the machine over to a kernel
// (the Linux boot proof runs it), and WMALLOC and VMALLOC grow their request
// a page at a time through the whole free memory, a pass per size: seconds,
// and minutes under the sanitizers, on the simulated 64 MB (tests/alloc/
// runs them).
const std::set<std::string> notRun = {"BOOT2", "BOOTLINUX", "WMALLOC", "VMALLOC"};

struct Example {
    std::string name; // for the test's name
    std::string line;
};

std::vector<Example> examples() {
    std::vector<Example> all;
    for (const Command& command : commandTable) {
        std::string name;
        for (const char* k = command.keyword; *k; ++k)
            if (*k != '|') name += *k;
        if (!notRun.count(name)) all.push_back({name, command.help.example});
    }
    for (const dumperEntry& dumper : dumperTable)
        all.push_back({std::string("DUMP_") + dumper.name, dumper.help.example});
    return all;
}

class HelpExample : public servicestest::ServicesTest,
                    public ::testing::WithParamInterface<Example> {
  protected:
    void SetUp() override {
        ServicesTest::SetUp();
        saved_ = machineIdentity;
        detectRamSize();
        applyMachineDefaults(machineIdentity.detectedMachineType);
        // The script RUNSCRIPT's example runs.
        FILE* f = crt::fopen("boot.txt", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("PRINT \"from boot.txt\"\n", f);
        crt::fclose(f);
    }
    void TearDown() override {
        machineIdentity = saved_;
        ServicesTest::TearDown();
    }

  private:
    MachineIdentity saved_;
};

TEST_P(HelpExample, RunsAsShown) {
    const Lines out = run(GetParam().line);
    for (const std::string& line : out) {
        EXPECT_NE(line.rfind("[Error]", 0), 0u) << GetParam().line << "\n" << line;
        EXPECT_NE(line.rfind("[Warning]", 0), 0u) << GetParam().line << "\n" << line;
        // The complaints of DUMP and RUNSCRIPT are console text on the line.
        EXPECT_NE(line.rfind("line 7: ", 0), 0u) << GetParam().line << "\n" << line;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, HelpExample, ::testing::ValuesIn(examples()),
                         [](const ::testing::TestParamInfo<Example>& info) {
                             return info.param.name;
                         });

} // namespace
