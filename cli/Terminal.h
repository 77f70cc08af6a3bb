#pragma once

#include <string>

namespace cep {

/// The standard streams of the command line, by number (0 in, 2 error).
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardError = 2;

/// True when standard stream `stream` is a terminal (a console on Windows).
bool IsTerminal(int stream);

/// Writes `text` to standard error at once; safe where a signal is taken.
void WriteError(const char* text);

/// Stops the whole process where it stands, as a SIGSTOP from outside
/// would, until it is continued; nothing on Windows.
void StopHere();

/// Asks on the terminal, without echo, after `prompt`; empty when there is
/// no terminal to ask on. The line end is not part of the answer.
std::string AskWithoutEcho(const std::string& prompt);

}  // namespace cep
