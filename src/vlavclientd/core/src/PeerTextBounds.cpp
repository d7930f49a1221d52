#include "vlavclientd/PeerTextBounds.h"

#include <cctype>

namespace {

// Between a finding's engine, object and detection name (ObjectContainer's form).
const std::string FieldJoin = " : ";

std::string Mark(std::size_t cut) { return "\xe2\x80\xa6[" + std::to_string(cut) + " bytes cut]"; }

// Where the character that starts at `at` ends (a stray continuation byte counts alone).
std::size_t CharacterEnd(const std::string& text, std::size_t at)
{
    std::size_t next = at + 1;
    while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xc0) == 0x80)
        ++next;
    return next;
}

bool HexDigitAt(const std::string& text, std::size_t at)
{
    return at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) != 0;
}

// The same in a shown file name, where an escape ("\\xff", "\\t", "\\\\") is one piece.
// A name that is UTF-8 is shown as it is, so a backslash in it may stand before any
// character: only what has an escape's form is one, and a character is never split.
std::size_t ShownPieceEnd(const std::string& text, std::size_t at)
{
    if (text[at] != '\\' || at + 1 >= text.size())
        return CharacterEnd(text, at);
    switch (text[at + 1]) {
    case 'x':
        return HexDigitAt(text, at + 2) && HexDigitAt(text, at + 3) ? at + 4 : at + 1;
    case '\\':
    case 't':
    case 'n':
    case 'r':
        return at + 2;
    default:
        return at + 1;
    }
}

// The most of the text's start, in whole pieces, that fits within `limit` bytes with the
// mark of what is cut; the text itself when it fits. As more is kept the mark never grows,
// so the first piece that does not fit ends the search.
std::string CutInPieces(const std::string& text, std::size_t limit,
                        std::size_t (*pieceEnd)(const std::string&, std::size_t))
{
    if (text.size() <= limit)
        return text;
    // No room for the mark: whole pieces up to the bound, unmarked.
    const bool marked = limit > Mark(text.size()).size();
    std::size_t kept = 0;
    for (;;) {
        const std::size_t next = pieceEnd(text, kept);
        if (next > text.size() || next + (marked ? Mark(text.size() - next).size() : 0) > limit)
            break;
        kept = next;
    }
    return marked ? text.substr(0, kept) + Mark(text.size() - kept) : text.substr(0, kept);
}

// One field of a scan result: a finding has its engine and detection texts and its
// object cut; any other field (the state word, "PackLevel : n" and the like) is kept.
std::string CutField(const std::string& field)
{
    const std::size_t first = field.find(FieldJoin);
    const std::size_t last = field.rfind(FieldJoin);
    if (first == std::string::npos || first == last)
        return field;
    const std::size_t objectStart = first + FieldJoin.size();
    return PeerTextBounds::Cut(field.substr(0, first), PeerTextBounds::DetectionTextBytes) + FieldJoin +
           PeerTextBounds::Cut(field.substr(objectStart, last - objectStart), PeerTextBounds::PathBytes) +
           FieldJoin + PeerTextBounds::Cut(field.substr(last + FieldJoin.size()), PeerTextBounds::DetectionTextBytes);
}

} // namespace

std::string PeerTextBounds::Cut(const std::string& text, std::size_t limit)
{
    return CutInPieces(text, limit, CharacterEnd);
}

std::string PeerTextBounds::CutShown(const std::string& shown, std::size_t limit)
{
    return CutInPieces(shown, limit, ShownPieceEnd);
}

bool PeerTextBounds::PartsWithin(const std::string& joined, char separator, std::size_t limit)
{
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = joined.find(separator, start);
        const std::size_t length = (end == std::string::npos ? joined.size() : end) - start;
        if (length > limit)
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

std::string PeerTextBounds::CutReportLine(const std::string& line)
{
    const std::size_t first = line.find('\t');
    const std::size_t second = first == std::string::npos ? std::string::npos : line.find('\t', first + 1);
    if (second == std::string::npos)
        return line;
    std::string cut = line.substr(0, first + 1) + Cut(line.substr(first + 1, second - first - 1), PathBytes);
    for (std::size_t start = second + 1;;) {
        const std::size_t end = line.find('\t', start);
        cut += '\t' + CutField(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return cut;
        start = end + 1;
    }
}
