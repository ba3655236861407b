// Reading values from Wine registry files, mapping Windows paths into the
// prefix, and choosing the prefix.

#include "RecordingSink.h"
#include "TestFolder.h"
#include "discovery/Discovery.h"
#include "platform/fence/FileSystem.h"
#include "platform/registry/WineRegistry.h"

#include <QRandomGenerator>
#include <sys/stat.h>
#include <QScopeGuard>
#include <QTest>

using namespace Vantrim;
using namespace Vantrim::platform;
using namespace Vantrim::test;

namespace {

// Stands in for std::nullopt in the table columns, since a QByteArray column cannot hold "no
// value"; shown() turns an empty optional into this text, so a stored value of exactly this text
// would compare equal to a missing one.
const QByteArray absent = QByteArrayLiteral("<absent>");

// A registry file as Wine starts one, followed by `body`.
QByteArray wineFile(const char* body)
{
    // Puts each test body after the header the parser checks first; the rows "no header" and
    // "other version" show that a file without this exact version line reads as absent throughout.
    return QByteArrayLiteral("WINE REGISTRY Version 2\n"
                             ";; All keys relative to REGISTRY\\\\Machine\n"
                             "\n"
                             "#arch=win64\n"
                             "\n") +
           body;
}

// Turns a lookup result into bytes so QCOMPARE can compare and print it against the expected
// column, including the absent case.
QByteArray shown(const std::optional<std::string>& value)
{
    return value ? QByteArray::fromStdString(*value) : absent;
}

std::string bytes(const QByteArray& data)
{
    return data.toStdString();
}

// Sets or unsets an environment variable until the end of the scope.
class EnvironmentGuard {
public:
    // Records whether the variable was set and its old value before the test changes it; qgetenv
    // gives an empty array when the variable is unset, so wasSet_ is what tells unset apart from
    // set-to-empty.
    explicit EnvironmentGuard(const char* name)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), value_(qgetenv(name))
    {
    }
    ~EnvironmentGuard()
    {
        // Restores the earlier state exactly: a variable that was set, even to "", is put back,
        // and one that was unset is removed again rather than left empty.
        if (wasSet_)
            qputenv(name_, value_);
        else
            qunsetenv(name_);
    }
    // Copying is forbidden, so only one guard restores a given variable at the end of the scope.
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

private:
    // Kept as a raw pointer, so the name passed in must outlive the guard; the tests pass string
    // literals.
    const char* name_;
    bool wasSet_;
    QByteArray value_;
};

} // namespace

class TestWineRegistry : public QObject {
    Q_OBJECT

private slots:
    void findsValue_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");

        // The key as a caller asks for it, with single backslashes; in the file the same key is
        // written with each backslash doubled.
        const QByteArray bf2 = "Software\\Electronic Arts\\EA Games\\Battlefield 2";
        // Shaped like a file Wine wrote: section headers end in a number, #time lines sit inside
        // sections, an unrelated key holds the same value name, and a child key follows, so a
        // match must be exact and limited to one section.
        const QByteArray realBf2 = wineFile(
            "[Software\\\\Microsoft\\\\Clients] 1797061433\n"
            "#time=1dd8a0c8930a026\n"
            "\"InstallDir\"=\"C:\\\\Wrong\"\n"
            "\n"
            "[Software\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2] 1797061441\n"
            "#time=1dd8a0c8e0efea8\n"
            "@=\"C:\\\\Default\"\n"
            "\"InstallDir\"=\"C:\\\\Program Files\\\\EA GAMES\\\\Battlefield 2\"\n"
            "\n"
            "[Software\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2\\\\Child] 1797061441\n"
            "\"InstallDir\"=\"C:\\\\Child\"\n");

