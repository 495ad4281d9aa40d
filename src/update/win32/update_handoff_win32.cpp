// The hand-off's Windows side: events, inheritable duplicates with minimal
// access, the shared section and the start of a child that inherits exactly
// the listed handles.

#include <windows.h>

#include <stdexcept>

#include "update/update_errors.h"
#include "update/update_handoff.h"
#include "update/win32/update_win32.h"

namespace tavrin {

Handle makeUpdateEvent() {
    Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) throw makeWindowsError("Cannot create an update event", GetLastError());
    return event;
}

Handle duplicateInheritable(HANDLE source, DWORD access) {
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), source, GetCurrentProcess(), &duplicate, access, TRUE, 0)) {
        throw makeWindowsError("Cannot prepare an update process handle", GetLastError());
    }
    return Handle(duplicate);
}

Handle writeUpdateHandoff(const nlohmann::json& handoff) {
    const std::string text = serializeUpdateHandoff(handoff);
    Handle section(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      static_cast<DWORD>(handoffSectionSize), nullptr));
    if (!section) throw makeWindowsError("Cannot prepare the update handoff", GetLastError());
    MappedView view(MapViewOfFile(section.get(), FILE_MAP_WRITE, 0, 0, handoffSectionSize));
    if (!view) throw std::runtime_error("Cannot map the update handoff.");
    writeHandoffBlock(std::span<std::uint8_t>(static_cast<std::uint8_t*>(view.get()), handoffSectionSize), text);
    return section;
}

nlohmann::json readUpdateHandoff(HANDLE section) {
    MappedView view(MapViewOfFile(section, FILE_MAP_READ, 0, 0, handoffSectionSize));
    if (!view) throw std::runtime_error("Cannot map the update handoff.");
    return readHandoffBlock(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(view.get()), handoffSectionSize));
}

Handle startUpdateProcess(const std::filesystem::path& application, std::wstring commandLine,
                          const std::wstring& workingDirectory, const std::vector<HANDLE>& inherit) {
    if (commandLine.size() >= 32767) throw std::runtime_error("The restart command line is too long.");
    AttributeList attributes(1);
    std::vector<HANDLE> handles = inherit;
    if (!UpdateProcThreadAttribute(attributes.get(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                   handles.size() * sizeof(HANDLE), nullptr, nullptr)) {
        throw makeWindowsError("Cannot isolate update process handles", GetLastError());
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes.get();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(application.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, workingDirectory.c_str(),
                        &startup.StartupInfo, &process)) {
        throw makeWindowsError("Cannot start update process", GetLastError());
    }
    CloseHandle(process.hThread);
    return Handle(process.hProcess);
}

}  // namespace tavrin
