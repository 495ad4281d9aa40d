#pragma once
// Owners of Windows handles: each releases its handle with the call that
// matches how it was made, on every way out, exceptions included. Move-only.

#include <windows.h>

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
struct LibraryTraits {
    using Value = HMODULE;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { FreeLibrary(v); }
};
// Fonts, brushes, pens, bitmaps and regions: DeleteObject. An object must be
// selected out of every device context before its owner lets it go.
template <class Object>
struct GdiObjectTraits {
    using Value = Object;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { DeleteObject(v); }
};
// A memory device context made with CreateCompatibleDC.
struct MemoryDcTraits {
    using Value = HDC;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { DeleteDC(v); }
};
// An icon or cursor the program made (CreateIconIndirect, or LoadImage
// without LR_SHARED); a shared one the system owns needs no owner.
struct IconTraits {
    using Value = HICON;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { DestroyIcon(v); }
};
struct HookTraits {
    using Value = HHOOK;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { UnhookWindowsHookEx(v); }
};
// A menu that is no window's menu bar and no popup of another menu.
struct MenuTraits {
    using Value = HMENU;
    static Value empty() { return nullptr; }
    static bool valid(Value v) { return v != nullptr; }
    static void close(Value v) { DestroyMenu(v); }
};

using Handle = UniqueWinHandle<KernelHandleTraits>;
using LoadedLibrary = UniqueWinHandle<LibraryTraits>;
using UniqueFont = UniqueWinHandle<GdiObjectTraits<HFONT>>;
using UniqueBrush = UniqueWinHandle<GdiObjectTraits<HBRUSH>>;
using UniquePen = UniqueWinHandle<GdiObjectTraits<HPEN>>;
using UniqueBitmap = UniqueWinHandle<GdiObjectTraits<HBITMAP>>;
using UniqueMemoryDc = UniqueWinHandle<MemoryDcTraits>;
using UniqueIcon = UniqueWinHandle<IconTraits>;
using UniqueHook = UniqueWinHandle<HookTraits>;
using UniqueMenu = UniqueWinHandle<MenuTraits>;

// Selects an object into a device context and selects the previous one back
// when it goes out of scope, so the object can be deleted afterwards.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace tavrin
