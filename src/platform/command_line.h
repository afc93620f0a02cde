#pragma once
// The command line of a Windows child process. Windows hands a program one string; the C runtime
// (and PowerShell) split it back into arguments by fixed rules about quotes and backslashes, which
// this quoting follows so that every argument, a whole script included, arrives unchanged.
#include <string>
#include <vector>

namespace halvorine::platform {

std::u16string quote_windows_argument(const std::u16string& arg);
// The program and its arguments, each quoted where needed, separated by blanks.
std::u16string windows_command_line(const std::u16string& program, const std::vector<std::u16string>& args);

}  // namespace halvorine::platform
