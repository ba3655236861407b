// The program's resource script, compiled by windres into this test program:
// icon group 103 holds a 256x256 24-bit and a 48x48 32-bit image, and the
// system makes icons of both; the version resource names the product; the
// manifest asks for what a player's Windows should give the program.

#include "Check.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

#pragma pack(push, 2)
// The icon group as stored in a resource: a header, then one entry per image.
struct GroupEntry {
    BYTE width; // 0 stands for 256
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id; // the RT_ICON resource holding the image
};
struct GroupHeader {
    WORD reserved;
    WORD type; // 1: icons
    WORD count;
};
#pragma pack(pop)

// The bytes and size of resource `id` of `type` in this program.
const BYTE* resource(LPCWSTR id, LPCWSTR type, DWORD& size)
{
    HRSRC found = FindResourceW(nullptr, id, type);
    CHECK(found != nullptr);
    size = SizeofResource(nullptr, found);
    HGLOBAL loaded = LoadResource(nullptr, found);
    CHECK(loaded != nullptr);
    return static_cast<const BYTE*>(LockResource(loaded));
}

} // namespace

TEST_CASE(icon_group_103_holds_the_two_images)
{
    DWORD size = 0;
    const BYTE* group = resource(MAKEINTRESOURCEW(103), MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, size);
    GroupHeader header;
    CHECK(size >= sizeof header);
    std::memcpy(&header, group, sizeof header);
    CHECK_EQ(header.type, 1);
    CHECK_EQ(header.count, 2);
    CHECK_EQ(size, sizeof header + 2 * sizeof(GroupEntry));

    struct Expected {
        int side;
        int bits;
    };
    const Expected expected[] = {{256, 24}, {48, 32}};
    for (int i = 0; i < 2; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group + sizeof header + i * sizeof entry, sizeof entry);
        const std::string note = std::to_string(expected[i].side) + "x" + std::to_string(expected[i].side);
        CHECK_NOTE(entry.width == expected[i].side % 256 && entry.height == expected[i].side % 256, note);
        CHECK_NOTE(entry.bitCount == expected[i].bits, note);

        DWORD imageSize = 0;
        const BYTE* image = resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3) /* RT_ICON */, imageSize);
        CHECK_NOTE(imageSize == entry.bytes, note);
        BITMAPINFOHEADER info;
        CHECK_NOTE(imageSize >= sizeof info, note);
        std::memcpy(&info, image, sizeof info);
        // An icon image is a DIB of twice the height: the colours, then the mask.
        CHECK_NOTE(info.biSize == sizeof info && info.biWidth == expected[i].side
                       && info.biHeight == 2 * expected[i].side && info.biBitCount == expected[i].bits,
                   note);

        HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(image), imageSize, TRUE, 0x00030000,
                                              expected[i].side, expected[i].side, LR_DEFAULTCOLOR);
        CHECK_NOTE(icon != nullptr, note);
        DestroyIcon(icon);
    }

    // The system picks the image that fits a size from the group itself.
    const int small = LookupIconIdFromDirectoryEx(const_cast<BYTE*>(group), TRUE, 48, 48, LR_DEFAULTCOLOR);
    GroupEntry second;
    std::memcpy(&second, group + sizeof header + sizeof second, sizeof second);
    CHECK_EQ(small, int(second.id));
}

TEST_CASE(version_resource_names_the_product)
{
    wchar_t self[MAX_PATH];
    CHECK(GetModuleFileNameW(nullptr, self, MAX_PATH) > 0);
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &unused);
    CHECK(size > 0);
    std::vector<BYTE> info(size);
    CHECK(GetFileVersionInfoW(self, 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    CHECK(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    CHECK_EQ(fixed->dwSignature, DWORD(0xFEEF04BD));
    CHECK_EQ(fixed->dwFileType, DWORD(VFT_APP));

    const auto text = [&](const wchar_t* name) {
        wchar_t* value = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
        if (!VerQueryValueW(info.data(), query.c_str(), reinterpret_cast<void**>(&value), &length) || !value)
            return std::wstring();
        return std::wstring(value);
    };
    CHECK(text(L"ProductName") == L"Vantrim");
    CHECK(text(L"OriginalFilename") == L"Vantrim.exe");
    CHECK(text(L"FileDescription").find(L"Battlefield 2") != std::wstring::npos);
    // The version the build passed, in both forms.
    const std::wstring version = text(L"ProductVersion");
    CHECK(!version.empty() && version == text(L"FileVersion"));
    CHECK(version == std::to_wstring(HIWORD(fixed->dwProductVersionMS)) + L"."
                         + std::to_wstring(LOWORD(fixed->dwProductVersionMS)) + L"."
                         + std::to_wstring(HIWORD(fixed->dwProductVersionLS)));
}

TEST_CASE(manifest_asks_for_dpi_awareness_common_controls_and_long_paths)
{
    DWORD size = 0;
    const BYTE* bytes = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */, size);
    const std::string manifest(reinterpret_cast<const char*>(bytes), size);
    for (const char* wanted : {"<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2",
                               "true/pm</dpiAware>",
                               "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                               ">true</longPathAware>",
                               "<requestedExecutionLevel level=\"asInvoker\""})
        CHECK_NOTE(manifest.find(wanted) != std::string::npos, wanted);
}
