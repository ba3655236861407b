#include "FileSystem.h"

#include <algorithm>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace Vantrim::platform {

namespace {
FaultHook currentHook;
int hookOverrides = 0; // FaultHookOverride objects alive

// One entry of a path-based listing: its full path, and whether it is a
// folder (a link to one counts).
struct ListedEntry {
    fs::path path;
    bool isFolder = false;
};

std::vector<ListedEntry> listFolder(const fs::path& folder, std::error_code& ec)
{
    std::vector<ListedEntry> entries;
    ec = injectedFault(FileOp::ListFolder, folder);
    if (ec)
        return entries;
#ifdef _WIN32
    // FindFirstFileExW takes the extended form, which the C runtime's
    // listing behind std::filesystem does not.
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(win32Path(folder / L"*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        ec = lastSystemError();
        return entries;
    }
    do {
        const std::wstring_view name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        entries.push_back({folder / name, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
    } while (FindNextFileW(find, &data));
    const DWORD error = GetLastError();
    FindClose(find);
    if (error != ERROR_NO_MORE_FILES)
        ec = std::error_code(static_cast<int>(error), std::system_category());
#else
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code entryError;
        entries.push_back({it->path(), it->is_directory(entryError)});
    }
#endif
    return entries;
}

// Lists the entries of `folder` for which `keep` holds.
template <typename Keep>
std::vector<fs::path> listEntries(const fs::path& folder, FileFailure& failure, Keep keep)
{
    std::vector<fs::path> result;
    std::error_code ec;
    for (ListedEntry& entry : listFolder(folder, ec)) {
        if (keep(entry.isFolder))
            result.push_back(std::move(entry.path));
    }
    failure = ec ? FileFailure{FileOp::ListFolder, folder, ec} : FileFailure{};
    return result;
}
} // namespace

std::error_code injectedFault(FileOp op, const fs::path& path)
{
    return currentHook ? currentHook(op, path) : std::error_code();
}

bool faultHookInstalled()
{
    return hookOverrides > 0;
}

FaultHookOverride::FaultHookOverride(FaultHook hook) : previous_(std::move(currentHook))
{
    currentHook = std::move(hook);
    ++hookOverrides;
}

FaultHookOverride::~FaultHookOverride()
{
    currentHook = std::move(previous_);
    --hookOverrides;
}

#ifdef _WIN32
std::wstring win32Path(const fs::path& path)
{
    // Win32 refuses folder paths from MAX_PATH - 12 characters on (room
    // for an 8.3 name) without the extended form.
    constexpr std::size_t shortEnough = MAX_PATH - 12;
    const std::wstring& native = path.native();
    if (native.size() < shortEnough || !path.is_absolute() || native.rfind(L"\\\\?\\", 0) == 0)
        return native;
    const std::wstring full = path.lexically_normal().make_preferred().native();
    if (full.rfind(L"\\\\", 0) == 0)
        return L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
    return L"\\\\?\\" + full;
}
#endif

std::error_code lastSystemError()
{
#ifdef _WIN32
    return {static_cast<int>(GetLastError()), std::system_category()};
#else
    return {errno, std::generic_category()};
#endif
}

bool isLink(const fs::path& path)
{
#ifdef _WIN32
    // The listing of the entry itself gives its reparse tag (dwReserved0).
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileExW(win32Path(path).c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    FindClose(find);
    return isLinkReparsePoint(data.dwFileAttributes, data.dwReserved0);
#else
    std::error_code ec;
    return fs::is_symlink(fs::symlink_status(path, ec));
#endif
}

std::vector<fs::path> listSubfolders(const fs::path& folder, FileFailure& failure)
{
    return listEntries(folder, failure, [](bool isFolder) { return isFolder; });
}

std::vector<fs::path> listFiles(const fs::path& folder, FileFailure& failure)
{
    return listEntries(folder, failure, [](bool isFolder) { return !isFolder; });
}

FileFailure checkRoot(const fs::path& root)
{
    if (root.is_absolute())
        return {};
    return {FileOp::OpenFolder, root, refusalError(Refusal::NotAFullPath)};
}

bool folderExists(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool fileExists(const fs::path& path)
{
    std::error_code ec;
    // Only a regular file (or a link to one): reading a named pipe or a
    // device would block or never end.
    return fs::is_regular_file(fs::status(path, ec));
}

std::string nameOf(const fs::path& path)
{
    return pathText(path.filename());
}

std::string pathText(const fs::path& path)
{
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.native(); // bytes as the file system holds them
#endif
}

fs::path pathFromText(const std::string& utf8)
{
#ifdef _WIN32
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
#else
    return fs::path(utf8);
#endif
}

namespace {

// Characters shown as "\uHHHH": C1 controls, the soft hyphen, bidirectional
// marks, embeddings, overrides and isolates, zero-width spaces, line and
// paragraph separators, invisible operators, the byte-order mark, the
// interlinear annotation marks and the tag characters. The joiners U+200C
// and U+200D stay: Persian, Indic scripts and emoji sequences need them.
bool escapedCodePoint(char32_t c)
{
    return (c >= 0x80 && c <= 0x9F) || c == 0xAD || c == 0x61C || c == 0x180E || c == 0x200B
           || (c >= 0x200E && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F)
           || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

void appendHex(std::string& out, std::uint32_t value, int digits)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += hex[(value >> shift) & 0xF];
}

// Calls `unit` with each shown piece of `bytes` in turn: one character as
// it is, or one escape.
template <typename Unit>
void forEachDisplayUnit(std::string_view bytes, Unit&& unit)
{
    std::string escape;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        escape.clear();
        if (lead < 0x80) {
            if (lead == '\\')
                escape = "\\\\";
            else if (lead == '\n')
                escape = "\\n";
            else if (lead == '\t')
                escape = "\\t";
            else if (lead == '\r')
                escape = "\\r";
            else if (lead < 0x20 || lead == 0x7F)
                appendHex(escape = "\\x", lead, 2);
            unit(escape.empty() ? bytes.substr(i, 1) : std::string_view(escape));
            ++i;
            continue;
        }
        // A well-formed sequence: no overlong form, no surrogate, nothing
        // past U+10FFFF.
        const std::size_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                   : lead >= 0xF0 && lead <= 0xF4                                   ? 4
                                                                                                    : 0;
        char32_t c = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (valid)
            valid = !(length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF));
        if (!valid) {
            appendHex(escape = "\\x", lead, 2);
            unit(std::string_view(escape));
            ++i;
            continue;
        }
        if (escapedCodePoint(c)) {
            if (c > 0xFFFF)
                appendHex(escape = "\\U", c, 8);
            else
                appendHex(escape = "\\u", c, 4);
            unit(std::string_view(escape));
        } else {
            unit(bytes.substr(i, length));
        }
        i += length;
    }
}

} // namespace

bool showsAsItself(std::string_view bytes)
{
    return bytes.size() <= displayLimit && std::all_of(bytes.begin(), bytes.end(), [](char c) {
               return c >= 0x20 && c < 0x7F && c != '\\';
           });
}

std::string displayText(std::string_view bytes)
{
    if (showsAsItself(bytes))
        return std::string(bytes);
    std::size_t units = 0;
    forEachDisplayUnit(bytes, [&units](std::string_view) { ++units; });
    std::string shown;
    if (units <= displayLimit) {
        forEachDisplayUnit(bytes, [&shown](std::string_view unit) { shown += unit; });
        return shown;
    }
    // The start and the end, which often tells names apart (an extension).
    const std::size_t head = displayLimit / 2;
    const std::size_t tail = displayLimit - head - 1;
    std::size_t index = 0;
    forEachDisplayUnit(bytes, [&](std::string_view unit) {
        if (index < head || index >= units - tail)
            shown += unit;
        if (index == head)
            shown += "\xE2\x80\xA6"; // U+2026, the ellipsis
        ++index;
    });
    return shown;
}

std::string displayPath(const fs::path& path)
{
    const std::string text = pathText(path);
#ifdef _WIN32
    // Neither separator can be part of a name on Windows.
    constexpr std::string_view separators = "\\/";
#else
    constexpr std::string_view separators = "/";
#endif
    std::string shown;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        shown += displayText(std::string_view(text).substr(start, end - start));
        if (end == text.size())
            break;
        shown += text[end];
        start = end + 1;
    }
    return shown;
}

std::string displayName(const fs::path& path)
{
    return displayText(nameOf(path));
}

} // namespace Vantrim::platform