        QTest::newRow("plain text among other keys")
            << realBf2 << bf2 << QByteArray("InstallDir") << QByteArray("C:\\Program Files\\EA GAMES\\Battlefield 2");
        QTest::newRow("key and value names ignore case")
            << realBf2 << QByteArray("SOFTWARE\\electronic arts\\EA GAMES\\battlefield 2") << QByteArray("installdir")
            << QByteArray("C:\\Program Files\\EA GAMES\\Battlefield 2");
        // Leading, trailing and repeated backslashes in the requested key collapse, so this row
        // asks for the same key as bf2.
        QTest::newRow("doubled and outer backslashes in the key asked for")
            << realBf2 << QByteArray("\\Software\\\\Electronic Arts\\EA Games\\Battlefield 2\\") << QByteArray("InstallDir")
            << QByteArray("C:\\Program Files\\EA GAMES\\Battlefield 2");
        // An empty value name selects the @= default entry of the key.
        QTest::newRow("default value by empty name") << realBf2 << bf2 << QByteArray() << QByteArray("C:\\Default");
        QTest::newRow("child key") << realBf2 << bf2 + "\\Child" << QByteArray("InstallDir") << QByteArray("C:\\Child");
        QTest::newRow("missing key") << realBf2 << QByteArray("Software\\Electronic Arts\\EA Games")
                                     << QByteArray("InstallDir") << absent;
        QTest::newRow("missing value") << realBf2 << bf2 << QByteArray("Install") << absent;
        // Keys are compared as whole names: "Software\A" must not match the header "Software\AB".
        QTest::newRow("key that only starts the same")
            << wineFile("[Software\\\\AB]\n\"v\"=\"x\"\n") << QByteArray("Software\\A") << QByteArray("v") << absent;
        // Value names are compared whole as well: "Personal" matches neither "Personal Folder" nor
        // "MyPersonal".
        QTest::newRow("value name that only starts the same")
            << wineFile("[A]\n\"Personal Folder\"=\"x\"\n\"MyPersonal\"=\"y\"\n") << QByteArray("A")
            << QByteArray("Personal") << absent;

        // Builds a file with one value under key A, whose right-hand side is given raw as it
        // appears in the file, so each row tests one encoding.
        auto escaped = [](const char* stored) {
            return wineFile((QByteArray("[A] 1\n\"v\"=") + stored + "\n").constData());
        };
        const QByteArray a = "A";
        const QByteArray v = "v";
        QTest::newRow("backslash and quote") << escaped("\"C:\\\\Dir\\\\\\\"q\\\"\"") << a << v << QByteArray("C:\\Dir\\\"q\"");
        QTest::newRow("control escapes")
            << escaped("\"1\\n2\\r3\\t4\\a5\\b6\\e7\\f8\\v9\"") << a << v << QByteArray("1\n2\r3\t4\a5\b6\x1b" "7\f8\v9");
        // An octal escape takes at most three digits: \101 is 65, giving 'A'; \60 is 48, giving
        // '0'; \060 gives '0' and the 1 after it stays literal, which yields "A001".
        QTest::newRow("octal escapes take up to three digits") << escaped("\"\\101\\60\\0601\"") << a << v << QByteArray("A001");
        // The escape \0 decodes to NUL and the text is cut there, so "cd" is dropped.
        QTest::newRow("NUL ends the text") << escaped("\"ab\\0cd\"") << a << v << QByteArray("ab");
        // Each \x escape holds one UTF-16 code unit of up to four hex digits, and the decoded text
        // is returned as UTF-8.
        QTest::newRow("hex escapes as Wine writes them")
            << escaped("\"Caf\\xe9 \\x65e5\\x672c\"") << a << v << QByteArray("Caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac");
        // \x0041 uses all four digits for 'A' and leaves the next 1 literal; \x with no hex digit
        // after it yields a plain x, followed here by g.
        QTest::newRow("hex escape takes up to four digits") << escaped("\"\\x00411\\xg\"") << a << v << QByteArray("A1xg");
        // A high surrogate followed by a low one combine into a single code point, encoded as four
        // UTF-8 bytes.
        QTest::newRow("surrogate pair") << escaped("\"<\\xd83d\\xde00>\"") << a << v << QByteArray("<\xf0\x9f\x98\x80>");
        // Each surrogate without its partner, whether followed by plain text, standing alone or at
        // the end, becomes the three bytes of the replacement character.
        QTest::newRow("unpaired surrogates")
            << escaped("\"\\xd83dx\\xde00\\xd83d\"") << a << v << QByteArray("\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd");
        QTest::newRow("raw UTF-8") << escaped("\"Jos\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\"") << a << v
                                   << QByteArray("Jos\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80");
        // str(2) marks an expandable string: the %variable% is kept unexpanded and only the
        // escapes are decoded.
        QTest::newRow("expandable string") << escaped("str(2):\"%SystemRoot%\\\\temp\"") << a << v
                                           << QByteArray("%SystemRoot%\\temp");
        // hex(1) data is UTF-16LE: the pairs 4e,00 6f,00 4e,00 give "NoN", and the lone trailing
        // byte 75 is dropped as half a code unit.
        QTest::newRow("string without its NUL, odd length")
            << escaped("hex(1):4e,00,6f,00,4e,00,75") << a << v << QByteArray("NoN");
        // A backslash at the end of a line continues the hex data on the next line; the final
        // 00,00 is the terminating NUL and is not part of the text.
        QTest::newRow("expandable string as hex over several lines")
            << escaped("hex(2):43,00,3a,00,\\\n  5c,00,\\\n  00,00") << a << v << QByteArray("C:\\");
        // Only text types are returned: dword, plain hex (binary) and str(7) multi-strings read as
        // absent, and so does a quoted string followed by junk.
        QTest::newRow("dword") << escaped("dword:00000001") << a << v << absent;
        QTest::newRow("binary") << escaped("hex:43,00,3a,00") << a << v << absent;
        QTest::newRow("multi-string") << escaped("str(7):\"one\\0two\\0\"") << a << v << absent;
        QTest::newRow("text followed by junk") << escaped("\"x\" y") << a << v << absent;

