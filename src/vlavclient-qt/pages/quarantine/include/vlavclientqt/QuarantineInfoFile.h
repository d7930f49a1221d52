#pragma once
// QuarantineInfoFile: what the quarantine page reads from a quarantined file's
// information file ("<content file>.ifo"): the former path, the size, the detection name
// and the state of the last failed action. The current form is a properties file; an
// older one holds plain lines in key order (path, mode, owner, group, size, detection
// name, error code). Sizes are 64-bit: a file past 4 GiB shows its real size.
#include <QString>

#include <cstdint>

struct QuarantineInfoFile {
    QString fileName;
    QString virusName;
    uint64_t fileSize = 0;
    int state = 0; // 0: no failed action

    // Reads `path`; an unreadable file leaves an empty fileName.
    static QuarantineInfoFile Read(const QString& path);
};
