#!/usr/bin/env bash
# Checks that the Khronos validation layer, with its synchronisation checks,
# is really active when the Windows tests ask for it: a deliberate hazard has
# to be reported. (The Vulkan cases then run under the layer one by one,
# through run_gtest_case.sh --validation, which fails on any message.)
#
#   run_vulkan_validation.sh TAVRIN_WINTESTS_EXE
#
# Needs what every Wine test needs (DISPLAY on an X server, WINEPREFIX). Wine's
# vulkan-1.dll hands the instance to the host loader, which adds the layer
# named in VK_INSTANCE_LAYERS; its messages go to standard output.
set -u
exe="$1"
export VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation
export VK_LAYER_ENABLES=VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT
log="$(mktemp)"
trap 'rm -f "$log"' EXIT

wine "$exe" --gtest_also_run_disabled_tests --gtest_filter='VulkanBackend.DISABLED_*' >"$log" 2>&1
if ! grep -q 'SYNC-HAZARD-WRITE-AFTER-WRITE' "$log"; then
    echo "FAIL: the validation layer did not report the deliberate hazard; it is not active"
    cat "$log"
    exit 1
fi
echo "the validation layer reported the deliberate hazard"
