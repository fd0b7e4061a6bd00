// The handheld's file system: one host folder, device paths confined to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/crt.h"
#include "sim/handheld.h"
#include "sim/os/kernel.h"
#include "tests/sim/sim_test_util.h"

namespace fs = std::filesystem;

namespace {

// Each test gets its own host tree. The folder root is what the handheld sees; its siblings under
// base are decoys. Their texts ("secret", "host") differ from those inside, so the text a read
// returns shows which file was reached.
class FilesTest : public ::testing::Test {
  protected:
    FilesTest() {
        // The process ID keeps test processes that run at the same time apart; a leftover tree
        // under the same name is removed first.
        base = fs::temp_directory_path() / ("brelk-files-" + std::to_string(getpid()));
        fs::remove_all(base);
        root = base / "root";
        fs::create_directories(root / "etc");
        fs::create_directories(root / "Scripts" / "Deep");
        fs::create_directories(base / "outside");
        write(root / "etc" / "passwd", "inside");
        write(root / "Default.TXT", "default");
        write(root / "Scripts" / "Deep" / "Run.txt", "run");
        write(base / "outside" / "secret", "secret");
        write(base / "etc-passwd", "host");
        sim::Options o = simtest::fastOptions();
        o.root = root;
        machine = std::make_unique<sim::Handheld>(o);
    }
    ~FilesTest() override {
        // Members are destroyed only after this body, so without the reset the machine would
        // outlive its root folder.
        machine.reset();
        fs::remove_all(base);
    }

    // The temporary stream is closed at the end of the statement, so the text is on disk on
    // return. A failed open goes unnoticed: the parent folder must exist.
    static void write(const fs::path& p, const std::string& text) { std::ofstream(p) << text; }

    // The text of a device file, or "<refused>" when it cannot be opened.
    static std::string read(const char* devicePath) {
        FILE* f = crt::fopen(devicePath, "rb");
        if (!f) return "<refused>";
        // Texts longer than 63 bytes would come back cut.
        char buffer[64] = {};
        const size_t n = fread(buffer, 1, sizeof buffer - 1, f);
        crt::fclose(f);
        return std::string(buffer, n);
    }

    fs::path base, root;
    std::unique_ptr<sim::Handheld> machine;
};

struct PathCase {
    const char* devicePath;
    const char* text;
};

TEST_F(FilesTest, DevicePathsResolveInsideTheRoot) {
    // The file outside\secret exists beside the root, so a ".." that climbed out would yield
    // "secret" rather than a refusal.
    const PathCase cases[] = {
        {"\\Default.TXT", "default"},
        {"Default.TXT", "default"},
        {"\\default.txt", "default"}, // names are case-insensitive
        {"\\SCRIPTS\\deep\\RUN.TXT", "run"},
        {"/scripts/Deep/run.txt", "run"}, // slashes separate too
        {"\\Scripts\\.\\Deep\\..\\Deep\\run.txt", "run"},
        {"\\..\\..\\etc\\passwd", "inside"}, // ".." stops at the root
        {"..\\..\\..\\..\\etc\\passwd", "inside"},
        {"\\etc\\..\\..\\Default.txt", "default"},
        {"\\\\etc\\\\passwd", "inside"},
        {"\\..\\outside\\secret", "<refused>"}, // no such file inside the root
        {"\\missing.txt", "<refused>"},
        {"\\etc", "<refused>"}, // a folder is no file
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(read(c.devicePath), c.text) << c.devicePath;
}

TEST_F(FilesTest, HostPathsStayInTheRoot) {
    sim::Kernel& k = machine->kernel();
    // Paths compare by spelling, and the temporary directory may itself lie behind a symlink,
    // hence the canonical form.
    const fs::path realRoot = fs::canonical(root);
    EXPECT_EQ(k.hostPath("\\"), realRoot);
    EXPECT_EQ(k.hostPath(""), realRoot);
    EXPECT_EQ(k.hostPath("\\..\\.."), realRoot);
    // An existing folder takes its spelling on disk (scripts becomes Scripts); a name not found
    // keeps the caller's, as both parts do in the next case.
    EXPECT_EQ(k.hostPath("\\scripts\\new.txt"), realRoot / "Scripts" / "new.txt");
    EXPECT_EQ(k.hostPath("\\nothing\\New.Txt"), realRoot / "nothing" / "New.Txt");
}

TEST_F(FilesTest, NewFilesGoIntoTheMatchingFolder) {
    FILE* f = crt::fopen("\\SCRIPTS\\out.txt", "w");
    ASSERT_NE(f, nullptr);
    fputs("written", f);
    // Closing flushes the buffered text, which the read below depends on.
    EXPECT_EQ(crt::fclose(f), 0);
    EXPECT_TRUE(fs::exists(root / "Scripts" / "out.txt"));
    EXPECT_EQ(read("\\scripts\\OUT.TXT"), "written");
}

TEST_F(FilesTest, SymlinksOutOfTheRootAreRefused) {
    fs::create_directory_symlink(base / "outside", root / "escape");
    fs::create_symlink(base / "etc-passwd", root / "hostfile");
    // The target doesn't exist, so opening this link for writing could create a file outside the
    // root.
    fs::create_symlink(base / "nowhere", root / "dangling");
    fs::create_symlink(root / "etc" / "passwd", root / "alias");
    EXPECT_EQ(read("\\escape\\secret"), "<refused>");
    EXPECT_EQ(read("\\ESCAPE\\secret"), "<refused>");
    EXPECT_EQ(read("\\hostfile"), "<refused>");
    EXPECT_EQ(read("\\alias"), "inside"); // a link that stays inside is followed
    EXPECT_EQ(crt::fopen("\\escape\\new.txt", "w"), nullptr);
    EXPECT_EQ(crt::fopen("\\dangling", "w"), nullptr);
    EXPECT_EQ(crt::fopen("\\DANGLING", "w"), nullptr);
    // A null result alone would not show that nothing was created outside.
    EXPECT_FALSE(fs::exists(base / "outside" / "new.txt"));
    EXPECT_FALSE(fs::exists(base / "nowhere"));
}

TEST_F(FilesTest, AnsiNamesBecomeUtf8OnTheHost) {
    // The host name holds é as the UTF-8 bytes C3 A9; the device names use the single byte E9, or
    // C9 for its capital.
    write(root / "caf\xC3\xA9.txt", "utf8");
    EXPECT_EQ(read("\\caf\xE9.txt"), "utf8");
    EXPECT_EQ(read("\\CAF\xC9.TXT"), "utf8"); // Latin-1 capitals match too
}

TEST_F(FilesTest, BadArgumentsAreRefused) {
    // The C standard leaves null arguments to these calls undefined; the crt versions must return
    // a failure value instead.
    EXPECT_EQ(crt::fopen(nullptr, "r"), nullptr);
    EXPECT_EQ(crt::fopen("\\Default.TXT", nullptr), nullptr);
    EXPECT_EQ(crt::fclose(nullptr), EOF);
}

} // namespace
