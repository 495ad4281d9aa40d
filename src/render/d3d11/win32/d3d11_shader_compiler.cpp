#include "render/d3d11/win32/d3d11_shader_compiler.h"

#include <windows.h>
#include <d3dcompiler.h>

#include <stdexcept>
#include <string>

namespace tavrin {

Microsoft::WRL::ComPtr<ID3DBlob> compileEmbeddedShader(std::string_view source, const char* entry, const char* target) {
    Microsoft::WRL::ComPtr<ID3DBlob> code;
    Microsoft::WRL::ComPtr<ID3DBlob> messages;
    const HRESULT result = D3DCompile(source.data(), source.size(), nullptr, nullptr, nullptr, entry, target,
                                      D3DCOMPILE_ENABLE_STRICTNESS, 0, &code, &messages);
    if (SUCCEEDED(result) && code) return code;
    if (messages && messages->GetBufferSize() > 0) {
        std::string text(static_cast<const char*>(messages->GetBufferPointer()), messages->GetBufferSize());
        while (!text.empty() && text.back() == '\0') text.pop_back();
        OutputDebugStringA(text.c_str());
        throw std::runtime_error("Shader compilation failed: " + text);
    }
    throw std::runtime_error("Failed to compile embedded shader");
}

}  // namespace tavrin
