#include "Console.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace Vantrim::cli {

void Console::err(const QString& text)
{
    // What the report said before stays before it where both outputs meet.
    std::fflush(stdout);
    write(stderr, text);
    std::fflush(stderr);
}

void Console::write(std::FILE* stream, const QString& text)
{
#ifdef _WIN32
    // A console shows UTF-8 only in its UTF-8 code page; its wide-character
    // call shows every name as it is. A pipe or a file gets UTF-8.
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        QString console = text;
        console.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        DWORD written = 0;
        WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(console.utf16()), DWORD(console.size()), &written,
                      nullptr);
        return;
    }
#endif
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stream);
}

ConsoleSink::~ConsoleSink()
{
    endLine();
    std::fflush(stdout);
}

void ConsoleSink::clear()
{
    endLine();
    lineEndedEarly_ = false;
}

void ConsoleSink::write(const QString& piece)
{
    // The line ended early for a box's words is the line this piece ends.
    const qsizetype skip = lineEndedEarly_ && piece.startsWith(QLatin1Char('\n')) ? 1 : 0;
    if (piece.size() == skip)
        return;
    lineEndedEarly_ = false;
    Console::out(piece.mid(skip));
    lineOpen_ = !piece.endsWith(QLatin1Char('\n'));
}

void ConsoleSink::endLine()
{
    if (lineOpen_)
        Console::out(QStringLiteral("\n"));
    lineOpen_ = false;
}

void ConsoleSink::message(const platform::JobMessage& message)
{
    // Where both outputs meet, the box's words start on a line of their own.
    if (lineOpen_) {
        endLine();
        lineEndedEarly_ = true;
    }
    // The caption leads, as a box's title would.
    QString text = message.caption.isEmpty() ? message.text : message.caption + QStringLiteral(": ") + message.text;
    if (!message.details.isEmpty())
        text += QLatin1Char('\n') + message.details;
    if (!text.endsWith(QLatin1Char('\n')))
        text += QLatin1Char('\n');
    Console::err(text);
}

} // namespace Vantrim::cli
