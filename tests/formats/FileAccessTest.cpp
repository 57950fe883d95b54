// How both tools write the file a user named and read the one they were given:
// each kind of target written as it must be and left as it was, and a reader
// that stops at its cap.

#include "FormatError.h"
#include "InputFile.h"
#include "OutputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace velqor::formats {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, the same as an empty file.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The stream is a temporary, closed at the end of the statement, so the text is written out before
// the caller goes on. Whatever the file held before is cut off first.
void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Gives each test a new folder of its own, so that a count of its entries shows whether a write
// left anything behind.
class FileAccessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the X's, so this must be an array of its own and
        // not a pointer to a literal.
        char pattern[] = "/tmp/velqor-files-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    // remove_all removes symbolic links themselves and does not follow them to their targets.
    void TearDown() override { fs::remove_all(m_dir); }
    std::string file(const std::string& name) const { return m_dir + "/" + name; }
    // Everything in the folder but the names given: no temporary file is left.
    size_t entries() const {
        // Counts the names directly in the folder, including those the test made itself, so each
        // test expects its own files in the number. The contents of subfolders are not counted.
        return static_cast<size_t>(std::distance(fs::directory_iterator(m_dir), {}));
    }

    std::string m_dir;
};

// Covers an existing file, a new one, a link to a file and a link whose target does not exist yet.
// Writing through a link must change or create the target and leave the link a link.
TEST_F(FileAccessTest, RegularFilesAndLinksAreReplacedWholeKeepingModeAndLink) {
    const std::string regular = file("old.json"), fresh = file("new.json");
    const std::string linked = file("target.json"), link = file("link.json");
    const std::string dangling = file("dangling.json"), later = file("later.json");
    Put(regular, "old");
    ::chmod(regular.c_str(), 0640);
    Put(linked, "old");
    // A relative target is resolved from the link's own folder, not from the working directory, so
    // a writer that reads the link itself has to join the two.
    fs::create_symlink("target.json", link); // relative, as ln -s makes it
    // Nothing exists at later until the write through this link creates it.
    fs::create_symlink(later, dangling);
    const struct {
        std::string path;    // what is named
        std::string written; // where the text must land
    } cases[] = {{regular, regular}, {fresh, fresh}, {link, linked}, {dangling, later}};
    for (const auto& c : cases) {
        EXPECT_EQ(WriteWholeFile(c.path, "new text"), std::nullopt) << c.path;
        EXPECT_EQ(Slurp(c.written), "new text") << c.path;
        // symlink_status does not follow links, so this fails if a link stands where the text
        // should have landed.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.written))) << c.path;
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dangling)));
    struct stat info {};
    ASSERT_EQ(::stat(regular.c_str(), &info), 0);
    // The mask drops the file type and keeps the permission bits. A replaced file must keep the
    // 0640 it had, not get the mode of the file that took its place.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // The six are regular, fresh, linked, link, dangling and later; a seventh would be a temporary
    // file.
    EXPECT_EQ(entries(), 6u);
}

