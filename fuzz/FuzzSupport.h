#pragma once
// What the fuzz targets share: a scratch folder for the targets that work on
// real files, file helpers, and the check that stops a run with a message.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <unistd.h>

namespace Vantrim::fuzz {

namespace fs = std::filesystem;

// Stops the run, so libFuzzer keeps the input that broke the property.
[[noreturn]] inline void fail(const char* property)
{
    std::fprintf(stderr, "property broken: %s\n", property);
    std::abort();
}

#define FUZZ_REQUIRE(condition) \
    do {                        \
        if (!(condition))       \
            ::Vantrim::fuzz::fail(#condition); \
    } while (false)

// One folder per process, in memory where the system offers it (each
// rewrite flushes to disk twice), removed at exit.
inline const fs::path& scratchFolder()
{
    static const fs::path folder = [] {
        std::error_code ec;
        fs::path base = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
        fs::path made = base / ("vantrim-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(made);
        std::atexit([] { std::error_code ignored; fs::remove_all(scratchFolder(), ignored); });
        return made;
    }();
    return folder;
}

inline void writeBytes(const fs::path& path, std::string_view bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        fail("the scratch file could be written");
}

inline std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
inline bool isUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                             : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (next & 0x3F);
        }
        static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < smallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace Vantrim::fuzz
