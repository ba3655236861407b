#include "SettingsFile.h"

#include "platform/text/Utf8.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <new>
#include <optional>

namespace Vantrim::profiles {

namespace {

// UTF-16 text without its byte-order mark, as UTF-8. A surrogate without its
// partner and a dangling last byte cannot be written in UTF-8; each becomes
// U+FFFD.
std::string utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        units[i] = static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    std::string out = platform::utf16ToUtf8(units);
    if (bytes.size() % 2)
        platform::appendUtf8(out, platform::replacementCharacter);
    return out;
}

SettingsResult fromFailure(const platform::FileFailure& failure)
{
    return settingsResult(failure);
}

platform::FileFailure tooLarge(const fs::path& path)
{
    return {platform::FileOp::Read, path, std::make_error_code(std::errc::file_too_large)};
}

// UTF-16 without a byte-order mark, by the NUL bytes that text in it holds:
// none at the offsets of one parity, at half of the other's or more (the
// high bytes of its ASCII characters). Text in UTF-8 never looks like that;
// read as bytes, such a file would be split inside its characters and come
// back corrupted. nullopt when the bytes do not look like UTF-16. Bytes that
// end in a single-byte CR LF, as every file this program writes does, are
// never taken for UTF-16 (there the two would be one rare character).
std::optional<bool> unmarkedUtf16IsBigEndian(std::string_view bytes)
{
    if (bytes.size() < 2 || bytes.size() % 2 || bytes.ends_with("\r\n"))
        return std::nullopt;
    std::size_t zeros[2] = {0, 0};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        zeros[i % 2] += bytes[i] == '\0';
    const std::size_t units = bytes.size() / 2;
    if (zeros[0] == 0 && 2 * zeros[1] >= units)
        return false;
    if (zeros[1] == 0 && 2 * zeros[0] >= units)
        return true;
    return std::nullopt;
}

// Decodes the bytes of a settings file where they lie (see
// decodeSettingsText); UTF-8 text, the usual case, is not copied.
void decodeInPlace(std::string& bytes)
{
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.erase(0, 3);
    else if (bytes.starts_with("\xFF\xFE"))
        bytes = utf16ToUtf8(std::string_view(bytes).substr(2), false);
    else if (bytes.starts_with("\xFE\xFF"))
        bytes = utf16ToUtf8(std::string_view(bytes).substr(2), true);
    else if (const std::optional<bool> bigEndian = unmarkedUtf16IsBigEndian(bytes))
        bytes = utf16ToUtf8(bytes, *bigEndian);
}

} // namespace

SettingsResult settingsResult(const platform::FileFailure& failure)
{
    if (!failure)
        return {};
    const Outcome outcome = failure.throughLink()                   ? Outcome::LinkRefused
                            : failure.op == platform::FileOp::LockFolder ? Outcome::InUse
                            : failure.notFound()                       ? Outcome::FileNotFound
                                                                       : Outcome::Failed;
    return {outcome, failure.describe(), failure, false, {}};
}

std::string decodeSettingsText(std::string_view bytes)
{
    std::string text(bytes);
    decodeInPlace(text);
    return text;
}

