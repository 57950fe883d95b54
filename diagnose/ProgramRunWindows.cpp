/*
 * Finds a program on PATH and runs it with a time limit, collecting its output, its error text and
 * its exit code. RunProgram starts the tool suspended, puts it into a job and lets it go; two
 * PipeReader threads then gather the texts while the calling thread waits on their events, the
 * deadline and the stop. Once both outputs have ended, the process itself is awaited. On a passed
 * limit or a stop the job is ended first, because the readers can be joined only when their pipes
 * have no writer left.
 */
#include "SystemProbe.h"
#include "WindowsCommandLine.h"

#include "Utf16.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <thread>
#include <windows.h>

namespace velqor::diagnose {

namespace {

// Text that cannot be converted gives an empty string, which IsFile takes as no file.
std::wstring Wide(const std::string& utf8) {
    const auto wide = Utf8ToUtf16(utf8);
    return wide ? std::wstring(wide->begin(), wide->end()) : std::wstring();
}

std::string Narrow(const std::wstring& wide) {
    return Utf16ToUtf8(std::u16string(wide.begin(), wide.end()));
}

bool IsFile(const std::string& path) {
    const std::wstring wide = Wide(path);
    if (wide.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Just text is put in lower case, so end must be given that way: "PING.EXE" matches ".exe", but
// nothing would match ".EXE".
bool EndsWithNoCase(const std::string& text, const std::string& end) {
    if (text.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) != end[i])
            return false;
    return true;
}

// Closes what it holds, whatever happens.
struct Handle {
    HANDLE h = nullptr;
    ~Handle() { reset(); }
    // Clears the member too, so a handle given up early is not closed again by the destructor.
    void reset() {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        h = nullptr;
    }
};

// Reads a pipe to its end on a thread of its own (anonymous pipes have no
// waiting with a time limit), and signals its event when the pipe has ended.
class PipeReader {
public:
    // The thread appends to text, so text must outlive the reader and be left alone until the
    // join. ReadFile fails once the last writer has closed, which ends the loop.
    PipeReader(HANDLE pipe, std::string& text)
        : m_done(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_thread([this, pipe, &text] {
              char buffer[4096];
              DWORD n = 0;
              while (ReadFile(pipe, buffer, sizeof buffer, &n, nullptr) && n > 0)
                  text.append(buffer, n);
              SetEvent(m_done);
          }) {}
    // The join waits for the pipe to end and would hang while a writer lives on.
    ~PipeReader() {
        m_thread.join();
        CloseHandle(m_done);
    }
    HANDLE done() const { return m_done; }
    bool finished() const { return WaitForSingleObject(m_done, 0) == WAIT_OBJECT_0; }

private:
    // Must stay declared before the thread: members are built in that order, and the thread sets
    // this event.
    HANDLE m_done;
    std::thread m_thread;
};

} // namespace

// The TRUE asks for manual reset: once set, the event stays set and wakes later waits as well. A
// failed creation gives 0, which the tests for m_wake > 0 catch.
ProbeStop::ProbeStop()
    : m_wake(reinterpret_cast<std::intptr_t>(CreateEventW(nullptr, TRUE, FALSE, nullptr))) {}

ProbeStop::~ProbeStop() {
    if (m_wake > 0)
        CloseHandle(reinterpret_cast<HANDLE>(m_wake));
}

void ProbeStop::stop() {
    // The flag comes before the event, so a waiter that wakes sees stopped() true.
    m_stopped = true;
    if (m_wake > 0)
        SetEvent(reinterpret_cast<HANDLE>(m_wake));
}

std::string FindProgram(const std::string& name) {
    // A bare name only; and only programs: a .bat or .cmd would run in cmd.exe.
    if (name.empty() || name.find_first_of("/\\:") != std::string::npos)
        return {};
    // "netsh" becomes "netsh.exe", and "tool.bat" becomes "tool.bat.exe", so a script is not
    // picked up by its name.
    const std::string file =
        EndsWithNoCase(name, ".exe") || EndsWithNoCase(name, ".com") ? name : name + ".exe";
    // The first call gives the room needed with the closing null, the second the length without
    // it: for a PATH of "C:\bin" these are 7 and 6, and the resize cuts the null off.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::istringstream list(Narrow(path));
    std::string dir;
    while (std::getline(list, dir, ';')) {
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        // Only whole paths: the current folder is never searched.
        const bool absolute =
            (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) ||
            dir.starts_with("\\\\");
        // "C:tools" hangs on the drive's current folder and "\tools" on the current drive, so both
        // are passed over; "C:\tools" and "\\server\share" are searched.
        if (!absolute)
            continue;
        const std::string candidate =
            dir + (dir.back() == '\\' || dir.back() == '/' ? "" : "\\") + file;
        if (IsFile(candidate))
            return candidate;
    }
    return {};
}

ProgramRun RunProgram(const std::string& name, const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout, const ProbeStop* stop) {
    ProgramRun run;
    const auto stopped = [stop] { return stop && stop->stopped(); };
    if (stopped()) {
        run.found = !FindProgram(name).empty();
        run.stopped = true;
        return run;
    }
    const std::string path = FindProgram(name);
    if (path.empty())
        return run;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto line = WindowsCommandLine(argv);
    if (!line)
        return run;
    // Not const, as CreateProcessW may write into its command line.
    std::wstring commandLine = Wide(*line);
    const std::wstring program = Wide(path);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle outRead, outWrite, errRead, errWrite, input;
    if (!CreatePipe(&outRead.h, &outWrite.h, &inherited, 0) ||
        !CreatePipe(&errRead.h, &errWrite.h, &inherited, 0))
        return run;
    // CreatePipe made both ends inheritable, but the tool needs just the write ends.
    SetHandleInformation(outRead.h, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead.h, HANDLE_FLAG_INHERIT, 0);
    input.h = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                          OPEN_EXISTING, 0, nullptr);
    if (input.h == INVALID_HANDLE_VALUE)
        return run;

    // Only these three handles reach the tool, not whatever else is inheritable.
    HANDLE handles[] = {input.h, outWrite.h, errWrite.h};
    SIZE_T listSize = 0;
    // This call is expected to fail; it reports the size that the list needs.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!InitializeProcThreadAttributeList(list, 1, 0, &listSize))
        return run;
    // The list keeps a pointer to handles, not a copy, so the array has to live until the list is
    // deleted.
    const bool listed = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                  handles, sizeof handles, nullptr, nullptr);

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.h;
    startup.StartupInfo.hStdOutput = outWrite.h;
    startup.StartupInfo.hStdError = errWrite.h;
    startup.lpAttributeList = listed ? list : nullptr;

