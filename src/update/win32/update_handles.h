#pragma once
// Owners of the updater's Windows handles: each closes its handle on every
// way out, exceptions included.

#include <windows.h>
#include <bcrypt.h>
#include <winhttp.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace tavrin {

template <class Traits>
class UniqueWinHandle {
public:
    using Value = typename Traits::Value;
    UniqueWinHandle() = default;
    explicit UniqueWinHandle(Value value) : value_(value) {}
    ~UniqueWinHandle() { reset(); }
    UniqueWinHandle(UniqueWinHandle&& other) noexcept : value_(std::exchange(other.value_, Traits::empty())) {}
    UniqueWinHandle& operator=(UniqueWinHandle&& other) noexcept {
        if (this != &other) {
            reset();
            value_ = std::exchange(other.value_, Traits::empty());
        }
        return *this;
    }
    UniqueWinHandle(const UniqueWinHandle&) = delete;
    UniqueWinHandle& operator=(const UniqueWinHandle&) = delete;

    Value get() const { return value_; }
    explicit operator bool() const { return Traits::valid(value_); }
    Value release() { return std::exchange(value_, Traits::empty()); }
    void reset(Value value = Traits::empty()) {
        if (Traits::valid(value_)) Traits::close(value_);
        value_ = value;
    }

private:
    Value value_ = Traits::empty();
};

struct KernelHandleTraits {
    using Value = HANDLE;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr && v != INVALID_HANDLE_VALUE; }
    static void close(Value v) { CloseHandle(v); }
};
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
struct LibraryTraits {
    using Value = HMODULE;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { FreeLibrary(v); }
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

using Handle = UniqueWinHandle<KernelHandleTraits>;
using InternetHandle = UniqueWinHandle<InternetHandleTraits>;
using MappedView = UniqueWinHandle<MappedViewTraits>;
using LoadedLibrary = UniqueWinHandle<LibraryTraits>;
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