Lines splitLines(std::string_view text)
{
    Lines lines;
    forEachLine(text, [&lines](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

bool carriesKeyword(std::string_view line, std::string_view keyword)
{
    return KeywordSearch(keyword).carriedBy(line);
}

KeywordSearch::KeywordSearch(std::string_view keyword) : keyword_(keyword)
{
    const std::size_t length = keyword.size();
    if (length == 0 || length > 255)
        return;
    shift_.fill(static_cast<unsigned char>(length));
    for (std::size_t i = 0; i + 1 < length; ++i)
        shift_[static_cast<unsigned char>(keyword[i])] = static_cast<unsigned char>(length - 1 - i);
}

bool KeywordSearch::carriedBy(std::string_view line) const
{
    // Only the command counts: a name in quotes never changes a line's kind.
    // The game's lines begin with their command, so the quote is found
    // within a few dozen bytes.
    line = line.substr(0, line.find('"'));
    // Only the first occurrence counts, so one at the first character
    // decides. The search moves on by the whole keyword wherever the
    // character under its end allows (Horspool's): a line is looked at in a
    // few places rather than at every character.
    const std::size_t length = keyword_.size();
    if (length == 0 || line.size() < length)
        return false;
    if (length > 255) {
        const std::size_t at = line.find(keyword_);
        return at != std::string_view::npos && at > 0;
    }
    const char last = keyword_.back();
    for (std::size_t at = 0; at + length <= line.size();) {
        const char under = line[at + length - 1];
        if (under == last && std::memcmp(line.data() + at, keyword_.data(), length - 1) == 0)
            return at > 0;
        at += shift_[static_cast<unsigned char>(under)];
    }
    return false;
}

std::vector<std::string> quotedFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t quote = line.find('"'); quote != std::string_view::npos; quote = line.find('"', start)) {
        fields.emplace_back(line.substr(start, quote - start));
        start = quote + 1;
    }
    fields.emplace_back(line.substr(start));
    return fields;
}

std::optional<std::string_view> quotedField(std::string_view line, std::size_t index)
{
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        const std::size_t quote = line.find('"', start);
        if (quote == std::string_view::npos)
            return std::nullopt;
        start = quote + 1;
    }
    const std::size_t end = line.find('"', start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

void appendFavouriteServerLine(std::string& line, std::string_view address, std::string_view port,
                               std::string_view name)
{
    // Sized once and filled in: this runs for every favourite of a file.
    const std::string_view pieces[] = {favouriteLineOpening, address, "\" ", port, " \"", name, "\""};
    std::size_t size = line.size();
    for (const std::string_view piece : pieces)
        size += piece.size();
    std::size_t at = line.size();
    line.resize(size);
    for (const std::string_view piece : pieces) {
        if (!piece.empty())
            std::memcpy(line.data() + at, piece.data(), piece.size());
        at += piece.size();
    }
}

std::string favouriteServerLine(std::string_view address, std::string_view port, std::string_view name)
{
    std::string line;
    appendFavouriteServerLine(line, address, port, name);
    return line;
}

SettingsResult readSettingsLines(const fs::path& path, Lines& lines)
{
    SettingsReader reader;
    SettingsResult result = reader.open(path);
    Lines read;
    if (result.outcome == Outcome::Done)
        result = reader.forEachLine([&read](std::string_view line) { read.emplace_back(line); });
    if (result.outcome == Outcome::Done)
        lines = std::move(read);
    return result;
}

SettingsResult SettingsReader::open(const fs::path& path)
{
    file_.emplace();
    path_ = path;
    return opened(file_->open(path));
}

SettingsResult SettingsReader::open(const platform::OpenFolder& folder, const platform::EntryName& name)
{
    file_.emplace();
    path_ = folder.pathOf(name);
    return opened(file_->open(folder, name));
}

SettingsResult SettingsReader::opened(platform::FileFailure failure)
{
    whole_.reset();
    textStart_.reset();
    if (!failure) {
        size_ = file_->regularSize();
        if (size_ && *size_ > maxSettingsFileSize)
            failure = tooLarge(path_);
    }
    if (failure) {
        file_.reset();
        return fromFailure(failure);
    }
    return {};
}

SettingsResult SettingsReader::readWhole()
{
    std::string text;
    if (platform::FileFailure failure = file_->readAll(text, maxSettingsFileSize))
        return fromFailure(failure);
    decodeInPlace(text);
    whole_ = std::move(text);
    return {};
}

SettingsResult SettingsReader::forEachPiece(const std::function<bool(std::string_view)>& piece)
{
    if (!whole_ && !file_)
        return {Outcome::Failed, "The settings file is not open", {}, false, {}};
    if (!whole_ && !textStart_) {
        // Read piece by piece only where decodeInPlace would leave the bytes
        // as they are (or drop a UTF-8 byte-order mark): its test for UTF-16
        // without a mark needs the whole file, and a file that ends in CR LF
        // or has an odd size is never taken for that.
        if (size_ && *size_ > pieceSize_) {
            char head[3] = {};
            char tail[2] = {};
            std::size_t gotHead = 0;
            std::size_t gotTail = 0;
            if (platform::FileFailure failure = file_->readAt(0, head, sizeof head, gotHead))
                return fromFailure(failure);
            if (platform::FileFailure failure = file_->readAt(*size_ - sizeof tail, tail, sizeof tail, gotTail))
                return fromFailure(failure);
            const std::string_view start(head, gotHead);
            const std::string_view end(tail, gotTail);
            if (start.starts_with("\xEF\xBB\xBF"))
                textStart_ = 3;
            else if (!start.starts_with("\xFF\xFE") && !start.starts_with("\xFE\xFF")
                     && (*size_ % 2 != 0 || end == "\r\n"))
                textStart_ = 0;
        }
        if (!textStart_) {
            if (SettingsResult read = readWhole(); read.outcome != Outcome::Done)
                return read;
        }
    }
    if (whole_) {
        piece(*whole_);
        return {};
    }

    // Each piece ends after the last line feed read so far; the rest is
    // carried to the front and read on from. A line longer than the buffer
    // makes it grow.
    std::uint64_t offset = *textStart_;
    std::size_t carried = 0;
    buffer_.resize(std::max(buffer_.size(), pieceSize_));
    for (;;) {
        if (carried == buffer_.size()) {
            // One line longer than a whole settings file may be: no settings
            // file of the game's.
            if (buffer_.size() >= maxSettingsFileSize)
                return fromFailure(tooLarge(path_));
            buffer_.resize(buffer_.size() * 2);
        }
        std::size_t got = 0;
        if (platform::FileFailure failure = file_->readAt(offset, buffer_.data() + carried, buffer_.size() - carried, got))
            return fromFailure(failure);
        if (got == 0) {
            if (carried > 0)
                piece(std::string_view(buffer_.data(), carried));
            return {};
        }
        offset += got;
        const std::size_t read = carried + got;
        const std::size_t lastLineFeed = std::string_view(buffer_.data() + carried, got).rfind('\n');
        if (lastLineFeed == std::string_view::npos) {
            carried = read;
            continue;
        }
        const std::size_t pieceEnd = carried + lastLineFeed + 1;
        if (!piece(std::string_view(buffer_.data(), pieceEnd)))
            return {};
        carried = read - pieceEnd;
        std::memmove(buffer_.data(), buffer_.data() + pieceEnd, carried);
    }
}

SettingsResult RewriteSettingsFile(const platform::OpenFolder& folder, const platform::EntryName& name,
                                   LineHandler& handler)
{
    // Held to the end: the leftovers removed here are never another job's
    // temporaries in progress.
    platform::FileFailure locking;
    const platform::FolderLock lock = platform::FolderLock::take(folder, locking);
    if (locking)
        return fromFailure(locking);
    if (platform::FileFailure listing = platform::removeLeftoverTemporaries(folder))
        return fromFailure(listing);
    const fs::path path = folder.pathOf(name);

    SettingsReader input;
    if (SettingsResult opened = input.open(folder, name); opened.outcome != Outcome::Done)
        return opened;
    platform::ReplacementFile copy(folder, platform::ReplacementFile::Temporary{name});
    if (platform::FileFailure failure = copy.create())
        return fromFailure(failure);
    // Whatever ends the rewrite before the copy has taken the file's place
    // removes the copy: a partial one may hold the disk's last free space.
    const struct DiscardCopy {
        platform::ReplacementFile& copy;
        ~DiscardCopy()
        {
            try {
                copy.discard();
            } catch (...) {
                // A copy that cannot be removed stays; the next rewrite replaces it.
            }
        }
    } discardCopy{copy};

    try {
        if (SettingsResult read = input.forEachLine([&](std::string_view line) { return handler.preview(line); });
            read.outcome != Outcome::Done)
            return read;
        LineOutput out;
        bool first = true;
        // What the handlers write gathers in `out` and goes to the copy in
        // pieces of LineOutput::handOnSize, and the rest at the end: a line
        // costs no call of its own, and the copy gets whole pieces it writes
        // without gathering them again. After a failed write nothing more is
        // written; the failure is kept aside, so a line costs no failure
        // object.
        platform::FileFailure writeFailure;
        auto writeOut = [&] {
            std::string& written = out.text();
            if (written.empty() || writeFailure)
                return !writeFailure;
            // Text that begins like a byte-order mark would be taken for one
            // when the file is read again; a UTF-8 mark in front keeps it text.
            if (first && (written.starts_with("\xEF\xBB\xBF") || written.starts_with("\xFF\xFE")
                          || written.starts_with("\xFE\xFF")))
                written.insert(0, "\xEF\xBB\xBF");
            first = false;
            if (platform::FileFailure failure = copy.write(written))
                writeFailure = std::move(failure);
            written.clear();
            return !writeFailure;
        };
        out.setHandOn(writeOut);
        const SettingsResult read = input.forEachLine([&](std::string_view line) {
            handler.handle(line, out);
            return !writeFailure;
        });
        if (writeFailure)
            return fromFailure(writeFailure);
        if (read.outcome != Outcome::Done)
            return read;
        input.close(); // the settings file is closed before it is replaced
        handler.end(out);
        if (!writeOut())
            return fromFailure(writeFailure);
    } catch (const std::bad_alloc&) {
        return fromFailure(tooLarge(path));
    } catch (const std::exception& error) {
        return {Outcome::Failed, error.what(), {}, false, {}};
    }

    if (!handler.changedFile())
        return {}; // the copy goes: the file stays as it is, its time and inode too
    SettingsResult result;
    if (platform::FileFailure failure = copy.replace(path)) {
        result = fromFailure(failure);
        result.fileChanged = copy.replaced();
    }
    result.notKept = copy.notKept();
    return result;
}

SettingsResult RewriteSettingsFile(const fs::path& root, const fs::path& path, LineHandler& handler)
{
    platform::FileFailure opening;
    const platform::OpenFolder folder =
        platform::OpenFolder::openBelow(root, path.parent_path().lexically_relative(root), opening);
    if (opening)
        return fromFailure(opening);
    return RewriteSettingsFile(folder, path.filename().native(), handler);
}

SettingsResult RewriteSettingsFile(const fs::path& path, LineHandler& handler)
{
    return RewriteSettingsFile(path.parent_path(), path, handler);
}

} // namespace Vantrim::profiles
