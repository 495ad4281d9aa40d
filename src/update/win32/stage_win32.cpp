// Staging a release: the private stage folder beside the executable, the
// download, the checks that prove it is the published executable for the
// tag, the helper copy and its start through the hand-off; and the game's
// record of the prepared update with its abandon path.

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>

#include <array>
#include <cwchar>
#include <stdexcept>
#include <thread>

#include "core/utf8_path.h"
#include "update/pe_image_check.h"
#include "update/stage_files.h"
#include "update/update_errors.h"
#include "update/update_handoff.h"
#include "update/update_text.h"
#include "update/https_client.h"
#include "update/win32/update_win32.h"

namespace tavrin {
namespace {

constexpr DWORD helperReadyWaitMs = 15000;
constexpr int stageNameAttempts = 8;

std::string pathText(const std::filesystem::path& path) { return wideToUtf8(fromWindows(path.native())); }

std::wstring currentUserSid() {
    HANDLE rawToken = nullptr;
    checkWindowsCall(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken), "Cannot read the current user");
    Handle token(rawToken);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) throw makeWindowsError("Cannot read the current user SID", GetLastError());
    std::vector<std::uint8_t> buffer(size);
    checkWindowsCall(GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size),
                     "Cannot read the current user SID");
    wchar_t* text = nullptr;
    checkWindowsCall(ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text),
                     "Cannot format the current user SID");
    LocalMemory owner(text);
    return text;
}

// Reads exactly `size` bytes; a short read is a truncated header.
void readHeader(HANDLE file, std::uint8_t* buffer, DWORD size) {
    DWORD read = 0;
    checkWindowsCall(ReadFile(file, buffer, size, &read, nullptr), "Cannot inspect the downloaded executable");
    if (read != size) throw std::runtime_error("The executable has a truncated PE header.");
}

void checkVersionResource(const std::filesystem::path& file, const ReleaseVersion& expected) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0) throw makeWindowsError("The executable has no version resource", GetLastError());
    std::vector<std::uint8_t> data(size);
    checkWindowsCall(GetFileVersionInfoW(file.c_str(), 0, size, data.data()), "Cannot read executable version");
    void* table = nullptr;
    UINT tableLength = 0;
    checkWindowsCall(VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", &table, &tableLength),
                     "Cannot read executable version language");
    const auto* pairs = static_cast<const WORD*>(table);
    const UINT pairCount = tableLength / (2 * sizeof(WORD));
    for (UINT i = 0; i < pairCount; ++i) {
        wchar_t query[64];
        std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", pairs[2 * i], pairs[2 * i + 1]);
        void* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(data.data(), query, &value, &length) &&
            fileVersionMatches(static_cast<const char16_t*>(value), length, expected)) {
            return;
        }
    }
    throw std::runtime_error("The executable's version resource does not match the release tag.");
}

}  // namespace

std::filesystem::path createStageDirectory(const std::filesystem::path& executable) {
    const std::wstring descriptorText =
        L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + currentUserSid() + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    checkWindowsCall(ConvertStringSecurityDescriptorToSecurityDescriptorW(descriptorText.c_str(), SDDL_REVISION_1,
                                                                          &descriptor, nullptr),
                     "Cannot create private update permissions");
    LocalMemory descriptorOwner(descriptor);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};

    for (int attempt = 0; attempt < stageNameAttempts; ++attempt) {
        std::array<std::uint8_t, 16> random{};
        checkCryptoStatus(BCryptGenRandom(nullptr, random.data(), static_cast<ULONG>(random.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
        const std::filesystem::path stage = executable.parent_path() / stageFolderName(random);
        if (CreateDirectoryW(stage.c_str(), &attributes)) return stage;
        const DWORD error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) {
            throw makeWindowsError(
                "Cannot stage an in-place update beside the executable; check installation-directory permissions",
                error);
        }
    }
    throw std::runtime_error("Cannot create a unique private update directory.");
}

std::string sha256File(const std::filesystem::path& path) {
    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file) throw makeWindowsError("Cannot open update for SHA-256 validation", GetLastError());

    BCRYPT_ALG_HANDLE rawAlgorithm = nullptr;
    checkCryptoStatus(BCryptOpenAlgorithmProvider(&rawAlgorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
    HashAlgorithm algorithm(rawAlgorithm);
    DWORD objectLength = 0;
    ULONG written = 0;
    checkCryptoStatus(BCryptGetProperty(algorithm.get(), BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength),
                                        sizeof objectLength, &written, 0));
    std::vector<std::uint8_t> hashObject(objectLength);
    BCRYPT_HASH_HANDLE rawHash = nullptr;
    checkCryptoStatus(BCryptCreateHash(algorithm.get(), &rawHash, hashObject.data(), objectLength, nullptr, 0, 0));
    HashObject hash(rawHash);

    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
        DWORD read = 0;
        checkWindowsCall(ReadFile(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr),
                         "Cannot read update for SHA-256 validation");
        if (read == 0) break;
        checkCryptoStatus(BCryptHashData(hash.get(), buffer.data(), read, 0));
    }
    std::array<std::uint8_t, 32> digest{};
    checkCryptoStatus(BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0));
    return sha256DigestText(digest);
}

