// A stand-in for doctor's tools on Windows, told by its first argument what to do:
//   args ...     prints each further argument (as CommandLineToArgvW reads it), one a line
//   fails TEXT   prints TEXT on standard error and ends with 3
//   hangs        prints "partial" and waits a minute
//   closes       closes both outputs and waits a minute
//   spawns       starts a copy of itself that hangs holding the outputs, and ends

#include "Utf16.h"

#include <string>
#include <windows.h>

namespace {

void Write(DWORD which, const std::string& text) {
    DWORD n = 0;
    WriteFile(GetStdHandle(which), text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
}

std::string Narrow(const wchar_t* wide) {
    const std::wstring w(wide);
    return velqor::Utf16ToUtf8(std::u16string(w.begin(), w.end()));
}

} // namespace

int main() {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv || count < 2)
        return 2;
    const std::wstring what = argv[1];
    if (what == L"args") {
        for (int i = 2; i < count; ++i)
            Write(STD_OUTPUT_HANDLE, Narrow(argv[i]) + "\n");
        return 0;
    }
    if (what == L"fails" && count > 2) {
        Write(STD_ERROR_HANDLE, Narrow(argv[2]));
        return 3;
    }
    if (what == L"hangs") {
        Write(STD_OUTPUT_HANDLE, "partial\n");
        Sleep(60000);
        return 0;
    }
    if (what == L"closes") {
        CloseHandle(GetStdHandle(STD_OUTPUT_HANDLE));
        CloseHandle(GetStdHandle(STD_ERROR_HANDLE));
        Sleep(60000);
        return 0;
    }
    if (what == L"spawns") {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) + L"\" hangs";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &process))
            return 4;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 0;
    }
    return 2;
}