        // Key names in headers use the same escapes as values: \xc9 decodes to a letter that
        // matches its lower-case UTF-8 form in the request, and \] is a literal bracket, not the
        // end of the header.
        QTest::newRow("escaped characters in the key")
            << wineFile("[Software\\\\Caf\\xc9\\\\x\\]y] 1\n\"v\"=\"found\"\n") << QByteArray("software\\caf\xc3\xa9\\x]y")
            << v << QByteArray("found");
        QTest::newRow("escaped quote in the value name")
            << wineFile("[A]\n\"Say \\\"hi\\\"\"=\"found\"\n") << a << QByteArray("say \"HI\"") << QByteArray("found");
        // A line after a hex line that ends in a backslash belongs to the blob, so the "v" on it
        // is skipped and the later one is found.
        QTest::newRow("continuation lines are not values")
            << wineFile("[A]\n\"Blob\"=hex:01,02,\\\n\"v\"=\"inside blob\"\n\"v\"=\"after blob\"\n") << a << v
            << QByteArray("after blob");
        // Section names compare without case, so [a] is a second copy of [A]; the lookup takes the
        // value from the first copy.
        QTest::newRow("first copy of a key wins")
            << wineFile("[A]\n\"v\"=\"first\"\n[a]\n\"v\"=\"second\"\n") << a << v << QByteArray("first");
        // Only the first section matching the key is read, so a value that exists only in a later
        // duplicate is absent.
        QTest::newRow("second copy of a key is not read")
            << wineFile("[A]\n\"w\"=\"first\"\n[A]\n\"v\"=\"second\"\n") << a << v << absent;
        // Every newline becomes CRLF; the CR must not end up in the value or stop the header,
        // section and #time lines from being recognised.
        QTest::newRow("CRLF line endings")
            << wineFile("[A] 1\n#time=1\n\"v\"=\"C:\\\\x\"\n\n[B]\n").replace("\n", "\r\n") << a << v
            << QByteArray("C:\\x");