void validateDownloadedExe(const std::filesystem::path& path, std::uint64_t expectedSize,
                           const std::string& expectedDigest, const ReleaseVersion& expectedVersion) {
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    checkWindowsCall(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes),
                     "Cannot inspect the downloaded executable");
    const std::uint64_t fileSize =
        (static_cast<std::uint64_t>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
    if (fileSize != expectedSize) {
        throw std::runtime_error("The downloaded executable size does not match GitHub metadata.");
    }
    if (sha256File(path) != expectedDigest) {
        throw std::runtime_error("SHA-256 mismatch. The downloaded executable will not be installed.");
    }

    Handle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr));
    if (!file) throw makeWindowsError("Cannot inspect the downloaded executable", GetLastError());
    std::array<std::uint8_t, dosHeaderSize> dos{};
    readHeader(file.get(), dos.data(), static_cast<DWORD>(dos.size()));
    const std::uint32_t peOffset = checkDosHeader(dos, fileSize);
    LARGE_INTEGER position{};
    position.QuadPart = peOffset;
    checkWindowsCall(SetFilePointerEx(file.get(), position, nullptr, FILE_BEGIN), "Cannot inspect the PE header");
    std::array<std::uint8_t, peHeaderReadSize> pe{};
    readHeader(file.get(), pe.data(), static_cast<DWORD>(pe.size()));
    checkPeHeader(pe);
    file.reset();

    checkVersionResource(path, expectedVersion);
}

PendingUpdate::PendingUpdate() : goEvent(makeUpdateEvent()), cancelEvent(makeUpdateEvent()) {}

PendingUpdate::~PendingUpdate() {
    if (committed) return;  // the helper owns the stage folder now
    if (helperProcess) {
        SetEvent(cancelEvent.get());
        auto process = std::make_shared<Handle>(std::move(helperProcess));
        try {
            std::thread([process, stage = stage] {
                if (WaitForSingleObject(process->get(), INFINITE) == WAIT_OBJECT_0) deleteStageFiles(stage);
            }).detach();
            return;
        } catch (...) {
            // No thread: remove what can be removed now.
        }
    }
    if (!stage.empty()) deleteStageFiles(stage);
}

std::unique_ptr<PendingUpdate> prepareUpdate(const Release& release, const std::filesystem::path& executable,
                                             const std::wstring& restartCommand, const std::wstring& workingDirectory,
                                             const std::atomic<bool>& cancel, std::atomic<std::uint64_t>& downloaded) {
    if (!isNewerThanInstalled(release.version) || !release.assetFault.empty()) {
        throw std::runtime_error("This release is not a newer installable version.");
    }
    auto pending = std::make_unique<PendingUpdate>();
    pending->stage = createStageDirectory(executable);
    const std::filesystem::path download = pending->stage / pathFromUtf8(stageDownloadName);
    {
        Handle file(CreateFileW(download.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) throw makeWindowsError("Cannot create the update download", GetLastError());
        httpsGet(utf8ToWide(release.downloadUrl), cancel, release.size,
                 [&](const std::uint8_t* data, std::uint32_t size) {
                     DWORD written = 0;
                     checkWindowsCall(WriteFile(file.get(), data, size, &written, nullptr),
                                      "Cannot write the downloaded update");
                     if (written != size) {
                         throw std::runtime_error("The update download could not be completely written.");
                     }
                     downloaded.fetch_add(size);
                 });
        checkWindowsCall(FlushFileBuffers(file.get()), "Cannot flush the downloaded executable");
    }
    throwIfCancelled(cancel);
    validateDownloadedExe(download, release.size, release.digest, release.version);

    const std::filesystem::path helper = pending->stage / pathFromUtf8(stageHelperName);
    checkWindowsCall(CopyFileW(executable.c_str(), helper.c_str(), TRUE), "Cannot prepare the temporary update helper");
    throwIfCancelled(cancel);

    // The hand-off: the helper inherits exactly these handles, each with the
    // least access it needs.
    const Handle parent = duplicateInheritable(GetCurrentProcess(), SYNCHRONIZE);
    const Handle readyEvent = makeUpdateEvent();
    const Handle ready = duplicateInheritable(readyEvent.get(), EVENT_MODIFY_STATE);
    const Handle go = duplicateInheritable(pending->goEvent.get(), SYNCHRONIZE);
    const Handle cancelForHelper = duplicateInheritable(pending->cancelEvent.get(), SYNCHRONIZE);
    UpdateHandoffFields fields;
    fields.target = pathText(executable);
    fields.stage = pathText(pending->stage);
    fields.command = wideToUtf8(fromWindows(restartCommand));
    fields.cwd = wideToUtf8(fromWindows(workingDirectory));
    fields.version = release.tag;
    fields.size = release.size;
    fields.digest = release.digest;
    fields.parent = handleNumber(parent.get());
    fields.ready = handleNumber(ready.get());
    fields.go = handleNumber(go.get());
    fields.cancel = handleNumber(cancelForHelper.get());
    const Handle section = writeUpdateHandoff(makeUpdateHandoff(fields));
    const Handle sectionForHelper = duplicateInheritable(section.get(), FILE_MAP_READ);

    const std::u16string commandLine = helperCommandLine(fromWindows(helper.native()), handleNumber(sectionForHelper.get()));
    pending->helperProcess = startUpdateProcess(helper, toWindows(commandLine), workingDirectory,
                                                {parent.get(), ready.get(), go.get(), cancelForHelper.get(),
                                                 sectionForHelper.get()});
    const HANDLE waitFor[] = {readyEvent.get(), pending->helperProcess.get()};
    if (WaitForMultipleObjects(2, waitFor, FALSE, helperReadyWaitMs) != WAIT_OBJECT_0) {
        throw std::runtime_error(
            "The temporary updater could not prepare safely. The running game was left unchanged.");
    }
    throwIfCancelled(cancel);
    return pending;
}

}  // namespace tavrin
