#include "SteamVdf.h"

namespace Vantrim::discovery {

namespace {

bool equalNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    enum class Token { End, Open, Close, Word, Error };

    // The next token; a word's text goes to `word`.
    Token next(std::string& word)
    {
        skipBlanks();
        if (pos_ >= text_.size())
            return Token::End;
        const char c = text_[pos_];
        if (c == '{') {
            ++pos_;
            return Token::Open;
        }
        if (c == '}') {
            ++pos_;
            return Token::Close;
        }
        word.clear();
        if (c == '"')
            return quoted(word) ? Token::Word : Token::Error;
        while (pos_ < text_.size() && !isSpace(text_[pos_]) && text_[pos_] != '{' && text_[pos_] != '}'
               && text_[pos_] != '"')
            word += text_[pos_++];
        return Token::Word;
    }

    // Steps over a "[$CONDITION]" right after an entry.
    void skipCondition()
    {
        skipBlanks();
        if (pos_ < text_.size() && text_[pos_] == '[') {
            const std::size_t end = text_.find(']', pos_);
            pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        }
    }

private:
    void skipBlanks()
    {
        while (pos_ < text_.size()) {
            if (isSpace(text_[pos_])) {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                const std::size_t end = text_.find('\n', pos_);
                pos_ = end == std::string_view::npos ? text_.size() : end + 1;
            } else {
                break;
            }
        }
    }

    bool quoted(std::string& word)
    {
        ++pos_; // the opening quote
        while (pos_ < text_.size()) {
            const char c = text_[pos_++];
            if (c == '"')
                return true;
            if (c != '\\' || pos_ >= text_.size()) {
                word += c;
                continue;
            }
            const char e = text_[pos_++];
            switch (e) {
            case 'n': word += '\n'; break;
            case 't': word += '\t'; break;
            case '\\':
            case '"': word += e; break;
            default: // not an escape: both characters stand for themselves
                word += '\\';
                word += e;
            }
        }
        return false; // the file ended inside the string
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// Reads entries into `object` until its closing brace (or the end of the
// file for the top level).
bool readEntries(Reader& reader, VdfNode& object, int depth)
{
    std::string word;
    for (;;) {
        switch (reader.next(word)) {
        case Reader::Token::End:
            return depth == 0;
        case Reader::Token::Close:
            return depth > 0;
        case Reader::Token::Open:
        case Reader::Token::Error:
            return false;
        case Reader::Token::Word:
            break;
        }
        VdfNode entry;
        entry.key = std::move(word);
        switch (reader.next(word)) {
        case Reader::Token::Word:
            entry.text = std::move(word);
            break;
        case Reader::Token::Open:
            if (depth + 1 > maxVdfDepth)
                return false;
            entry.isObject = true;
            if (!readEntries(reader, entry, depth + 1))
                return false;
            break;
        default:
            return false;
        }
        reader.skipCondition();
        object.children.push_back(std::move(entry));
    }
}

} // namespace

const VdfNode* VdfNode::find(std::string_view wanted) const
{
    for (const VdfNode& child : children) {
        if (equalNoCase(child.key, wanted))
            return &child;
    }
    return nullptr;
}

const std::string* VdfNode::textOf(std::string_view wanted) const
{
    for (const VdfNode& child : children) {
        if (!child.isObject && equalNoCase(child.key, wanted))
            return &child.text;
    }
    return nullptr;
}

std::optional<VdfNode> parseVdf(std::string_view text)
{
    VdfNode root;
    root.isObject = true;
    Reader reader(text);
    if (!readEntries(reader, root, 0))
        return std::nullopt;
    return root;
}

} // namespace Vantrim::discovery
