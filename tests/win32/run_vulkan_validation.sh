#!/usr/bin/env bash
# Runs the Vulkan back end's Windows tests, and those that run compute programs
# through the tests' own harness, with the Khronos validation layer and its
# synchronisation checks enabled, and fails on any message it prints.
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

# The layer must really be active: a deliberate hazard has to be reported.
wine "$exe" --gtest_also_run_disabled_tests --gtest_filter='VulkanBackend.DISABLED_*' >"$log" 2>&1
if ! grep -q 'SYNC-HAZARD-WRITE-AFTER-WRITE' "$log"; then
    echo "FAIL: the validation layer did not report the deliberate hazard; it is not active"
    cat "$log"
    exit 1
fi

# Start-up, a few hundred presents, resizes, full screen and back, minimise,
# shutdown, and the Direct3D 11 programs run as SPIR-V beside the Vulkan ones:
# the tests must pass and the layer must say nothing.
wine "$exe" --gtest_filter='VulkanBackend.*:D3d11ProgramsOnVulkan.*:*/ConversionPictures.*:*/RaycastPictures.*' >"$log" 2>&1
status=$?
cat "$log"
if grep -q -E 'Validation (Error|Warning|Performance Warning)|SYNC-HAZARD' "$log"; then
    echo "FAIL: the validation layer reported the messages above"
    exit 1
fi
exit "$status"
