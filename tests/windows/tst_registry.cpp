// The Win32 registry source against a real registry: the two values the
// program reads, stored by the system's own reg tool (the runner does that
// before the run and passes the texts in VANTRIM_TEST_INSTALLDIR and
// VANTRIM_TEST_PERSONAL), value forms and views the test stores itself, and
// the shell's Documents folder.

#include "Check.h"
#include "platform/registry/WindowsRegistry.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace Vantrim::platform;

namespace {

const std::string bf2Key = "Software\\Electronic Arts\\EA Games\\Battlefield 2";
const std::string shellFoldersKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t* const testKey = L"Software\\Vantrim Windows Tests";

std::string environmentText(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || !*value)
        wintest::fail(__FILE__, __LINE__, std::string(name) + " is not set: run through windows/run-tests.sh");
    return value;
}

std::string utf8(const std::wstring& text)
{
    const auto u8 = std::filesystem::path(text).u8string();
    return std::string(u8.begin(), u8.end());
}

// The test's own key under `root` in `view`, created empty, deleted with
// everything in it when the guard dies.
class TestKey {
public:
    TestKey(HKEY root, REGSAM view) : root_(root), view_(view)
    {
        remove();
        CHECK(RegCreateKeyExW(root, testKey, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key_, nullptr)
              == ERROR_SUCCESS);
    }
    ~TestKey()
    {
        RegCloseKey(key_);
        remove();
    }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    void set(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        CHECK(RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS);
    }
    // A number in the key's subkey `subkey`, created as needed.
    void setNumber(const std::wstring& subkey, const wchar_t* name, DWORD number)
    {
        HKEY sub = nullptr;
        CHECK(RegCreateKeyExW(key_, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, &sub, nullptr)
              == ERROR_SUCCESS);
        const LONG status = RegSetValueExW(sub, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                                           sizeof number);
        RegCloseKey(sub);
        CHECK(status == ERROR_SUCCESS);
    }
    void setText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ)
    {
        set(name, type, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }

private:
    void remove()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root_, testKey, 0, KEY_ALL_ACCESS | view_, &key) == ERROR_SUCCESS) {
            RegDeleteTreeW(key, nullptr);
            RegCloseKey(key);
            RegDeleteKeyExW(root_, testKey, view_, 0);
        }
    }

    HKEY root_;
    REGSAM view_;
    HKEY key_ = nullptr;
};

