#!/usr/bin/env bash
# "tavrin.exe !" with `renderer` "DirectX": where Direct3D 11 cannot start
# (under Wine its swap chain lacks IDXGISwapChain3), the game still opens its
# window, on Vulkan: it saves "Vulkan" as the renderer and ends with exit code
# 0 when the window is closed. With "Vulkan" it starts and saves the same.
. "$(dirname "$0")/lib.sh"
: "${TAVRIN_DRIVER:?}"
dir="$(test_dir)"

app_with_game_data "$dir"

# renderer asked for | renderer saved
while read -r wanted saved; do
    what="renderer $wanted"
    printf '{"width": 640, "renderer": "%s"}' "$wanted" >"$dir/app/config.json"
    start_window "$what" "$dir/data" tavrinClass '!' || continue
    [[ "${width}x${height}" == 640x320 ]] || fail "$what: client area $width x $height"
    code="$(driver close "$hwnd" 30000 | tr -d '\r')" || { fail "$what: close failed"; continue; }
    [[ "$code" == 0 ]] || fail "$what: exit code $code after closing, expected 0"
    [[ "$(config_value renderer)" == "\"$saved\"" ]] ||
        fail "$what: saved renderer $(config_value renderer), expected $saved"
done <<'CASES'
DirectX Vulkan
Vulkan Vulkan
CASES

finish
