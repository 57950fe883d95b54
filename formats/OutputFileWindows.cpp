#include "OutputFile.h"

#include "Utf16.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace velqor::formats {

namespace {

std::optional<std::wstring> Wide(const std::string& utf8) {
    const auto wide = Utf8ToUtf16(utf8);
    if (!wide)
        return std::nullopt;
    return std::wstring(wide->begin(), wide->end());
}

std::string Narrow(const std::wstring& wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

bool IsSeparator(wchar_t c) {
    return c == L'/' || c == L'\\';
}

// Where the name starts: after the last separator or a drive's colon.
size_t NameStart(const std::wstring& path) {
    const size_t at = path.find_last_of(L"/\\:");
    return at == std::wstring::npos ? 0 : at + 1;
}

// The folder as messages name it: "." for a bare name.
std::string FolderText(const std::wstring& path) {
    std::wstring folder = path.substr(0, NameStart(path));
    if (folder.size() > 1 && IsSeparator(folder.back()) && folder[folder.size() - 2] != L':')
        folder.pop_back();
    return folder.empty() ? "." : Narrow(folder);
}

// A name in the device namespace: \\.\pipe\name, \\.\COM3.
bool IsDeviceSpace(const std::wstring& path) {
    return path.size() > 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'.' &&
           IsSeparator(path[3]);
}

// The device namespace, or one of DOS's device names in any folder and with
// any extension ("nul", "C:\x\con.txt").
bool IsDeviceName(const std::wstring& path) {
    if (IsDeviceSpace(path))
        return true;
    std::wstring name = path.substr(NameStart(path));
    name = name.substr(0, name.find(L'.'));
    while (!name.empty() && name.back() == L' ')
        name.pop_back();
    for (auto& c : name)
        c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (name == device)
            return true;
    return name.size() == 4 && (name.starts_with(L"COM") || name.starts_with(L"LPT")) &&
           name[3] >= L'1' && name[3] <= L'9';
}

bool IsPipeName(const std::wstring& path) {
    const wchar_t prefix[] = L"\\\\.\\pipe\\";
    const size_t length = sizeof prefix / sizeof prefix[0] - 1;
    if (path.size() <= length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        const wchar_t c = path[i] == L'/' ? L'\\' : static_cast<wchar_t>(std::towlower(path[i]));
        if (c != prefix[i])
            return false;
    }
    return true;
}

// The system's own words for an error, without the closing period.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text ? std::wstring(text, n) : std::wstring();
    if (text)
        LocalFree(text);
    while (!message.empty() && (std::iswspace(message.back()) || message.back() == L'.'))
        message.pop_back();
    return message.empty() ? "error " + std::to_string(error) : Narrow(message);
}

// The errno a POSIX call would have given, for callers that tell causes apart.
int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
        return EINVAL;
    default:
        return EIO;
    }
}

WriteFailure SystemFailure(const std::string& path, DWORD error) {
    return {false, ErrnoOf(error), "cannot write '" + path + "': " + SystemMessage(error)};
}

// Where a symbolic link or a junction ends; nothing (and the error) when it
// leads nowhere.
std::optional<std::wstring> FinalPath(const std::wstring& path, DWORD& error) {
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = GetLastError();
        return std::nullopt;
    }
    std::wstring final(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
    if (n >= final.size()) {
        final.resize(n);
        n = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), 0);
    }
    error = GetLastError();
    CloseHandle(h);
    if (n == 0 || n >= final.size())
        return std::nullopt;
    final.resize(n);
    return final;
}

// A link's kind: only symbolic links and junctions are followed; other
// reparse points (a Unix socket among them) are not files to write.
bool IsFollowedLink(const std::wstring& path) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
           data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

// A name for the temporary file that nobody else picks at the same time.
std::wstring TemporaryName(const std::wstring& target, unsigned attempt) {
    static LONG counter = 0;
    const unsigned long long tag =
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
        (static_cast<unsigned long long>(InterlockedIncrement(&counter)) << 16) ^ GetTickCount64() ^
        attempt;
    wchar_t suffix[24];
    swprintf(suffix, 24, L".%012llx", tag & 0xFFFFFFFFFFFFull);
    const size_t start = NameStart(target);
    return target.substr(0, start) + L"." + target.substr(start) + suffix;
}

} // namespace

