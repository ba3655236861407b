/*
 * Reads registry text and 32-bit numbers through Win32, either from the real HKEY_LOCAL_MACHINE
 * and HKEY_CURRENT_USER or, for a redirected instance, from two private keys below
 * HKEY_CURRENT_USER that stand in for them. Key paths and value names go from UTF-8 to UTF-16
 * before each query, and text comes back as UTF-8. queryValue opens the key and reads the raw
 * bytes; queryText and readNumber check the stored type before decoding them.
 */
#include "WindowsRegistry.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <climits>
#include <cstring>
#include <vector>

namespace Vantrim::platform {

namespace {

std::wstring toWide(std::string_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    // Size pass: with no buffer the call returns how many UTF-16 units are needed; the length is
    // given explicitly, so no terminating NUL is counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string toUtf8(std::wstring_view text)
{
    if (text.empty() || text.size() > INT_MAX)
        return {};
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

// Owns one open key and closes it when it goes out of scope, so each early return in queryValue
// releases the handle.
class KeyHandle {
public:
    KeyHandle() = default;
    ~KeyHandle()
    {
        if (key_)
            RegCloseKey(key_);
    }
    KeyHandle(const KeyHandle&) = delete;
    KeyHandle& operator=(const KeyHandle&) = delete;
    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// A value's type and data, as stored.
struct StoredValue {
    DWORD type = 0;
    std::vector<BYTE> data;
};

// `view` adds KEY_WOW64_32KEY or KEY_WOW64_64KEY to pick a registry view, or is 0 for the default
// one. nullopt when the key will not open, the value is absent, or it keeps growing.
std::optional<StoredValue> queryValue(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view)
{
    KeyHandle handle;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ | view, handle.out()) != ERROR_SUCCESS)
        return std::nullopt;

    // The value may grow between the size query and the read: retry a few times.
    StoredValue value;
    DWORD size = 0;
    LONG status = RegQueryValueExW(handle.get(), name.c_str(), nullptr, &value.type, nullptr, &size);
    // The first query only sizes. A read that returns ERROR_MORE_DATA has set size to the grown
    // length, so the buffer is resized and read again; after four reads the value is given up. Any
    // other status, such as an absent value on the first query, skips the loop.
    for (int attempt = 0; status == ERROR_SUCCESS || status == ERROR_MORE_DATA; ++attempt) {
        if (attempt == 4)
            return std::nullopt;
        value.data.resize(size);
        status = RegQueryValueExW(handle.get(), name.c_str(), nullptr, &value.type, value.data.data(), &size);
        if (status == ERROR_SUCCESS)
            break;
    }
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    // The read may store fewer bytes than the buffer holds; keep only those.
    value.data.resize(size);
    return value;
}

std::optional<std::string> queryText(HKEY root, const std::wstring& key, const std::wstring& name, REGSAM view)
{
    const std::optional<StoredValue> value = queryValue(root, key, name, view);
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return std::nullopt;

    // The stored data need not end in a NUL, may have several, and may even
    // have an odd length; the text ends at the first NUL.
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    // The division drops a trailing odd byte; empty data gives empty text.
    if (!text.empty())
        memcpy(text.data(), value->data.data(), text.size() * sizeof(wchar_t));
    if (const auto nul = text.find(L'\0'); nul != std::wstring::npos)
        text.resize(nul);
    return toUtf8(text);
}

// The key `key` below the private key `base` that stands for a root.
std::wstring belowBase(const std::wstring& base, const std::wstring& key)
{
    // Example: base Test\Machine with key Software\X gives Test\Machine\Software\X; an empty key
    // gives the base itself.
    return key.empty() ? base : base + L"\\" + key;
}

// Drops backslashes at either end, which RegOpenKeyExW does not accept.
std::wstring keyPath(std::string_view key)
{
    while (!key.empty() && key.front() == '\\')
        key.remove_prefix(1);
    while (!key.empty() && key.back() == '\\')
        key.remove_suffix(1);
    return toWide(key);
}

} // namespace

WindowsRegistry::WindowsRegistry(std::wstring machineKey, std::wstring userKey)
    : machineKey_(std::move(machineKey)), userKey_(std::move(userKey)), redirected_(true)
{
}

std::optional<std::string> WindowsRegistry::readText(RegistryRoot root, std::string_view key,
                                                     std::string_view name) const
{
    const std::wstring wideKey = keyPath(key);
    const std::wstring wideName = toWide(name);
    // Redirected, both roots map to a base key below HKEY_CURRENT_USER, read with no view flag, so
    // the 32-bit view lookup below never applies.
    if (redirected_) {
        const std::wstring& base = root == RegistryRoot::CurrentUser ? userKey_ : machineKey_;
        return queryText(HKEY_CURRENT_USER, belowBase(base, wideKey), wideName, 0);
    }
    if (root == RegistryRoot::CurrentUser)
        return queryText(HKEY_CURRENT_USER, wideKey, wideName, 0);
    if (auto text = queryText(HKEY_LOCAL_MACHINE, wideKey, wideName, KEY_WOW64_32KEY))
        return text;
    return queryText(HKEY_LOCAL_MACHINE, wideKey, wideName, 0);
}

std::optional<std::uint32_t> WindowsRegistry::readNumber(RegistryRoot root, std::string_view key,
                                                         std::string_view name) const
{
    const std::wstring wideKey = keyPath(key);
    const std::wstring wideName = toWide(name);
    std::optional<StoredValue> value;
    if (redirected_) {
        const std::wstring& base = root == RegistryRoot::CurrentUser ? userKey_ : machineKey_;
        value = queryValue(HKEY_CURRENT_USER, belowBase(base, wideKey), wideName, 0);
    } else {
        value = queryValue(root == RegistryRoot::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, wideKey,
                           wideName, KEY_WOW64_64KEY);
    }
    // Only a REG_DWORD of exactly four bytes counts; any other type or size gives nullopt.
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD number = 0;
    memcpy(&number, value->data.data(), sizeof number);
    return number;
}

std::optional<std::string> WindowsRegistry::knownDocumentsFolder() const
{
    // A test's private keys stand for the whole registry; no shell stands
    // behind them.
    if (redirected_)
        return std::nullopt;
    // Without KF_FLAG_DONT_VERIFY the shell also checks that the folder is
    // there, and fails when it is not.
    PWSTR path = nullptr;
    std::optional<std::string> text;
    // An empty path counts as no answer. The path is freed whether or not the call succeeded; when
    // nothing was returned it is null, and CoTaskMemFree does nothing.
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_DEFAULT, nullptr, &path)) && path && *path)
        text = toUtf8(path);
    CoTaskMemFree(path);
    return text;
}

std::filesystem::path WindowsRegistry::toLocalPath(const std::string& text) const
{
    // Text that does not convert gives an empty path, which is not absolute and so names no
    // folder.
    return std::filesystem::path(toWide(text));
}

} // namespace Vantrim::platform
