// How a file the user named is written on Windows: replaced whole through a
// temporary file beside it, never damaged when something fails; devices and
// named pipes written in place; folders refused; UTF-8 names meant as UTF-8.

#include "OutputFile.h"

#include "FileDescriptors.h"
#include "FormatError.h"
#include "InputFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <windows.h>

namespace velqor::formats {
namespace {

namespace fs = std::filesystem;

class OutputFileWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() /
                ("velqor-out-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // As velqorctl gets it: UTF-8.
    std::string file(const std::u8string& name) const {
        const std::u8string path = (m_dir / name).u8string();
        return std::string(path.begin(), path.end());
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Everything in the folder: a temporary file left behind shows here.
    size_t entries() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {}));
    }
    fs::path m_dir;
};

TEST_F(OutputFileWindowsTest, aFileShallBeReplacedWholeUnderItsUtf8NameInBinary) {
    const std::u8string name = u8"\u6E29\u5EA6 report.csv"; // 温度 report.csv
    std::ofstream(m_dir / name, std::ios::binary) << "an older and longer text\r\n";
    const std::string text = "line\nnext\r\n\x1A after a ^Z";
    EXPECT_EQ(WriteWholeFile(file(name), text), std::nullopt);
    EXPECT_EQ(read(m_dir / name), text); // no CR added, nothing cut at ^Z
    EXPECT_EQ(entries(), 1u);
    // And read back through the same kind of name.
    const int fd = OpenToRead(file(name));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(ReadCapped(fd, "f"), text);
    EXPECT_EQ(CloseFile(fd), 0);

    const std::string fresh = file(u8"new.json");
    EXPECT_EQ(WriteWholeFile(fresh, "{}"), std::nullopt);
    EXPECT_EQ(read(m_dir / "new.json"), "{}");

    // A bare name, and one with forward slashes, as a user types them.
    const fs::path before = fs::current_path();
    fs::current_path(m_dir);
    EXPECT_EQ(WriteWholeFile("bare.json", "bare"), std::nullopt);
    fs::create_directory(m_dir / "sub");
    EXPECT_EQ(WriteWholeFile("sub/slashed.json", "slashed"), std::nullopt);
    fs::current_path(before);
    EXPECT_EQ(read(m_dir / "bare.json"), "bare");
    EXPECT_EQ(read(m_dir / "sub" / "slashed.json"), "slashed");
    EXPECT_EQ(entries(), 4u); // the two files above, bare.json and sub: nothing left behind
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "sub"), {}), 1);
}

TEST_F(OutputFileWindowsTest, withoutCommitOrWhenTheMoveFailsTheTargetShallStayAsItWas) {
    const std::string path = file(u8"keep.json");
    std::ofstream(m_dir / "keep.json", std::ios::binary) << "old";
    {
        OutputFile out;
        ASSERT_EQ(out.open(path), std::nullopt);
        ASSERT_EQ(out.write("half of a new"), std::nullopt);
        EXPECT_EQ(entries(), 2u); // the temporary file beside it
    }
    EXPECT_EQ(read(m_dir / "keep.json"), "old");
    EXPECT_EQ(entries(), 1u);

    // A target another program holds without sharing it cannot be replaced:
    // the failure says so, and neither file is damaged nor left behind.
    HANDLE held = CreateFileW((m_dir / "keep.json").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    OutputFile out;
    ASSERT_EQ(out.open(path), std::nullopt);
    ASSERT_EQ(out.write("new"), std::nullopt);
    const auto failed = out.commit();
    CloseHandle(held);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->refused);
    EXPECT_EQ(failed->message.rfind("cannot write '" + path + "': ", 0), 0u) << failed->message;
    EXPECT_EQ(read(m_dir / "keep.json"), "old");
}

TEST_F(OutputFileWindowsTest, aDeviceShallBeWrittenInPlaceNeverReplaced) {
    for (const std::string& device :
         {std::string("NUL"), std::string("nul"), std::string("\\\\.\\NUL"), file(u8"NUL")}) {
        EXPECT_EQ(WriteWholeFile(device, "gone"), std::nullopt) << device;
    }
    EXPECT_EQ(entries(), 0u);
}

TEST_F(OutputFileWindowsTest, aNamedPipeShallBeWrittenToItsReaderAndRefusedWithoutOne) {
    const std::string name = "\\\\.\\pipe\\velqor-test-" + std::to_string(GetCurrentProcessId());
    const auto nobody = WriteWholeFile(name, "x");
    ASSERT_TRUE(nobody);
    EXPECT_TRUE(nobody->refused);
    EXPECT_EQ(nobody->message, "'" + name + "' is a FIFO that no program reads");

    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_WAIT, 1,
                                   4096, 4096, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    std::string received;
    std::thread reader([&] {
        ConnectNamedPipe(pipe, nullptr);
        char buffer[256];
        DWORD n = 0;
        while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
            received.append(buffer, n);
    });
    EXPECT_EQ(WriteWholeFile(name, "through the pipe"), std::nullopt);
    reader.join();
    CloseHandle(pipe);
    EXPECT_EQ(received, "through the pipe");
}

TEST_F(OutputFileWindowsTest, foldersAndBadNamesShallBeRefusedBeforeAnythingIsWritten) {
    fs::create_directory(m_dir / "folder");
    const auto folder = WriteWholeFile(file(u8"folder"), "x");
    ASSERT_TRUE(folder);
    EXPECT_TRUE(folder->refused);
    EXPECT_EQ(folder->message, "'" + file(u8"folder") + "' is a directory");

    const std::string notUtf8 = file(u8"bad") + "\xFF.json";
    const auto bad = WriteWholeFile(notUtf8, "x");
    ASSERT_TRUE(bad);
    EXPECT_TRUE(bad->refused);

    const std::string missing = file(u8"no such folder") + "\\out.json";
    const auto nowhere = WriteWholeFile(missing, "x");
    ASSERT_TRUE(nowhere);
    EXPECT_FALSE(nowhere->refused);
    EXPECT_EQ(nowhere->error, ENOENT);
    EXPECT_EQ(
        nowhere->message.rfind("cannot create a file in '" + file(u8"no such folder") + "'", 0), 0u)
        << nowhere->message;
    EXPECT_EQ(entries(), 1u); // the folder only
}

TEST_F(OutputFileWindowsTest, aSymbolicLinkShallBeFollowedAndKept) {
    std::ofstream(m_dir / "target.json", std::ios::binary) << "old";
    if (!CreateSymbolicLinkW((m_dir / "link.json").c_str(), (m_dir / "target.json").c_str(), 0))
        GTEST_SKIP() << "no symbolic links here (error " << GetLastError() << ")";
    // Wine makes the link, but shows it as a plain file, not a reparse point.
    const DWORD attributes = GetFileAttributesW((m_dir / "link.json").c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "symbolic links are not shown as reparse points here";
    EXPECT_EQ(WriteWholeFile(file(u8"link.json"), "new"), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(m_dir / "link.json")));
    EXPECT_EQ(read(m_dir / "target.json"), "new");
}

} // namespace
} // namespace velqor::formats
