#pragma once
// How long the texts of a peer other than root may be once its word has arrived whole
// (the word itself is bounded before it is read, see SocketDispatcher::PayloadLimit).
// A path is at most PathBytes wherever it arrives: a file action's, a scan's scope, a
// deletion's file name; a request with a longer one is refused. A report's path is never
// refused, as that would drop a detection (a deep archive member, a web-filter address):
// it is stored cut to PathBytes, the end of what is kept marked with the number of bytes
// cut, and a detection's name likewise to DetectionTextBytes. A cut never splits a UTF-8
// character, and the mark is the one the logs use ("…[N bytes cut]").
#include <cstddef>
#include <string>

class PeerTextBounds {
public:
    // Longest path (PATH_MAX, the terminating zero included: no longer path opens).
    static constexpr std::size_t PathBytes = 4096;
    // Longest name of a detection or of the engine that made it.
    static constexpr std::size_t DetectionTextBytes = 1024;
    // Longest job text of one file action: one path, its quarantine entry and its history
    // id, with room to spare.
    static constexpr std::size_t FileActionJobBytes = 16 << 10;

    // The text as it is stored: whole when it has at most `limit` bytes, otherwise its
    // start and the mark, together at most `limit` bytes.
    static std::string Cut(const std::string& text, std::size_t limit);
    // The same for a file name's shown form (FileNameText::Shown), which may be four times
    // as long as the name: the cut never splits one of its escapes ("\\xff", "\\t") either.
    // A user's report and an on-access detection (of any user's file) store their file
    // name so.
    static std::string CutShown(const std::string& shown, std::size_t limit);
    // Whether every part of `joined` between the separators has at most `limit` bytes.
    static bool PartsWithin(const std::string& joined, char separator, std::size_t limit);
    // A report line (sender, TAB, path, TAB, scan result) with its path and the engine and
    // detection texts of its findings ("engine : object : detection") cut as above.
    static std::string CutReportLine(const std::string& line);
};