OutputFile::~OutputFile() {
    discard();
}

void OutputFile::discard() {
    if (m_fd >= 0)
        ::_close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty())
        if (const auto name = Wide(m_temporary))
            DeleteFileW(name->c_str());
    m_temporary.clear();
}

WriteFailure OutputFile::failure(int error) const {
    return {false, error, "cannot write '" + m_path + "': " + std::strerror(error)};
}

std::optional<WriteFailure> OutputFile::open(const std::string& path) {
    discard();
    m_path = path;
    auto target = Wide(path);
    if (!target || target->empty())
        return WriteFailure{true, 0, "'" + path + "' is no valid file name"};

    // A device's name is tried as a device first; a name that only looks like
    // one (Windows 11 no longer reserves "nul.txt") is a file like any other.
    if (IsDeviceName(*target)) {
        const bool deviceSpace = IsDeviceSpace(*target);
        HANDLE h = CreateFileW(target->c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        const DWORD type = h == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : GetFileType(h);
        if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
            m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
            if (m_fd < 0) {
                CloseHandle(h);
                return failure(EMFILE);
            }
            m_target = path;
            return std::nullopt;
        }
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // A pipe's name exists only while a program serves it.
        if (IsPipeName(*target) && error == ERROR_FILE_NOT_FOUND)
            return WriteFailure{true, 0, "'" + path + "' is a FIFO that no program reads"};
        if (error != 0 && (deviceSpace || error != ERROR_FILE_NOT_FOUND))
            return SystemFailure(path, error);
        if (deviceSpace) // a volume or a disk: never written in place
            return WriteFailure{true, 0,
                                "'" + path + "' is neither a file nor a device nor a FIFO"};
    }

    DWORD attributes = GetFileAttributesW(target->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        if (!IsFollowedLink(*target))
            return WriteFailure{true, 0,
                                "'" + path + "' is neither a file nor a device nor a FIFO"};
        DWORD error = 0;
        const auto final = FinalPath(*target, error);
        if (!final)
            return SystemFailure(path, error);
        *target = *final;
        attributes = GetFileAttributesW(target->c_str());
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return WriteFailure{true, 0, "'" + path + "' is a directory"};
    m_target = Narrow(*target);

    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring temporary = TemporaryName(*target, attempt);
        HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            return WriteFailure{false, ErrnoOf(error),
                                "cannot create a file in '" + FolderText(*target) +
                                    "': " + SystemMessage(error)};
        }
        m_temporary = Narrow(temporary);
        m_fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
        if (m_fd < 0) {
            CloseHandle(h);
            DeleteFileW(temporary.c_str());
            m_temporary.clear();
            return failure(EMFILE);
        }
        return std::nullopt;
    }
    return WriteFailure{false, EEXIST,
                        "cannot create a file in '" + FolderText(*target) +
                            "': " + SystemMessage(ERROR_FILE_EXISTS)};
}

std::optional<WriteFailure> OutputFile::write(std::string_view text) {
    while (!text.empty()) {
        const unsigned int chunk =
            static_cast<unsigned int>(std::min<size_t>(text.size(), size_t{1} << 30));
        const int n = ::_write(m_fd, text.data(), chunk);
        if (n < 0)
            return failure(errno);
        if (n == 0)
            return failure(EIO);
        text.remove_prefix(static_cast<size_t>(n));
    }
    return std::nullopt;
}

std::optional<WriteFailure> OutputFile::commit() {
    if (m_temporary.empty()) {
        const int closed = ::_close(m_fd);
        m_fd = -1;
        if (closed != 0)
            return failure(errno);
        return std::nullopt;
    }
    // The data is on the disk before the name points at it: a crash leaves the
    // old file or the new one, never a truncated one.
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(::_get_osfhandle(m_fd))))
        return SystemFailure(m_path, GetLastError());
    const int fd = m_fd;
    m_fd = -1;
    if (::_close(fd) != 0)
        return failure(errno);
    const auto from = Wide(m_temporary), to = Wide(m_target);
    // Write-through: the move is on the disk when it returns, as the folder's
    // fsync makes it on POSIX.
    if (!MoveFileExW(from->c_str(), to->c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return SystemFailure(m_path, GetLastError());
    m_temporary.clear();
    return std::nullopt;
}

} // namespace velqor::formats
