// Looks at the real program's window from outside, as a player's desktop
// does, and holds a file open as the running game does: used by the smoke
// run of Vantrim.exe and vantrim-cli.exe under Wine.
//   window_check wait <seconds> <width> <height>
//       waits for a visible top-level window titled "Vantrim" and checks
//       that its client area is width x height; prints what it found.
//   window_check close
//       asks that window to close, as its close box does.
//   window_check version <program file>
//       prints the product version in the program's version resource.
//   window_check hold <file> <release file>
//       opens the file, sharing it for reading only (no deleting), prints
//       "held", and keeps it open until the release file exists (at most
//       two minutes).
// Exit code 0 when the check held.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

HWND findWindow()
{
    HWND window = FindWindowW(nullptr, L"Vantrim");
    return window && IsWindowVisible(window) ? window : nullptr;
}

int waitForWindow(int seconds, int width, int height)
{
    HWND window = nullptr;
    for (int waited = 0; !window && waited < seconds * 10; ++waited) {
        window = findWindow();
        if (!window)
            Sleep(100);
    }
    if (!window) {
        std::printf("window_check: no visible window titled \"Vantrim\" after %d s\n", seconds);
        return 1;
    }
    RECT client{};
    GetClientRect(window, &client);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    std::printf("window_check: window \"Vantrim\" shown, client area %d x %d at %ld,%ld\n", clientWidth,
                clientHeight, origin.x, origin.y);
    std::fflush(stdout);
    if (clientWidth != width || clientHeight != height) {
        std::printf("window_check: expected a client area of %d x %d\n", width, height);
        return 1;
    }
    return 0;
}

int closeWindow()
{
    HWND window = findWindow();
    if (!window) {
        std::printf("window_check: no window to close\n");
        return 1;
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
}

// The "ProductVersion" text of a program file's version resource.
int printVersion(const wchar_t* file)
{
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &unused);
    if (size == 0) {
        std::printf("no version resource\n");
        return 1;
    }
    std::wstring info(size / sizeof(wchar_t) + 1, L'\0');
    wchar_t* value = nullptr;
    UINT length = 0;
    if (!GetFileVersionInfoW(file, 0, size, info.data())
        || !VerQueryValueW(info.data(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                           reinterpret_cast<void**>(&value), &length)
        || !value) {
        std::printf("no product version\n");
        return 1;
    }
    std::printf("%ls\n", value);
    return 0;
}

// Holds `file` open as a running game holds its files: others may read it,
// but not write, rename or delete it.
int holdFile(const wchar_t* file, const wchar_t* release)
{
    const HANDLE held = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::printf("window_check: cannot open the file to hold (error %lu)\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    for (int waited = 0; waited < 1200 && GetFileAttributesW(release) == INVALID_FILE_ATTRIBUTES; ++waited)
        Sleep(100);
    CloseHandle(held);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"wait" && argc == 5)
        return waitForWindow(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]));
    if (command == L"close" && argc == 2)
        return closeWindow();
    if (command == L"version" && argc == 3)
        return printVersion(argv[2]);
    if (command == L"hold" && argc == 4)
        return holdFile(argv[2], argv[3]);
    std::printf("usage: window_check wait <seconds> <width> <height> | close | version <file> | hold <file> <release file>\n");
    return 2;
}