bool keyExistsInView(HKEY root, const std::string& key, REGSAM view)
{
    HKEY handle = nullptr;
    const std::wstring wide(key.begin(), key.end());
    if (RegOpenKeyExW(root, wide.c_str(), 0, KEY_READ | view, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

} // namespace

// The values reg.exe stored: InstallDir in the 32-bit view of HKLM, where the
// 32-bit game keeps it, and Personal under HKCU.
TEST_CASE(registry_reads_the_values_the_reg_tool_stored)
{
    const std::string installDir = environmentText("VANTRIM_TEST_INSTALLDIR");
    const std::string personal = environmentText("VANTRIM_TEST_PERSONAL");

    // A 64-bit program does not see the 32-bit view unless it asks for it.
    CHECK(sizeof(void*) == 8);
    CHECK(keyExistsInView(HKEY_LOCAL_MACHINE, bf2Key, KEY_WOW64_32KEY));
    CHECK(!keyExistsInView(HKEY_LOCAL_MACHINE, bf2Key, KEY_WOW64_64KEY));

    const WindowsRegistry registry;
    CHECK_EQ(registry.readText(RegistryRoot::LocalMachine, bf2Key, "InstallDir"), std::optional(installDir));
    CHECK_EQ(registry.readText(RegistryRoot::CurrentUser, shellFoldersKey, "Personal"), std::optional(personal));
    // Names compare as the registry compares them; the game's key is spelled
    // "EA GAMES" on some systems.
    CHECK_EQ(registry.readText(RegistryRoot::LocalMachine, "SOFTWARE\\Electronic Arts\\EA GAMES\\Battlefield 2",
                               "installdir"),
             std::optional(installDir));
    CHECK_EQ(registry.toLocalPath(installDir), std::filesystem::path(installDir));
}

TEST_CASE(registry_tells_a_missing_key_or_value_apart)
{
    const WindowsRegistry registry;
    CHECK(!registry.readText(RegistryRoot::LocalMachine, "Software\\Vantrim No Such Key", "InstallDir"));
    CHECK(!registry.readText(RegistryRoot::CurrentUser, "Software\\Vantrim No Such Key", "Personal"));
    CHECK(!registry.readText(RegistryRoot::LocalMachine, bf2Key, "NoSuchValue"));
    CHECK(!registry.readText(RegistryRoot::CurrentUser, shellFoldersKey, "NoSuchValue"));
}

// What a value holds, in every form a registry value can take, and what the
// source makes of it.
TEST_CASE(registry_value_forms)
{
    TestKey key(HKEY_CURRENT_USER, 0);
    struct Row {
        const wchar_t* name;
        DWORD type;
        std::wstring data; // raw bytes are the wide characters...
        DWORD size;        // ...of which this many bytes are stored
        std::optional<std::string> expected;
    };
    const std::wstring nonAscii = L"C:\\users\\J\u00f6rg\\\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b \U0001F3AE";
    const std::wstring longText(5000, L'x');
    const auto bytes = [](const std::wstring& text) { return static_cast<DWORD>(text.size() * sizeof(wchar_t)); };
    const std::vector<Row> rows = {
        {L"Plain", REG_SZ, L"C:\\Games", bytes(L"C:\\Games") + 2, "C:\\Games"},
        {L"Non-ASCII", REG_SZ, nonAscii, bytes(nonAscii) + 2, utf8(nonAscii)},
        {L"No terminating NUL", REG_SZ, L"abc", bytes(L"abc"), "abc"},
        {L"Odd length", REG_SZ, L"ab", bytes(L"ab") + 1, "ab"},
        {L"Text after a NUL", REG_SZ, std::wstring(L"a\0b", 3), bytes(std::wstring(L"a\0b", 3)) + 2, "a"},
        {L"Empty", REG_SZ, L"", 0, ""},
        {L"Expandable", REG_EXPAND_SZ, L"%USERPROFILE%\\Documents", bytes(L"%USERPROFILE%\\Documents") + 2,
         "%USERPROFILE%\\Documents"},
        {L"Long", REG_SZ, longText, bytes(longText) + 2, std::string(5000, 'x')},
        {L"Number", REG_DWORD, std::wstring(2, L'\1'), 4, std::nullopt},
        {L"Binary", REG_BINARY, L"abc", bytes(L"abc"), std::nullopt},
        {L"Several texts", REG_MULTI_SZ, std::wstring(L"a\0b\0", 4), bytes(std::wstring(L"a\0b\0", 4)) + 2,
         std::nullopt},
    };
    for (const Row& row : rows)
        key.set(row.name, row.type, row.data.c_str(), row.size);

    const WindowsRegistry registry;
    for (const Row& row : rows) {
        const auto text = registry.readText(RegistryRoot::CurrentUser, "Software\\Vantrim Windows Tests",
                                            utf8(row.name));
        CHECK_NOTE(text == row.expected, utf8(row.name));
    }
    // Backslashes at either end of the key path are dropped.
    CHECK_EQ(registry.readText(RegistryRoot::CurrentUser, "\\Software\\Vantrim Windows Tests\\", "Plain"),
             std::optional<std::string>("C:\\Games"));
}

// Under HKLM the 32-bit view wins for texts, and the default view is the
// fallback; numbers, the system's settings, come from the 64-bit view.
TEST_CASE(registry_machine_views)
{
    TestKey view32(HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY);
    TestKey view64(HKEY_LOCAL_MACHINE, KEY_WOW64_64KEY);
    view32.setText(L"Both", L"32-bit");
    view64.setText(L"Both", L"64-bit");
    view32.setText(L"Only32", L"32-bit only");
    view64.setText(L"Only64", L"64-bit only");
    view32.setNumber(L"", L"Number", 32);
    view64.setNumber(L"", L"Number", 64);
    view32.setNumber(L"", L"Number32", 32);

    const WindowsRegistry registry;
    const auto read = [&](const char* name) {
        return registry.readText(RegistryRoot::LocalMachine, "Software\\Vantrim Windows Tests", name);
    };
    CHECK_EQ(read("Both"), std::optional<std::string>("32-bit"));
    CHECK_EQ(read("Only32"), std::optional<std::string>("32-bit only"));
    CHECK_EQ(read("Only64"), std::optional<std::string>("64-bit only"));
    CHECK(!read("Neither"));
    CHECK_EQ(registry.readNumber(RegistryRoot::LocalMachine, "Software\\Vantrim Windows Tests", "Number"),
             std::optional<std::uint32_t>(64));
    CHECK(!registry.readNumber(RegistryRoot::LocalMachine, "Software\\Vantrim Windows Tests", "Number32"));
}

// Number values, and Controlled folder access read from them through a
// source over private keys (standing for HKLM and HKCU, as the window
// tests use it): its block mode only, a policy's setting first.
TEST_CASE(registry_numbers_and_controlled_folder_access)
{
    TestKey key(HKEY_CURRENT_USER, 0);
    const WindowsRegistry registry(std::wstring(testKey) + L"\\Machine", std::wstring(testKey) + L"\\User");
    const std::wstring setting =
        L"Machine\\SOFTWARE\\Microsoft\\Windows Defender\\Windows Defender Exploit Guard\\Controlled Folder Access";
    const std::wstring policy = L"Machine\\SOFTWARE\\Policies\\Microsoft\\Windows Defender\\Windows Defender "
                                L"Exploit Guard\\Controlled Folder Access";
    const wchar_t* const value = L"EnableControlledFolderAccess";
    CHECK(!controlledFolderAccessOn(registry));

    key.setNumber(L"User", L"Number", 7);
    key.set(L"Text", REG_SZ, L"7", 4);
    const std::uint64_t wide = 7;
    key.set(L"Wide number", REG_QWORD, &wide, sizeof wide);
    key.set(L"Short number", REG_DWORD, "\7", 1);
    CHECK_EQ(registry.readNumber(RegistryRoot::CurrentUser, "", "Number"), std::optional<std::uint32_t>(7));
    CHECK(!registry.readNumber(RegistryRoot::LocalMachine, "", "Number"));
    const WindowsRegistry whole{std::wstring(), std::wstring(testKey)};
    for (const char* name : {"Text", "Wide number", "Short number", "Absent"})
        CHECK_NOTE(!whole.readNumber(RegistryRoot::CurrentUser, "", name), name);

    key.setNumber(setting, value, 2);
    CHECK(!controlledFolderAccessOn(registry));
    key.setNumber(setting, value, 1);
    CHECK(controlledFolderAccessOn(registry));
    key.setNumber(policy, value, 0);
    CHECK(!controlledFolderAccessOn(registry));
    key.setNumber(policy, value, 1);
    key.setNumber(setting, value, 0);
    CHECK(controlledFolderAccessOn(registry));
}

// The shell's Documents folder. Under Wine the runner points it at the
// folder "Personal" names, so the two agree; Windows keeps them in step
// unless Documents moved under an old program's feet. Private keys have no
// shell behind them.
TEST_CASE(registry_documents_folder_is_the_shells)
{
    const std::string personal = environmentText("VANTRIM_TEST_PERSONAL");
    CHECK_EQ(WindowsRegistry().knownDocumentsFolder(), std::optional(personal));
    CHECK(!WindowsRegistry(std::wstring(testKey) + L"\\Machine", std::wstring(testKey) + L"\\User")
               .knownDocumentsFolder());
}
