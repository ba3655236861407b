#pragma once
// A profile's settings file ("General.con"): its text, its three kinds of
// line, and RewriteSettingsFile, the one way the program changes it.
//
// Lines are raw bytes: bytes that are not valid UTF-8 pass through untouched.
// Text is decoded only where it is shown.

#include "platform/fence/AtomicFile.h"
#include "platform/fence/FolderLock.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Vantrim::profiles {

namespace fs = std::filesystem;

using Lines = std::vector<std::string>;

inline constexpr std::string_view favouriteKeyword = "addFavouriteServer";
inline constexpr std::string_view historyKeyword = "addServerHistory";
inline constexpr std::string_view filterKeyword = "setServerFilter";
// How a favourite-server line this program writes begins, up to its address.
inline constexpr std::string_view favouriteLineOpening = "GeneralSettings.addFavouriteServer \"";

// The file's bytes as UTF-8: a UTF-8 byte-order mark is dropped, UTF-16 (little-
// or big-endian, by its byte-order mark, or without one by the NUL bytes of
// its ASCII characters) is converted, anything else is kept as it is.
std::string decodeSettingsText(std::string_view bytes);

// Calls `f` with each line of `text`, in order; a line ends at CR, LF or
// CR LF, which is not part of it. The last line need not have an end. An
// `f` that returns bool stops the walk by returning false.
template <typename F>
void forEachLine(std::string_view text, F&& f)
{
    const auto call = [&f](std::string_view line) {
        if constexpr (std::is_same_v<decltype(f(line)), bool>)
            return f(line);
        else
            return f(line), true;
    };
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end) {
        // The line ends at its first CR or LF: look for LF, the usual end,
        // and then for a CR before it.
        const auto* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        const char* stop = lf ? lf : end;
        const auto* cr = static_cast<const char*>(std::memchr(at, '\r', static_cast<std::size_t>(stop - at)));
        if (cr) {
            if (!call(std::string_view(at, static_cast<std::size_t>(cr - at))))
                return;
            at = cr + 1 == lf ? lf + 1 : cr + 1;
        } else {
            if (!call(std::string_view(at, static_cast<std::size_t>(stop - at))))
                return;
            at = lf ? lf + 1 : end;
        }
    }
}

// The lines of a text, as forEachLine finds them.
Lines splitLines(std::string_view text);

// True when `keyword` occurs in the line's command, the text before its
// first double quote, and its first occurrence there does not begin at the
// line's first character. Text from the first quote on is the line's
// values (addresses and names the player typed): a keyword there says
// nothing about the line.
bool carriesKeyword(std::string_view line, std::string_view keyword);

// carriesKeyword for one keyword over many lines: what the search needs to
// know of the keyword is worked out once. The keyword must outlive it.
class KeywordSearch {
public:
    explicit KeywordSearch(std::string_view keyword);
    bool carriedBy(std::string_view line) const;

private:
    std::string_view keyword_;
    // How far the search moves on after the character under the keyword's
    // end (Horspool's table).
    std::array<unsigned char, 256> shift_{};
};

// The line split at every double quote: field 0 before the first one, and so
// on; n double quotes give n + 1 fields, empty ones included.
std::vector<std::string> quotedFields(std::string_view line);
// Field `index` of those, as a view into `line`; nullopt when the line has
// fewer fields.
std::optional<std::string_view> quotedField(std::string_view line, std::size_t index);

// A favourite-server line as the program writes it.
std::string favouriteServerLine(std::string_view address, std::string_view port, std::string_view name);
// The same line appended to `line`.
void appendFavouriteServerLine(std::string& line, std::string_view address, std::string_view port,
                               std::string_view name);

// Settings files are kilobytes; one larger than this is no settings file of
// the game's, and is refused rather than read into memory.
inline constexpr std::uint64_t maxSettingsFileSize = std::uint64_t(256) << 20;

enum class Outcome {
    Done,
    FileNotFound,
    Failed,
    LinkRefused, // a link stands where the job would have gone through it; nothing was changed
    InUse,       // another copy of the program was changing the profile's files; nothing was changed
};

struct SettingsResult {
    Outcome outcome = Outcome::Done;
    std::string description;       // Failed: what went wrong, in UTF-8
    platform::FileFailure failure; // the step that failed, when one did
    // Failed after the new content had taken the file's place (only making
    // that lasting failed): the file was changed all the same.
    bool fileChanged = false;
    // Done or fileChanged: what the new file could not keep of the old one
    // (platform::ReplaceNotes::notKept); empty when it kept all.
    std::string notKept;
};

// How a failed file step ends a read or rewrite.
SettingsResult settingsResult(const platform::FileFailure& failure);

// Reads a settings file as lines (SettingsReader), in place of what `lines`
// held; `lines` is left as it was when the file cannot be read.
SettingsResult readSettingsLines(const fs::path& path, Lines& lines);

// Reads a settings file's lines, as forEachLine finds them in its decoded
// text, a piece at a time: a file of many megabytes is never held whole, and
// reading it takes no more memory than a piece and its longest line. Text
// that needs converting (UTF-16), a file small enough to be one piece, and
// anything but a regular file are read whole and decoded as
// decodeSettingsText does.
class SettingsReader {
public:
    // Bytes read at a time, unless told otherwise.
    static constexpr std::size_t defaultPieceSize = 256 * 1024;