    // A job of its own: the tool's helpers are ended with it, as a process
    // group is on POSIX, and none outlives the job's handle.
    Handle job;
    job.h = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!job.h ||
        !SetInformationJobObject(job.h, JobObjectExtendedLimitInformation, &limits, sizeof limits))
        return run;

    PROCESS_INFORMATION process{};
    // Suspended, so that the tool is in the job before it runs any code; a helper it started
    // earlier would be outside the job and survive it.
    const DWORD flags =
        CREATE_SUSPENDED | CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0);
    const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        flags, nullptr, nullptr, &startup.StartupInfo, &process);
    DeleteProcThreadAttributeList(list);
    if (!started)
        return run;
    Handle processHandle, thread;
    processHandle.h = process.hProcess;
    thread.h = process.hThread;
    // The tool is still suspended here and has done nothing yet, so it is ended and found stays
    // false.
    if (!AssignProcessToJobObject(job.h, process.hProcess)) {
        TerminateProcess(process.hProcess, 1);
        return run;
    }
    ResumeThread(process.hThread);
    run.found = true;
    // Gives up this side's copies of the write ends, or the pipes would not end when the tool
    // exits.
    outWrite.reset();
    errWrite.reset();
    input.reset();

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A passed deadline gives 0, so -20 ms does not turn into a huge DWORD. The top value,
    // INFINITE - 1, keeps a very long limit from meaning none.
    const auto left = [deadline] {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        return static_cast<DWORD>(std::clamp<long long>(ms.count(), 0, INFINITE - 1));
    };
    const HANDLE stopEvent =
        stop && stop->wake() > 0 ? reinterpret_cast<HANDLE>(stop->wake()) : nullptr;
    bool timedOut = false, ended = false;
    {
        // The destructors at the end of this block join both threads, so run.out and run.err are
        // complete once it is left.
        PipeReader out(outRead.h, run.out), err(errRead.h, run.err);
        // Until both outputs end, the limit passes or the stop comes.
        while (!stopped()) {
            // Built anew each turn: a finished reader's event stays set, and waiting on it again
            // would return at once and spin.
            std::vector<HANDLE> waits;
            for (const PipeReader* reader : {&out, &err})
                if (!reader->finished())
                    waits.push_back(reader->done());
            if (waits.empty())
                break;
            if (stopEvent)
                waits.push_back(stopEvent);
            const DWORD woke = WaitForMultipleObjects(static_cast<DWORD>(waits.size()),
                                                      waits.data(), FALSE, left());
            // A failed wait is treated like a passed limit, so the tool is ended and not waited
            // for any longer.
            if (woke == WAIT_TIMEOUT || woke == WAIT_FAILED) {
                timedOut = true;
                break;
            }
        }
        // A tool may close its output and go on running: its end is awaited
        // within the same limit.
        if (!timedOut && !stopped()) {
            const HANDLE waits[] = {process.hProcess, stopEvent};
            // With both handles set, the lower index is reported, so a tool that has ended counts
            // as ended even if the stop came too. Without a stop event, the count of 1 hides the
            // null handle.
            const DWORD woke = WaitForMultipleObjects(stopEvent ? 2 : 1, waits, FALSE, left());
            ended = woke == WAIT_OBJECT_0;
            timedOut = !ended && !stopped();
        }
        run.stopped = !ended && stopped();
        if (timedOut || run.stopped) {
            // Ends the tool and its helpers, and with them the pipes' last writers.
            TerminateJobObject(job.h, 1);
            // TerminateJobObject does not wait until the processes are gone.
            WaitForSingleObject(process.hProcess, INFINITE);
        }
    }
    DWORD code = 0;
    run.timedOut = timedOut;
    // Asked of a tool that ended within the limit; one that timed out or was stopped gives -1.
    run.exitCode =
        ended && GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    return run;
}

} // namespace velqor::diagnose
