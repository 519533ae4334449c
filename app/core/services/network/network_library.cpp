#include "core/services/network/network_library.h"

#include "core/errors/app_exception.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <atomic>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace kordavel::network {

namespace {

constinit std::atomic<EntryPoint> builtIn{nullptr};

// The folder of the file that holds this code: "data/" for the application library.
QString folderOfThisCode() {
#if defined(_WIN32)
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&folderOfThisCode), &module))
        return {};
    wchar_t path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(module, path, DWORD(std::size(path)));
    if (length == 0 || length >= std::size(path)) return {};
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&folderOfThisCode), &info) == 0 || !info.dli_fname)
        return {};
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
#endif
}

NetworkLibrary& load() {
    if (const EntryPoint entry = builtIn.load())
        if (NetworkLibrary* library = entry(kInterfaceVersion)) return *library;
    const QString path = QDir(folderOfThisCode()).filePath(QStringLiteral("app_network.so"));
    // Kept loaded for the life of the process: its objects and coroutines outlive any caller.
    QLibrary file(path);
    if (!file.load())
        throw AppException(
            QStringLiteral("The network library cannot be loaded: %1").arg(file.errorString()));
    const auto entry = reinterpret_cast<EntryPoint>(file.resolve(kEntryPointName));
    NetworkLibrary* library = entry ? entry(kInterfaceVersion) : nullptr;
    if (!library)
        throw AppException(
            QStringLiteral("The network library %1 is not the one this application was built "
                           "with.")
                .arg(QDir::toNativeSeparators(path)));
    return *library;
}

}  // namespace

NetworkLibrary& library() {
    // A failed load is tried again at the next use.
    static NetworkLibrary& loaded = load();
    return loaded;
}

void useBuiltIn(EntryPoint entry) {
    builtIn.store(entry);
}

}  // namespace kordavel::network
