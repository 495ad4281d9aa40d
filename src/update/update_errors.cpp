#include "update/update_errors.h"

namespace tavrin {

std::string windowsErrorText(std::string_view message, std::uint32_t code, std::string_view systemText) {
    return std::string(message).append(" (Windows ").append(std::to_string(code)).append("): ").append(systemText);
}

std::string cryptoStatusText(std::int32_t status) {
    return "Windows cryptography failed (status " + std::to_string(status) + ").";
}

void throwIfCancelled(const std::atomic<bool>& cancel) {
    if (cancel.load(std::memory_order_seq_cst)) throw std::runtime_error("Update cancelled.");
}

}  // namespace tavrin