        QTest::newRow("no header") << QByteArray("[A]\n\"v\"=\"x\"\n") << a << v << absent;
        QTest::newRow("other version") << QByteArray("WINE REGISTRY Version 1\n[A]\n\"v\"=\"x\"\n") << a << v << absent;
        // A file cut off inside a string, after an escape, inside hex continuation or inside a
        // header reads as absent, never as a partial value.
        QTest::newRow("file ends inside a string") << wineFile("[A]\n\"v\"=\"C:\\\\Gam") << a << v << absent;
        QTest::newRow("file ends after an escape") << wineFile("[A]\n\"v\"=\"C:\\") << a << v << absent;
        QTest::newRow("file ends inside hex") << wineFile("[A]\n\"v\"=hex(1):41,00,\\\n") << a << v << absent;
        QTest::newRow("file ends inside the key") << wineFile("[A\\\\B") << QByteArray("A\\B") << v << absent;
        // An empty file has no header and reads as absent.
        QTest::newRow("empty file") << QByteArray() << a << v << absent;
    }

    void findsValue()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);

        // The lookup works on raw bytes in std::string form, and the result is compared byte for
        // byte with the expected column.
        QCOMPARE(shown(findWineRegistryValue(bytes(file), bytes(key), bytes(name))), expected);
    }

    // Every prefix of a file, and random junk, reads as absent or as the full
    // value: never a partial value, never a crash or a hang.
    void survivesTruncatedAndGarbageFiles()
    {
        // Packs most features into one CRLF file: a continued hex blob in another key, an escaped
        // key name, #time, a default and another value, and a target value that mixes escapes of
        // every kind.
        const std::string file = bytes(wineFile("[Software\\\\Wow6432Node\\\\Other] 1\r\n"
                                                "\"Blob\"=hex:01,02,\\\r\n  03,04\r\n"
                                                "[Software\\\\A\\xc9] 1797061441\r\n"
                                                "#time=1dd8a0c8e0efea8\r\n"
                                                "@=\"x\"\r\n"
                                                "\"Other\"=str(2):\"\\x65e5\\0\"\r\n"
                                                "\"v\"=\"C:\\\\Caf\\xe9\\\"\\xd83d\\xde00\\101\"\r\n"));
        const std::string full = "C:\\Caf\xc3\xa9\"\xf0\x9f\x98\x80" "A";
        QCOMPARE(findWineRegistryValue(file, "Software\\A\xc3\x89", "v"), full);
        // Reads every proper prefix of the file, from length 0 upward, and accepts either absent
        // or the whole value.
        for (std::size_t length = 0; length < file.size(); ++length) {
            const auto value = findWineRegistryValue(std::string_view(file).substr(0, length), "Software\\A\xc3\x89", "v");
            if (value && *value != full)
                QFAIL(qPrintable(QStringLiteral("partial value at length %1").arg(length)));
        }

        // The characters lean toward registry syntax so random files often reach the parser's
        // escape, hex and header paths; sizeof minus one leaves out the terminating NUL.
        static constexpr char alphabet[] = "[]\"\\=@:,()\r\n xX0123456789abcdefAstrhexd";
        // A fixed seed gives the same 2000 rounds on each run, so a crash reproduces.
        auto random = QRandomGenerator(20240611);
        for (int round = 0; round < 2000; ++round) {
            std::string junk = bytes(wineFile("[A]\n"));
            const int length = random.bounded(200);
            for (int i = 0; i < length; ++i)
                junk += random.bounded(8) == 0 ? char(random.bounded(256)) : alphabet[random.bounded(int(sizeof alphabet) - 1)];
            // The results are ignored: the check is only that both the named and the default
            // lookups return.
            findWineRegistryValue(junk, "A", "v");
            findWineRegistryValue(junk, "A", "");
        }
    }

    void readsFromPrefixFiles_data()
    {
        QTest::addColumn<bool>("localMachine");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray bf2 = "Software\\Electronic Arts\\EA Games\\Battlefield 2";
        // For LocalMachine and a key under Software, the Wow6432Node copy is tried first, so
        // InstallDir comes from the 32-bit key.
        QTest::newRow("HKLM prefers Wow6432Node") << true << bf2 << QByteArray("InstallDir") << QByteArray("C:\\32");
        QTest::newRow("HKLM Wow6432Node, any case")
            << true << QByteArray("software\\electronic arts\\ea games\\battlefield 2") << QByteArray("installdir")
            << QByteArray("C:\\32");
        // A value missing from the Wow6432Node key falls back to the same key directly under
        // Software.
        QTest::newRow("HKLM falls back to Software") << true << bf2 << QByteArray("Only64") << QByteArray("64 only");
        QTest::newRow("HKLM key only outside Wow6432Node")
            << true << QByteArray("Software\\Plain") << QByteArray("v") << QByteArray("plain");
        // A key that already names Wow6432Node is read as given; that key has no Only64, and the
        // row expects no fallback to the plain key.
        QTest::newRow("HKLM Wow6432Node asked for directly")
            << true << QByteArray("Software\\Wow6432Node\\Electronic Arts\\EA Games\\Battlefield 2")
            << QByteArray("Only64") << absent;
        // Keys outside Software are read from system.reg with no Wow6432Node step.
        QTest::newRow("HKLM outside Software") << true << QByteArray("System\\Setup") << QByteArray("v")
                                               << QByteArray("system");
        // CurrentUser reads user.reg and skips its Wow6432Node key even though one exists there.
        QTest::newRow("HKCU does not look in Wow6432Node")
            << false << QByteArray("Software\\Shared") << QByteArray("v") << QByteArray("user");
        QTest::newRow("HKCU reads user.reg")
            << false << QByteArray("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")
            << QByteArray("Personal") << QByteArray("C:\\users\\Player\\Documents");
        // Keys in system.reg never answer a CurrentUser lookup.
        QTest::newRow("HKCU key absent from user.reg") << false << bf2 << QByteArray("InstallDir") << absent;
    }

    void readsFromPrefixFiles()
    {
        QFETCH(bool, localMachine);
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, expected);

        // A fresh folder for each row, so each row gets its own system.reg and user.reg.
        TestFolder prefix;
        writeFile(prefix / "system.reg", bytes(wineFile(
            "[Software\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2] 1\n"
            "\"InstallDir\"=\"C:\\\\64\"\n"
            "\"Only64\"=\"64 only\"\n"
            "\n"
            "[Software\\\\Plain] 1\n"
            "\"v\"=\"plain\"\n"
            "\n"
            "[Software\\\\Wow6432Node\\\\Electronic Arts\\\\EA Games\\\\Battlefield 2] 1\n"
            "\"InstallDir\"=\"C:\\\\32\"\n"
            "\n"
            "[System\\\\Setup] 1\n"
            "\"v\"=\"system\"\n")));
        writeFile(prefix / "user.reg", bytes(wineFile(
            "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Explorer\\\\Shell Folders] 1\n"
            "\"Personal\"=\"C:\\\\users\\\\Player\\\\Documents\"\n"
            "\n"
            "[Software\\\\Wow6432Node\\\\Shared] 1\n"
            "\"v\"=\"wow\"\n"
            "\n"
            "[Software\\\\Shared] 1\n"
            "\"v\"=\"user\"\n")));

        const WineRegistry registry(prefix.path());
        // The rows show LocalMachine being read from system.reg and CurrentUser from user.reg.
        const auto root = localMachine ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
        QCOMPARE(shown(registry.readText(root, bytes(key), bytes(name))), expected);
    }

    void prefixWithoutFilesReadsAbsent()
    {
        TestFolder empty;
        // The prefix folder does not exist; building the registry and reading from it must still
        // work and report absent for both roots.
        const WineRegistry registry(empty / "no-prefix");
        QCOMPARE(shown(registry.readText(RegistryRoot::LocalMachine, "Software\\A", "v")), absent);
        QCOMPARE(shown(registry.readText(RegistryRoot::CurrentUser, "Software\\A", "v")), absent);
    }

    // A registry file that cannot be read reads as absent and never throws
    // (a folder of that name made the stream throw out of start-up).
    void unreadableFilesReadAbsent()
    {
        TestFolder prefix;
        // user.reg is a folder with something inside it, so it cannot be read as a file.
        std::filesystem::create_directories(prefix / "user.reg" / "inside");
        writeFile(prefix / "system.reg", "WINE REGISTRY Version 2\n[Software\\\\A]\n\"v\"=\"x\"\n");
        const WineRegistry registry(prefix.path());
        QCOMPARE(shown(registry.readText(RegistryRoot::CurrentUser, "Software\\A", "v")), absent);
        // Every read fails with an I/O error while the hook lives, so system.reg, though valid,
        // reads as absent.
        platform::FaultHookOverride hook([](platform::FileOp op, const std::filesystem::path&) {
            return op == platform::FileOp::Read ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        QCOMPARE(shown(registry.readText(RegistryRoot::LocalMachine, "Software\\A", "v")), absent);
    }

    // Only a regular file is read, up to the size limit; what is refused is
    // told by name and reason, and never opened or read.
    void refusedRegistryFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("reason");
        // A reason of -1 marks rows checked by message text rather than by error code.
        QTest::newRow("sparse file past the limit") << "oversized" << int(std::errc::file_too_large);
        QTest::newRow("link to a device") << "device link" << -1;
        QTest::newRow("named pipe") << "pipe" << -1;
    }
    void refusedRegistryFiles()
    {
        QFETCH(QString, kind);
        QFETCH(int, reason);
        TestFolder prefix;
        const std::filesystem::path userReg = prefix / "user.reg";
        if (kind == "oversized") {
            writeFile(userReg, bytes(wineFile("[Software\\\\A] 1\n\"v\"=\"x\"\n")));
            // 1536 MiB is past the limit while using almost no disk; the valid header at the start
            // shows the refusal comes from size, not content.
            std::filesystem::resize_file(userReg, 1536ull * 1024 * 1024); // sparse: takes no disk
        } else if (kind == "device link") {
            // A link to /dev/zero: following and reading it would never reach an end.
            QVERIFY(makeFileLink("/dev/zero", userReg));
        } else {
            // A FIFO: opening it for reading blocks until a writer appears, so it has to be
            // refused before any open.
            QCOMPARE(::mkfifo(userReg.c_str(), 0600), 0);
        }
        writeFile(prefix / "system.reg", bytes(wineFile("[Software\\\\A] 1\n\"v\"=\"x\"\n")));

        // Records each step on user.reg, and stops any read of it at once.
        QStringList steps;
        // Sees every file step: it passes other paths through, logs open and read on user.reg, and
        // fails any read so that a mistaken read cannot hang or consume the file.
        platform::FaultHookOverride hook([&](platform::FileOp op, const std::filesystem::path& path) {
            if (path != userReg)
                return std::error_code();
            steps << (op == platform::FileOp::OpenRead ? "open" : "read");
            return op == platform::FileOp::Read ? std::make_error_code(std::errc::io_error) : std::error_code();
        });
        const WineRegistry registry(prefix.path());
        QCOMPARE(shown(registry.readText(RegistryRoot::CurrentUser, "Software\\A", "v")), absent);
        // After readText, unreadable() reports for each root the path and error of a refused file.
        const FileFailure failure = registry.unreadable(RegistryRoot::CurrentUser);
        QCOMPARE(failure.path, userReg);
        if (reason >= 0)
            QCOMPARE(failure.error, std::make_error_code(std::errc(reason)));
        else
            QCOMPARE(QString::fromStdString(systemErrorText(failure.error)),
                     QStringLiteral("Not a regular file (a device, pipe, socket or folder)"));
        QVERIFY2(QString::fromStdString(failure.describe()).contains(QString::fromStdString(userReg.string())),
                 failure.describe().c_str());
        // Size and type are checked before any read; for non-regular files not even an open may
        // happen (checked next), while the oversized file may be opened.
        QVERIFY2(!steps.contains("read"), qPrintable(steps.join(' ')));
        if (reason < 0)
            QCOMPARE(steps, QStringList());
        // The other file is read as before; a missing one is no failure.
        QCOMPARE(shown(registry.readText(RegistryRoot::LocalMachine, "Software\\A", "v")), QByteArray("x"));
        // A missing file gives an empty failure, so absence is never reported as a refusal, both
        // here and for a prefix that does not exist.
        QVERIFY(!registry.unreadable(RegistryRoot::LocalMachine));
        QVERIFY(!WineRegistry(prefix / "none").unreadable(RegistryRoot::LocalMachine));
    }

    // A prefix behind a link, and registry files that are links to regular
    // files, are read.
    void linkedRegistryFilesAreRead()
    {
        TestFolder folder;
        // system.reg is a link to a regular file, inside a folder that is itself reached through a
        // folder link, so both links must be followed.
        writeFile(folder / "real" / "system.reg.real", bytes(wineFile("[Software\\\\A] 1\n\"v\"=\"x\"\n")));
        QVERIFY(makeFileLink(folder / "real" / "system.reg.real", folder / "real" / "system.reg"));
        QVERIFY(makeFolderLink(folder / "real", folder / "prefix"));
        const WineRegistry registry(folder / "prefix");
        QCOMPARE(shown(registry.readText(RegistryRoot::LocalMachine, "Software\\A", "v")), QByteArray("x"));
        QVERIFY(!registry.unreadable(RegistryRoot::LocalMachine));
    }

    void toLocalPath_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The drive letter is lower-cased and joined under prefix/dosdevices, and backslashes
        // become slashes.
        QTest::newRow("drive path") << "C:\\users\\a\\Documents" << "/pfx/dosdevices/c:/users/a/Documents";
        QTest::newRow("lower-case drive") << "d:\\Games\\BF2" << "/pfx/dosdevices/d:/Games/BF2";
        QTest::newRow("drive root") << "C:\\" << "/pfx/dosdevices/c:/";
        // A bare drive maps to the drive's root, with a trailing slash.
        QTest::newRow("bare drive") << "E:" << "/pfx/dosdevices/e:/";
        QTest::newRow("trailing backslash kept") << "C:\\Games\\" << "/pfx/dosdevices/c:/Games/";
        QTest::newRow("forward slashes") << "C:/Program Files/EA GAMES" << "/pfx/dosdevices/c:/Program Files/EA GAMES";
        QTest::newRow("non-ASCII") << QStringLiteral("C:\\users\\Jos\u00e9\\\u65e5") << QStringLiteral("/pfx/dosdevices/c:/users/Jos\u00e9/\u65e5");
        // A path that already starts with / is returned unchanged, its backslash included.
        QTest::newRow("Unix path") << "/home/user/bf2\\x" << "/home/user/bf2\\x";
        // "." and ".." resolve within the drive before it is mapped: the
        // prefix is never left.
        QTest::newRow("dot-dot past the root") << "C:\\..\\..\\elsewhere\\Documents"
                                               << "/pfx/dosdevices/c:/elsewhere/Documents";
        QTest::newRow("dot-dot with forward slashes") << "C:/users/../../../x" << "/pfx/dosdevices/c:/x";
        QTest::newRow("dot-dot within the drive") << "C:\\users\\a\\..\\b\\.\\Documents"
                                                  << "/pfx/dosdevices/c:/users/b/Documents";
        QTest::newRow("doubled separators") << "C:\\\\users\\\\a" << "/pfx/dosdevices/c:/users/a";
        QTest::newRow("Z: path") << "Z:\\home\\player\\Documents" << "/pfx/dosdevices/z:/home/player/Documents";
        QTest::newRow("extended-length drive") << "\\\\?\\C:\\..\\Games" << "/pfx/dosdevices/c:/Games";
        QTest::newRow("device drive") << "\\\\.\\D:\\Games" << "/pfx/dosdevices/d:/Games";
        // A UNC share maps under dosdevices/unc, and .. cannot climb above server\share.
        QTest::newRow("network share") << "\\\\server\\share\\..\\..\\Docs"
                                       << "/pfx/dosdevices/unc/server/share/Docs";
        QTest::newRow("extended-length share") << "\\\\?\\UNC\\server\\share\\Docs"
                                               << "/pfx/dosdevices/unc/server/share/Docs";
        // Nothing below names no folder here: an empty path.
        QTest::newRow("share named dot-dot") << "\\\\..\\..\\elsewhere" << "";
        // A UNC path needs both a server and a share name.
        QTest::newRow("share without a name") << "\\\\server" << "";
        // Variables are not expanded, so text that starts with % is not a drive path.
        QTest::newRow("unexpanded variable") << "%USERPROFILE%\\Documents" << "";
        QTest::newRow("relative text") << "Documents\\BF2" << "";
        // A path from the root with no drive cannot be tied to a drive and maps to empty.
        QTest::newRow("current drive's root") << "\\users\\a" << "";
        QTest::newRow("extended-length, no drive") << "\\\\?\\Volume{1}\\x" << "";
        QTest::newRow("not a drive") << "1:\\x" << "";
        QTest::newRow("empty") << "" << "";
    }

    void toLocalPath()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);

        // "/pfx" need not exist: these rows only map text.
        const WineRegistry registry("/pfx");
        QCOMPARE(QString::fromStdString(registry.toLocalPath(text.toStdString()).string()), expected);
    }

    void defaultPrefixFollowsEnvironment()
    {
        // Both guards put WINEPREFIX and HOME back afterwards, so later tests in the process see
        // the original environment.
        const EnvironmentGuard prefixGuard("WINEPREFIX");
        const EnvironmentGuard homeGuard("HOME");
        qputenv("HOME", "/home/player");

        qputenv("WINEPREFIX", "/games/bf2-prefix");
        QCOMPARE(WineRegistry::defaultPrefix(), std::filesystem::path("/games/bf2-prefix"));
        RecordingSink sink;
        // The discovery factory must hand out a WineRegistry built on the same default prefix.
        const auto system = discovery::makeSystemRegistry(sink);
        const auto* wine = dynamic_cast<const WineRegistry*>(system.get());
        QVERIFY(wine);
        QCOMPARE(wine->prefix(), std::filesystem::path("/games/bf2-prefix"));

        // An empty WINEPREFIX counts as unset and falls back to $HOME/.wine.
        qputenv("WINEPREFIX", "");
        QCOMPARE(WineRegistry::defaultPrefix(), std::filesystem::path("/home/player/.wine"));

        qunsetenv("WINEPREFIX");
        QCOMPARE(WineRegistry::defaultPrefix(), std::filesystem::path("/home/player/.wine"));
    }
};

QTEST_MAIN(TestWineRegistry)
#include "tst_wineregistry.moc"
