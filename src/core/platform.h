#pragma once
// The few operating-system services the portable core needs. The Windows
// build implements them in core/win32, the native build in core/posix.

#include <filesystem>
#include <string>

#include "core/result.h"

namespace tavrin {

// The folder that holds the running executable; the current directory when it
// cannot be found, "." when that cannot be read either.
std::filesystem::path executableDirectory();

// Moves `from` over `to`, replacing it and writing through. On failure the
// error text is the system error code in decimal.
Result<void> replaceFileWriteThrough(const std::filesystem::path& from, const std::filesystem::path& to);

// Makes the written content of an existing file durable, so that a move that
// reaches the disk after it never exposes an empty or torn file. On failure
// the error text is the system error code in decimal.
Result<void> flushFileToDisk(const std::filesystem::path& path);

}  // namespace tavrin
