#include "vlavclientd/PeerTextBounds.h"

namespace {

// Between a finding's engine, object and detection name (ObjectContainer's form).
const std::string FieldJoin = " : ";

std::string Mark(std::size_t cut) { return "\xe2\x80\xa6[" + std::to_string(cut) + " bytes cut]"; }

// `at` moved back to the start of the UTF-8 character it falls into.
std::size_t CharacterStart(const std::string& text, std::size_t at)
{
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xc0) == 0x80)
        --at;
    return at;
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
    if (text.size() <= limit)
        return text;
    // The mark for the largest cut there can be is at least as long as the real one;
    // whole characters are then added while the text and its (shorter) mark still fit.
    const std::size_t room = Mark(text.size()).size();
    if (limit <= room)
        return text.substr(0, CharacterStart(text, limit));
    std::size_t kept = CharacterStart(text, limit - room);
    for (;;) {
        std::size_t next = kept + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xc0) == 0x80)
            ++next;
        if (next >= text.size() || next + Mark(text.size() - next).size() > limit)
            break;
        kept = next;
    }
    return text.substr(0, kept) + Mark(text.size() - kept);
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
