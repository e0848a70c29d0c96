#pragma once
// What the Windows backends share: UTF-8 ↔ UTF-16, the system's error codes
// as errno values, and command-line quoting.
#include <string>

namespace zdl::win {

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& w);
// errno for a GetLastError() code; EIO for one without a counterpart.
int errnoOf(unsigned long code);
int lastErrno();
// One argument quoted for a command line, so the started program's C runtime
// reads it back unchanged.
std::string quoteArg(const std::string& arg);

}  // namespace zdl::win