    explicit SettingsReader(std::size_t pieceSize = defaultPieceSize) : pieceSize_(std::max<std::size_t>(pieceSize, 1)) {}
    SettingsResult open(const fs::path& path);
    // The file `name` of an open folder.
    SettingsResult open(const platform::OpenFolder& folder, const platform::EntryName& name);
    // The size of the file when it was opened; nullopt when it is no regular
    // file.
    std::optional<std::uint64_t> size() const { return size_; }
    // Calls `f` with each line, in order, from the file's first line on; an
    // `f` that returns bool stops the walk by returning false. Lines are
    // valid during the call only. Each walk starts at the first line again.
    template <typename F>
    SettingsResult forEachLine(F&& f)
    {
        bool stopped = false;
        const SettingsResult result = forEachPiece([&](std::string_view piece) {
            profiles::forEachLine(piece, [&](std::string_view line) {
                if constexpr (std::is_same_v<decltype(f(line)), bool>)
                    stopped = !f(line);
                else
                    f(line);
                return !stopped;
            });
            return !stopped;
        });
        return result;
    }
    // Closes the file; what was read whole stays for further walks.
    void close() { file_.reset(); }

private:
    SettingsResult opened(platform::FileFailure failure);
    // Calls `piece` with the text in pieces that end with a line feed (the
    // last one with the file's end) until it returns false.
    SettingsResult forEachPiece(const std::function<bool(std::string_view)>& piece);
    SettingsResult readWhole();

    std::size_t pieceSize_;
    std::optional<platform::InputFile> file_;
    std::optional<std::uint64_t> size_;
    // Where the text begins in the file, when it is read piece by piece.
    std::optional<std::uint64_t> textStart_;
    std::optional<std::string> whole_;
    std::string buffer_;
    fs::path path_;
};

// Where a LineHandler writes the lines that take a line's place.
class LineOutput {
public:
    // Output of this size is handed on while the handler is still writing,
    // so a handler that writes many lines in one place holds few at a time.
    static constexpr std::size_t handOnSize = 64 * 1024;

    // Writes `line`, followed by CR LF.
    void line(std::string_view line)
    {
        if (stopped_)
            return;
        text_ += line;
        text_ += "\r\n";
        if (text_.size() >= handOnSize && handOn_)
            stopped_ = !handOn_();
    }
    // Writes the line that `write` appends to the string it is given,
    // followed by CR LF: a line made in place, without a copy of its own.
    template <typename F>
    void lineFrom(F&& write)
    {
        if (stopped_)
            return;
        write(text_);
        text_ += "\r\n";
        if (text_.size() >= handOnSize && handOn_)
            stopped_ = !handOn_();
    }
    // What was written since the rewrite last took it.
    std::string& text() { return text_; }
    // Called with handOnSize or more written; takes text() and returns false
    // when it could not, after which further lines are dropped.
    void setHandOn(std::function<bool()> handOn) { handOn_ = std::move(handOn); }

private:
    std::string text_;
    std::function<bool()> handOn_;
    bool stopped_ = false;
};

// Decides, line by line, what a rewrite writes. Lines are views into what
// was read of the file, valid during the call: nothing is copied per line.
class LineHandler {
public:
    virtual ~LineHandler() = default;
    // Sees the file's lines in order before the first call of handle(), for
    // as long as it returns true (by default, the first line only).
    virtual bool preview(std::string_view line) { return (void)line, false; }
    // Writes to `out` the lines that take `line`'s place, in order: none
    // drops it, the line itself keeps it. May throw to end the rewrite as
    // failed.
    virtual void handle(std::string_view line, LineOutput& out) = 0;
    // Writes to `out` the lines that follow the file's last line.
    virtual void end(LineOutput& out) { (void)out; }
    // Asked after end(): false when the handler kept every line as it was,
    // and the rewrite then leaves the file untouched.
    virtual bool changedFile() const { return true; }
};

// Rewrites the settings file `name` of the open folder `folder` through a
// copy with a temporary name (platform::temporaryName): every line goes
// through `handler`, the copy is written out in UTF-8 without a byte-order
// mark (unless the text itself begins with bytes that would be read as one)
// with CR LF after every line, flushed to disk, and then replaces the
// settings file in one step. Until that step the settings file is untouched;
// a failed rewrite removes its copy, and so does a handler that changed
// nothing (LineHandler::changedFile), leaving the file as it was.
//
// The read, the copy, the replacement and the flush all act relative to the
// one open folder, whatever happens to the folders' paths meanwhile. From
// the first read to the replacement the rewrite holds the folder's writers'
// lock (platform/FolderLock.h), and first removes the temporaries an earlier
// run left there; when another copy of the program holds it longer than
// FolderLock::defaultWait, nothing is changed (Outcome::InUse).
SettingsResult RewriteSettingsFile(const platform::OpenFolder& folder, const platform::EntryName& name,
                                   LineHandler& handler);
// The same for the file at `path`, below the trusted folder `root` (the
// per-user folder): the settings file's folder is opened once, below the
// root and never through a link (Outcome::LinkRefused).
SettingsResult RewriteSettingsFile(const fs::path& root, const fs::path& path, LineHandler& handler);
// The same with the settings file's own folder as the root.
SettingsResult RewriteSettingsFile(const fs::path& path, LineHandler& handler);

} // namespace Vantrim::profiles
