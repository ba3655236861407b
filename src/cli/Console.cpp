#include "Console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#endif

namespace Vantrim::cli {

namespace {

// Written out in pieces of this size, and whenever it is full.
constexpr std::size_t bufferSize = 64 * 1024;

struct Output {
    std::string buffer;
    unsigned long long appended = 0; // bytes ever given to the buffer
    unsigned long long taken = 0;    // bytes of those written out or taken back
    std::error_code lost;
};

Output& output()
{
    static Output state;
    return state;
}

volatile std::sig_atomic_t stopSignalCaught = 0;

extern "C" void catchStop(int signal)
{
    stopSignalCaught = signal;
}

#ifdef _WIN32
// A console shows UTF-8 only in its UTF-8 code page; its wide-character
// call shows every name as it is. True when `stream` is a console and
// `bytes` went to it so.
bool writeToConsole(std::FILE* stream, const std::string& bytes)
{
    const HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode))
        return false;
    QString console = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    console.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    DWORD written = 0;
    WriteConsoleW(handle, reinterpret_cast<const wchar_t*>(console.utf16()), DWORD(console.size()), &written, nullptr);
    return true;
}
#endif

// Appends `text` as UTF-8; report lines are mostly ASCII, which is copied
// as it is without a conversion of its own.
void appendUtf8(std::string& bytes, const QString& text)
{
    // constData, not utf16: that one copies a literal's text to end it with a nul.
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype size = text.size();
    qsizetype ascii = 0;
    while (ascii < size && units[ascii] < 0x80)
        ++ascii;
    const std::size_t start = bytes.size();
    bytes.resize(start + std::size_t(ascii));
    std::transform(units, units + ascii, bytes.begin() + std::ptrdiff_t(start),
                   [](char16_t unit) { return char(unit); });
    if (ascii < size)
        bytes += text.sliced(ascii).toStdString();
}

} // namespace

namespace Console {

void setUp()
{
    // The program's buffer is the only one, so nothing waits in a second
    // one when standard error is written.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

void flush()
{
    Output& state = output();
    if (state.buffer.empty())
        return;
    state.taken += state.buffer.size();
    if (!state.lost) {
#ifdef _WIN32
        if (!writeToConsole(stdout, state.buffer))
#endif
        {
            errno = 0;
            if (std::fwrite(state.buffer.data(), 1, state.buffer.size(), stdout) != state.buffer.size()
                || std::fflush(stdout) != 0)
                state.lost = std::error_code(errno ? errno : EIO, std::generic_category());
        }
    }
    // Once the output is lost the rest is dropped: the job goes on all the same.
    state.buffer.clear();
}

void out(const QString& text)
{
    Output& state = output();
    const std::size_t before = state.buffer.size();
    appendUtf8(state.buffer, text);
    state.appended += state.buffer.size() - before;
    if (state.buffer.size() >= bufferSize)
        flush();
}

void err(const QString& text)
{
    // What the report said before stays before it where both outputs meet.
    flush();
    const std::string bytes = text.toStdString();
#ifdef _WIN32
    if (writeToConsole(stderr, bytes))
        return;
#endif
    std::fwrite(bytes.data(), 1, bytes.size(), stderr);
    std::fflush(stderr);
}

Mark mark()
{
    return {output().appended};
}

std::optional<std::string> takeSince(const Mark& mark)
{
    Output& state = output();
    if (state.taken > mark.appended)
        return std::nullopt;
    const std::size_t start = std::size_t(mark.appended - state.taken);
    std::string since = state.buffer.substr(start);
    state.buffer.resize(start);
    state.appended = mark.appended;
    return since;
}

std::error_code outputLost()
{
    return output().lost;
}

void catchStopSignals()
{
    std::signal(SIGINT, catchStop);
    std::signal(SIGTERM, catchStop);
}

int stopSignal()
{
    return stopSignalCaught;
}

} // namespace Console

ConsoleSink::ConsoleSink() : jobStart_(Console::mark()) {}

ConsoleSink::~ConsoleSink()
{
    endLine();
    Console::flush();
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
    Console::out(skip ? piece.mid(skip) : piece);
    lineOpen_ = !piece.endsWith(QLatin1Char('\n'));
}

void ConsoleSink::endLine()
{
    if (lineOpen_)
        Console::out(QStringLiteral("\n"));
    lineOpen_ = false;
}

void ConsoleSink::endJob(bool notStarted)
{
    endLine();
    if (notStarted) {
        if (std::optional<std::string> words = Console::takeSince(jobStart_)) {
            // The report's blank lines around its words say nothing here.
            const std::size_t first = words->find_first_not_of('\n');
            if (first != std::string::npos) {
                const std::size_t last = words->find_last_not_of('\n');
                Console::err(QString::fromStdString(words->substr(first, last - first + 1) + '\n'));
            }
        }
    }
    Console::flush();
    jobStart_ = Console::mark();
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

bool ConsoleSink::stopRequested() const
{
    return Console::stopSignal() != 0;
}

} // namespace Vantrim::cli
