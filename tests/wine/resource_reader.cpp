// Reads back what Windows itself reads from an executable and from a running program, for the
// Wine tests: `resource_reader file EXE` prints the version record's strings, the icon group's
// image sizes and the manifest; `resource_reader window` prints the DPI awareness of the program's
// window. Output: `name=value` lines, the manifest as `manifest:` lines.
#ifndef UNICODE
#define UNICODE
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

void PrintVersionStrings(const wchar_t* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
    std::vector<char> record(size);
    if (size == 0 || !GetFileVersionInfoW(path, 0, size, record.data())) {
        std::printf("version=none\n");
        return;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(record.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) && fixed != nullptr)
        std::printf("FixedFileVersion=%d.%d.%d.%d\n", HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                    HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS));
    const wchar_t* names[] = {L"CompanyName",    L"FileDescription",  L"FileVersion", L"InternalName",
                              L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const wchar_t* name : names) {
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        wchar_t* value = nullptr;
        if (!VerQueryValueW(record.data(), query.c_str(), reinterpret_cast<void**>(&value), &length)) continue;
        // UTF-8 out, so that the copyright sign reaches the test as it is.
        char bytes[512] = {};
        WideCharToMultiByte(CP_UTF8, 0, value, -1, bytes, sizeof bytes - 1, nullptr, nullptr);
        std::printf("%ls=%s\n", name, bytes);
    }
}

BOOL CALLBACK PrintIconGroup(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR) {
    HRSRC found = FindResourceW(module, name, type);
    const auto* group = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
    if (group == nullptr) return TRUE;
    // The group's header (reserved, type, count), then 14-byte entries starting with width, height.
    const int count = group[4] | (group[5] << 8);
    std::printf("icon=");
    for (int i = 0; i < count; ++i) {
        const int width = group[6 + 14 * i];
        std::printf("%s%d", i == 0 ? "" : ",", width == 0 ? 256 : width);
    }
    std::printf("\n");
    return FALSE;  // the first group is the one Explorer shows
}

void PrintManifest(HMODULE module) {
    HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // RT_MANIFEST
    const auto* text = static_cast<const char*>(LockResource(LoadResource(module, found)));
    if (text == nullptr) return;
    const std::string manifest(text, SizeofResource(module, found));
    std::size_t start = 0;
    while (start < manifest.size()) {
        std::size_t end = manifest.find('\n', start);
        if (end == std::string::npos) end = manifest.size();
        std::printf("manifest:%s\n", manifest.substr(start, end - start).c_str());
        start = end + 1;
    }
}

int PrintWindowAwareness() {
    HWND window = FindWindowW(L"BitmapHelloWindow", nullptr);
    if (window == nullptr) {
        std::printf("window=none\n");
        return 1;
    }
    const DPI_AWARENESS_CONTEXT context = GetWindowDpiAwarenessContext(window);
    std::printf("awareness=%d\n", static_cast<int>(GetAwarenessFromDpiAwarenessContext(context)));
    std::printf("perMonitorV2=%d\n", AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && std::wstring(argv[1]) == L"window") return PrintWindowAwareness();
    if (argc != 3 || std::wstring(argv[1]) != L"file") {
        std::fprintf(stderr, "usage: resource_reader file EXE | resource_reader window\n");
        return 2;
    }
    PrintVersionStrings(argv[2]);
    HMODULE module = LoadLibraryExW(argv[2], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        std::printf("resources=none\n");
        return 1;
    }
    EnumResourceNamesW(module, MAKEINTRESOURCEW(14), PrintIconGroup, 0);  // RT_GROUP_ICON
    PrintManifest(module);
    FreeLibrary(module);
    return 0;
}
