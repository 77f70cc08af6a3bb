/*
 * Gives the Windows versions of the terminal helpers. IsTerminal uses _isatty, WriteError writes
 * unbuffered through _write, and StopHere does nothing. AskWithoutEcho opens the console's own
 * input and output handles, turns echo off while it reads one line, then restores the mode and
 * closes both handles.
 */
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "cli/Terminal.h"

namespace cep {

bool IsTerminal(int stream) {
    return _isatty(stream) != 0;
}

void WriteError(const char* text) {
    [[maybe_unused]] const auto written = _write(kStandardError, text, std::strlen(text));
}

void StopHere() {}

std::string AskWithoutEcho(const std::string& prompt) {
    // The console itself, even when the standard streams are redirected.
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    // If either handle fails, the other one is closed and the answer is empty.
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) {
        if (in != INVALID_HANDLE_VALUE)
            CloseHandle(in);
        if (out != INVALID_HANDLE_VALUE)
            CloseHandle(out);
        return {};
    }
    DWORD written = 0;
    WriteConsoleA(out, prompt.data(), static_cast<DWORD>(prompt.size()), &written, nullptr);
    DWORD saved = 0;
    const bool quiet = GetConsoleMode(in, &saved) != 0;
    if (quiet)
        SetConsoleMode(in, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    char buffer[256] = {};
    DWORD read = 0;
    // At most 255 bytes are read, and `read` gives the count used to build the answer.
    const bool got = ReadConsoleA(in, buffer, sizeof buffer - 1, &read, nullptr) != 0;
    if (quiet)
        SetConsoleMode(in, saved);
    // Echo was off, so the user's Enter produced no line break; this writes one.
    WriteConsoleA(out, "\r\n", 2, &written, nullptr);
    CloseHandle(in);
    CloseHandle(out);
    std::string answer = got ? std::string(buffer, read) : std::string();
    // The trailing CR and LF are dropped so that only the typed text remains.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

}  // namespace cep
