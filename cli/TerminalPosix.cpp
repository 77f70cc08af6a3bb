/*
 * Gives the POSIX versions of the terminal helpers. WriteError goes through write(2) with no
 * buffering, StopHere raises SIGSTOP, and AskWithoutEcho reads one line from the controlling
 * terminal with echo turned off.
 */
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/Terminal.h"

namespace cep {

bool IsTerminal(int stream) {
    return isatty(stream) != 0;
}

void WriteError(const char* text) {
    [[maybe_unused]] const auto written = write(kStandardError, text, std::strlen(text));
}

void StopHere() {
    raise(SIGSTOP);
}

std::string AskWithoutEcho(const std::string& prompt) {
    // /dev/tty reaches the terminal even when the standard streams are redirected.
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr)
        return {};
    std::fprintf(tty, "%s", prompt.c_str());
    std::fflush(tty);
    termios saved{};
    const bool quiet = tcgetattr(fileno(tty), &saved) == 0;
    if (quiet) {
        termios silent = saved;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(fileno(tty), TCSAFLUSH, &silent);
    }
    char buffer[256] = {};
    const bool read = std::fgets(buffer, sizeof buffer, tty) != nullptr;
    // The saved settings are restored even when the read failed.
    if (quiet)
        tcsetattr(fileno(tty), TCSAFLUSH, &saved);
    // The Enter key was not echoed, so the newline is written here.
    std::fputc('\n', tty);
    std::fclose(tty);
    std::string answer = read ? buffer : "";
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

}  // namespace cep
