// The default SoundFont built into the program as the resource RCDATA 202,
// read in place from the loaded image.

#include <windows.h>

#include "audio/synth_setup.h"

namespace tavrin {
namespace {

constexpr int defaultSoundFontResource = 202;

}  // namespace

EmbeddedResource readEmbeddedSoundFontResource() {
    EmbeddedResource resource;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(defaultSoundFontResource), MAKEINTRESOURCEW(10));
    if (found == nullptr) return resource;
    const DWORD size = SizeofResource(module, found);
    if (size < 1 || size > 2'147'483'647u) {
        resource.status = EmbeddedResource::Status::invalidSize;
        return resource;
    }
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (data == nullptr) {
        resource.status = EmbeddedResource::Status::unreadable;
        return resource;
    }
    resource.status = EmbeddedResource::Status::found;
    resource.data = std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size);
    return resource;
}

}  // namespace tavrin
