#include "NameMatching.h"

#include <algorithm>
#include <string>

namespace Vantrim::discovery {

namespace {

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

std::string lowerText(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

} // namespace

bool equalNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && lowerText(a) == lowerText(b);
}

bool namesGame(std::string_view text)
{
    const std::string t = lowerText(text);
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    for (std::string_view word : {std::string_view("battlefield"), std::string_view("bf")}) {
        for (std::size_t at = t.find(word); at != std::string::npos; at = t.find(word, at + 1)) {
            std::size_t pos = at + word.size();
            if (word.size() > 2 && pos < t.size() && (t[pos] == ' ' || t[pos] == '-' || t[pos] == '_'))
                ++pos;
            if (pos < t.size() && t[pos] == '2' && (pos + 1 >= t.size() || !isDigit(t[pos + 1])))
                return true;
        }
    }
    return false;
}

} // namespace Vantrim::discovery
