// The directory rule, ExecutableDirectory, ChangeDirectory and PauseMs on the real system.
#include "platform/platform.h"
#include "platform/posix_platform.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace std::string_literals;

TEST(PathRuleTest, DirectoryOfPath) {
    struct Case {
        std::string path;
        std::string directory;
    };
    // The result is what stands before the last slash, so "/a/b/" gives "/a/b". A path directly
    // under the root keeps its slash: "/bitmap-hello" gives "/", not an empty string, while a name
    // without a slash gives "". The s suffix in the last row keeps the bytes after the zero, which
    // a plain literal would lose.
    const Case cases[] = {
        {"/usr/local/bin/bitmap-hello", "/usr/local/bin"},
        {"/bitmap-hello", "/"},
        {"/", "/"},
        {"bitmap-hello", ""},
        {"", ""},
        {"/opt/my prog/v2.0/hello.bin", "/opt/my prog/v2.0"},
        {"/a/b/", "/a/b"},
        {"//x", "/"},
        {"/d\xE9j\xE0/\xFF\xFE", "/d\xE9j\xE0"},
        {"/with\0zero/x"s, "/with\0zero"s},
    };
    for (const Case& c : cases) EXPECT_EQ(PosixDirectoryOfPath(c.path), c.directory) << c.path;
}

TEST(ExecutableDirectoryTest, IsTheDirectoryOfThisTestBinary) {
    // Both expected values are fixed when the test is compiled, so moving or renaming the test
    // binary makes this fail.
    EXPECT_EQ(ExecutableDirectory(), TEST_BINARY_DIR);
    EXPECT_EQ(LinuxExecutablePath(), std::string(TEST_BINARY_DIR) + "/" + TEST_BINARY_NAME);
}

// Restores the test process's working directory whatever a test does to it.
class ChangeDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { saved = std::filesystem::current_path(); }
    void TearDown() override { std::filesystem::current_path(saved); }
    std::filesystem::path saved;
};

TEST_F(ChangeDirectoryTest, ChangesToTheDirectory) {
    EXPECT_EQ(ChangeDirectory("/usr"), 0);
    EXPECT_EQ(std::filesystem::current_path(), "/usr");
    EXPECT_EQ(ChangeDirectory(TEST_BINARY_DIR), 0);
    EXPECT_EQ(std::filesystem::current_path(), TEST_BINARY_DIR);
}

TEST_F(ChangeDirectoryTest, FailsAndStaysWithoutChanging) {
    // "/usr" is the known starting point: a call that moved first and failed afterwards would show
    // up as a different directory. "/etc/passwd" covers a path that exists but is no directory.
    ASSERT_EQ(ChangeDirectory("/usr"), 0);
    // "/tmp\0/nonexistent" would reach chdir as "/tmp" if the zero byte were not caught.
    const std::string failures[] = {"/tmp\0/nonexistent"s, "/nonexistent-directory", "", "/etc/passwd"};
    for (const std::string& path : failures) {
        EXPECT_EQ(ChangeDirectory(path), -1) << path;
        EXPECT_EQ(std::filesystem::current_path(), "/usr") << path;
    }
}

TEST_F(ChangeDirectoryTest, TakesPathsLongerThanTheKernelLimit) {
    // mkdtemp writes the chosen name over the six X's, so this has to be a writable array.
    char pattern[] = "/tmp/chdir-long-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    std::string path = base;
    // Each component stays under the 255-byte limit for a name, while the whole path passes
    // PATH_MAX (4096): 22 bytes of base plus 25 levels of 201 make 5047.
    const std::string component(200, 'd');
    ASSERT_EQ(chdir(base.c_str()), 0);
    // Built one level at a time, since the whole path is too long for mkdir.
    while (path.size() < 5000) {
        ASSERT_EQ(mkdir(component.c_str(), 0700), 0);
        ASSERT_EQ(chdir(component.c_str()), 0);
        path += "/" + component;
    }
    // Device and inode together identify the directory, so it can be recognised without handing
    // its overlong path to stat.
    struct stat expected = {};
    struct stat actual = {};
    ASSERT_EQ(stat(".", &expected), 0);
    // Leaving the tree first means that only ChangeDirectory can bring the process back to the
    // deepest level.
    ASSERT_EQ(chdir("/"), 0);
    EXPECT_EQ(ChangeDirectory(path), 0);
    ASSERT_EQ(stat(".", &actual), 0);
    EXPECT_EQ(actual.st_ino, expected.st_ino);
    EXPECT_EQ(actual.st_dev, expected.st_dev);
    std::filesystem::remove_all(base);
}

// volatile sig_atomic_t is the type that a signal handler may write while the interrupted code
// reads it.
volatile sig_atomic_t alarms = 0;
void CountAlarm(int) { alarms = alarms + 1; }

TEST(PauseMsTest, SleepsTheWholeTimeAcrossSignals) {
    struct sigaction action = {};
    action.sa_handler = CountAlarm;  // no SA_RESTART: every alarm interrupts the sleep
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    // The first alarm comes after 2000 microseconds and then one every 2000, so about 30 fall
    // within the 60 ms pause.
    itimerval every2ms{{0, 2000}, {0, 2000}};
    ASSERT_EQ(setitimer(ITIMER_REAL, &every2ms, nullptr), 0);
    alarms = 0;
    const auto start = std::chrono::steady_clock::now();
    PauseMs(60);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    itimerval off{};
    // The timer stops before the old handler returns, because SIGALRM's default action would end
    // the test process.
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    // Shows that the sleep really was interrupted; the bound is far below 30 to allow for a slow
    // machine.
    EXPECT_GT(alarms, 3);
    EXPECT_GE(elapsed, std::chrono::milliseconds(60));
}

}  // namespace
