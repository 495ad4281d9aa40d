#pragma once
// Owners of the updater's own kinds of Windows handles (WinHTTP, mapped
// views, hashes, local memory), beside the common ones of core.

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <cstdint>
#include <memory>

#include "core/win32/unique_win_handle.h"

namespace tavrin {

struct InternetHandleTraits {
    using Value = HINTERNET;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { WinHttpCloseHandle(v); }
};
struct MappedViewTraits {
    using Value = void*;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { UnmapViewOfFile(v); }
};
struct HashAlgorithmTraits {
    using Value = BCRYPT_ALG_HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { BCryptCloseAlgorithmProvider(v, 0); }
};
struct HashTraits {
    using Value = BCRYPT_HASH_HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { BCryptDestroyHash(v); }
};
struct LocalMemoryTraits {
    using Value = HLOCAL;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { LocalFree(v); }
};

using InternetHandle = UniqueWinHandle<InternetHandleTraits>;
using MappedView = UniqueWinHandle<MappedViewTraits>;
using HashAlgorithm = UniqueWinHandle<HashAlgorithmTraits>;
using HashObject = UniqueWinHandle<HashTraits>;
using LocalMemory = UniqueWinHandle<LocalMemoryTraits>;

// A process-thread attribute list, deleted and freed together.
class AttributeList {
public:
    explicit AttributeList(DWORD attributeCount);
    ~AttributeList();
    AttributeList(const AttributeList&) = delete;
    AttributeList& operator=(const AttributeList&) = delete;
    LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

// A handle value as it travels in the hand-off and on the command line.
inline std::uint64_t handleNumber(HANDLE handle) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(handle));
}
inline HANDLE handleFromNumber(std::uint64_t number) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
}

}  // namespace tavrin
