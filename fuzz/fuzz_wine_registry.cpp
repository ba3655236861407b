// The Wine registry reader over arbitrary files, and over files that hold a
// value made from the input, written the way Wine writes it: the value must
// come back exactly.

#include "FuzzSupport.h"
#include "discovery/Discovery.h"
#include "platform/registry/WineRegistry.h"

#include <cstdio>

using namespace Vantrim;
using namespace Vantrim::fuzz;
using platform::RegistryRoot;

namespace {

// A value text in a quoted registry string.
std::string escaped(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char octal[5];
            std::snprintf(octal, sizeof octal, "\\%03o", byte);
            out += octal;
        } else {
            out += c;
        }
    }
    return out;
}

// The value text as UTF-16LE bytes with a closing NUL, in hex(1) form with
// continuation lines, as Wine writes long data.
std::string hexForm(std::string_view utf8)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::string out = "hex(1):";
    int column = 0;
    char byte[4];
    auto add = [&](unsigned value, bool last) {
        std::snprintf(byte, sizeof byte, "%02x", value & 0xFF);
        out += byte;
        if (!last)
            out += ',';
        if (++column % 20 == 0 && !last)
            out += "\\\n  ";
    };
    for (const QChar c : text) {
        add(c.unicode(), false);
        add(c.unicode() >> 8, false);
    }
    add(0, false);
    add(0, true);
    return out;
}

std::string registryFile(std::string_view key, const std::string& data)
{
    std::string file = "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n";
    file += "[Software\\\\Other] 1733990400\n\"Personal\"=\"elsewhere\"\n\n";
    file += "[" + escaped(key) + "] 1733990400\n#time=1db4c6f2a1e0000\n";
    file += "\"Blob\"=hex:00,01,02,\\\n  03,04\n";
    file += "\"PERSONAL\"=" + data + "\n";
    return file;
}

void checkText(const std::optional<std::string>& text)
{
    if (!text)
        return;
    FUZZ_REQUIRE(isUtf8(*text));
    FUZZ_REQUIRE(text->find('\0') == std::string::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string_view key = discovery::shellFoldersKey;

    // Arbitrary bytes as a registry file: a value or nothing, never a crash.
    checkText(platform::findWineRegistryValue(bytes, key, discovery::personalValue));
    checkText(platform::scanWineRegistryValue(bytes, key, discovery::personalValue));
    checkText(platform::findWineRegistryValue(bytes, "Software\\\\Other\\", "personal"));

    // Both files of a prefix hold the bytes; the machine key is also sought
    // under Wow6432Node. Whatever comes back becomes a local path.
    const fs::path prefix = scratchFolder() / "prefix";
    writeBytes(prefix / "user.reg", bytes);
    writeBytes(prefix / "system.reg", bytes);
    const platform::WineRegistry registry(prefix);
    for (const auto& [root, wanted, name] : {std::tuple{RegistryRoot::CurrentUser, key, discovery::personalValue},
                                             std::tuple{RegistryRoot::LocalMachine, discovery::installKey,
                                                        discovery::installValue}}) {
        const std::optional<std::string> text = registry.readText(root, wanted, name);
        checkText(text);
        if (text)
            (void)registry.toLocalPath(*text);
    }

    // Any text but a Unix path maps inside the prefix's dosdevices, or to
    // nothing: no "." or ".." survives to lead out of a drive.
    if (!bytes.starts_with('/')) {
        const fs::path local = registry.toLocalPath(std::string(bytes));
        if (!local.empty()) {
            FUZZ_REQUIRE(local.native().starts_with((prefix / "dosdevices").native() + "/"));
            for (const fs::path& component : local.lexically_relative(prefix / "dosdevices"))
                FUZZ_REQUIRE(component != ".." && component != ".");
        }
    }

    // A value Wine wrote comes back as it was, in both of its forms, and
    // the scan of its key's section alone finds it too.
    if (!isUtf8(bytes) || bytes.find('\0') != std::string_view::npos)
        return 0;
    const std::string value(bytes);
    const std::string written = registryFile(key, "\"" + escaped(value) + "\"");
    FUZZ_REQUIRE(platform::findWineRegistryValue(written, key, discovery::personalValue) == value);
    FUZZ_REQUIRE(platform::scanWineRegistryValue(written, key, discovery::personalValue) == value);
    FUZZ_REQUIRE(platform::findWineRegistryValue(registryFile(key, "str(2):\"" + escaped(value) + "\""), key,
                                                 discovery::personalValue) == value);
    FUZZ_REQUIRE(platform::findWineRegistryValue(registryFile(key, hexForm(value)), key, discovery::personalValue)
                 == value);
    return 0;
}
