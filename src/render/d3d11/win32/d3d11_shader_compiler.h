#pragma once
// Compiles one of the embedded HLSL programs at run time through d3dcompiler.

#include <d3dcommon.h>
#include <wrl/client.h>

#include <string_view>

namespace tavrin {

// Compiles `source` for `entry` and `target` (for example "main", "cs_5_0")
// with strictness on. A failure writes the compiler's messages to the
// debugger output and throws "Shader compilation failed: <messages>", or
// "Failed to compile embedded shader" when there are none.
Microsoft::WRL::ComPtr<ID3DBlob> compileEmbeddedShader(std::string_view source, const char* entry, const char* target);

}  // namespace tavrin