TEST_F(FileAccessTest, WithoutCommitTheTargetStaysAsItWas) {
    const std::string path = file("backup.json");
    Put(path, "old");
    {
        // The inner block destroys the OutputFile without a commit. That has to discard the
        // half-written text and also remove any temporary file, which the count of 1 shows.
        OutputFile out;
        ASSERT_EQ(out.open(path), std::nullopt);
        ASSERT_EQ(out.write("half of it"), std::nullopt);
    }
    EXPECT_EQ(Slurp(path), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileAccessTest, ADeviceNodeIsWrittenInPlaceNeverReplacedOrChmodded) {
    const std::string node = file("null");
    // The null device's numbers: what is written there goes nowhere.
    if (::mknod(node.c_str(), S_IFCHR | 0620, ::makedev(1, 3)) != 0)
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
    // On a file system mounted with nodev the node can be made but not opened. Trying it first
    // turns that into a skip instead of a failure of the code under test.
    const int probe = ::open(node.c_str(), O_WRONLY);
    if (probe < 0)
        GTEST_SKIP() << "device nodes cannot be opened in " << m_dir
                     << " (nodev?): " << std::strerror(errno);
    ::close(probe);
    // The state is taken from the node and not from the 0620 asked for, because the umask may have
    // cleared bits of it.
    struct stat before {};
    ASSERT_EQ(::lstat(node.c_str(), &before), 0);
    EXPECT_EQ(WriteWholeFile(node, "to the device"), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::lstat(node.c_str(), &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    EXPECT_EQ(info.st_mode, before.st_mode); // the umask's mode, not a file's
    // The same inode number shows that this is still the same node, not a new one put in its place
    // with equal device numbers.
    EXPECT_EQ(info.st_ino, before.st_ino);
    EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileAccessTest, AFifoIsWrittenInPlaceToItsReader) {
    const std::string fifo = file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader is there first, so the write's open does not wait; the text
    // fits the pipe's buffer, so nothing waits for the reader either.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(WriteWholeFile(fifo, "line one\nline two\n"), std::nullopt);
    char buffer[64] = {};
    // One read is enough: the text is 18 bytes and is already in the pipe when WriteWholeFile
    // returns.
    const ssize_t n = ::read(reader, buffer, sizeof buffer);
    ::close(reader);
    // A failed read returns -1, which would become a huge length once cast to size_t; max turns it
    // into an empty string, and the comparison fails cleanly.
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(std::max<ssize_t>(n, 0))),
              "line one\nline two\n");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileAccessTest, AFifoThatNoProgramReadsIsRefusedAtOnce) {
    const std::string fifo = file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A shell's ">" would wait here for a reader, with no word.
    OutputFile out;
    // Calls open by itself to show that the refusal comes there, before any text is handed over.
    const auto failed = out.open(fifo);
    ASSERT_TRUE(failed);
    // refused marks a target that is turned down for what it is; the missing folder further down
    // fails with refused false and an errno instead.
    EXPECT_TRUE(failed->refused);
    EXPECT_EQ(failed->message, "'" + fifo + "' is a FIFO that no program reads");
    struct stat info {};
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_EQ(entries(), 1u);
}

TEST_F(FileAccessTest, FoldersAndSocketsAreRefusedAndLeftAlone) {
    const std::string folder = file("folder"), socketPath = file("socket"), link = file("link");
    fs::create_directory(folder);
    // The link is judged by what it points to, yet the message has to name the path the user gave,
    // not the folder behind it.
    fs::create_symlink(folder, link);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and the copy stops one byte short of the array, so the path always
    // ends in a null.
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    // bind is what creates the socket's name in the folder; closing the descriptor does not remove
    // it, so it can still be checked afterwards.
    ASSERT_EQ(::bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const struct {
        std::string path;
        const char* said;
    } cases[] = {{folder, "is a directory"},
                 {link, "is a directory"},
                 {socketPath, "is neither a file nor a device nor a FIFO"}};
    for (const auto& c : cases) {
        const auto failed = WriteWholeFile(c.path, "text");
        ASSERT_TRUE(failed) << c.path;
        EXPECT_TRUE(failed->refused) << c.path;
        EXPECT_EQ(failed->message, "'" + c.path + "' " + c.said);
    }
    ::close(s);
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(folder)));
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
    EXPECT_TRUE(fs::is_socket(fs::symlink_status(socketPath)));
    // An empty folder shows that no temporary file was left inside it, which entries would not
    // notice.
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(entries(), 3u);
}

TEST_F(FileAccessTest, AFolderThatCannotBeWrittenFailsAtOpen) {
    const auto failed = WriteWholeFile(file("missing/out.json"), "text");
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->refused);
    // The system's error is kept as a number besides the text, so a caller can tell the cause
    // without reading the message.
    EXPECT_EQ(failed->error, ENOENT);
    EXPECT_EQ(failed->message,
              "cannot create a file in '" + file("missing") + "': No such file or directory");
}

// The cap is inclusive: 16 bytes pass under a cap of 16 and 17 do not. An input that is too large
// must throw and not come back shortened.
TEST_F(FileAccessTest, TheReaderStopsAtItsCap) {
    const std::string path = file("input.json");
    const struct {
        size_t size;
        size_t cap;
        const char* said; // nothing: read whole
    } cases[] = {
        {0, 16, nullptr},
        {16, 16, nullptr},
        {17, 16, "'input.json' is larger than 16 bytes"},
        {(size_t{1} << 16) + 1, size_t{1} << 16, "'input.json' is larger than 65536 bytes"},
    };
    for (const auto& c : cases) {
        Put(path, std::string(c.size, 'x'));
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        if (c.said) {
            try {
                (void)ReadCapped(fd, "'input.json'", c.cap);
                ADD_FAILURE() << c.size << " bytes were read under a cap of " << c.cap;
            } catch (const FormatError& e) {
                // The label given to ReadCapped appears in the message as it stands, quotes
                // included; the data comes from the descriptor alone.
                EXPECT_STREQ(e.what(), c.said);
            }
        } else {
            EXPECT_EQ(ReadCapped(fd, "'input.json'", c.cap).size(), c.size);
        }
        ::close(fd);
    }
    // A folder can be opened for reading on Linux but read then fails, and that failure too must
    // arrive as a FormatError.
    const int folder = ::open(m_dir.c_str(), O_RDONLY);
    EXPECT_THROW((void)ReadCapped(folder, "'dir'"), FormatError);
    ::close(folder);
}

} // namespace
} // namespace velqor::formats
