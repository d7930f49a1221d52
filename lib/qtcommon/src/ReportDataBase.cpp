/*
 * Gives the display text for the state code of a malware report. The texts sit in one constant
 * table whose index is the code, and textOf turns an entry into a QString, translated or as it
 * stands. status_txt looks up a single code and status_txt_list returns the whole table in code
 * order, so both give the same text for a valid code. Nothing is cached: a call uses the
 * translators installed at that moment.
 */
#include "qtcommon/ReportDataBase.h"

#include <QCoreApplication>

namespace {

// Must equal the context written in the table's macros. The translation tools read literals from
// the source, so the macros cannot use this constant, and a mismatch would leave the texts
// untranslated.
constexpr const char* Context = "QObject";
// Part of the lookup key as well: the same English text with another disambiguation is a separate
// entry in a translation file, so this has to match the macros too.
constexpr const char* Disambiguation = "Malware file status";

// One table entry: a text and whether it goes through translation.
struct StatusText {
    // Shaped after what QT_TRANSLATE_NOOP3 expands to, a braced pair of source text and
    // disambiguation. Swapping or adding members here would break the entries that use the macro.
    struct {
        const char* source;
        const char* comment;
    } text;
    // False for entries written without the macro. The translation tools do not collect those, so
    // they are shown exactly as written.
    bool translated;
};

// Indexed by state code.
const StatusText Statuses[] = {
    {QT_TRANSLATE_NOOP3("QObject", "Unknown", "Malware file status"), true}, // 0
    {QT_TRANSLATE_NOOP3("QObject", "Suspected virus", "Malware file status"), true}, // 1
    {QT_TRANSLATE_NOOP3("QObject", "Virus found", "Malware file status"), true}, // 2
    {QT_TRANSLATE_NOOP3("QObject", "Virus disinfected", "Malware file status"), true}, // 3
    {QT_TRANSLATE_NOOP3("QObject", "Virus disinfection failed", "Malware file status"), true}, // 4
    {QT_TRANSLATE_NOOP3("QObject", "Virus file removed", "Malware file status"), true}, // 5
    {QT_TRANSLATE_NOOP3("QObject", "Moved to Quarantine", "Malware file status"), true}, // 6
    {QT_TRANSLATE_NOOP3("QObject", "Disinfected and moved to Quarantine", "Malware file status"), true}, // 7
    {QT_TRANSLATE_NOOP3("QObject", "Moving back from Quarantine", "Malware file status"), true}, // 8
    {QT_TRANSLATE_NOOP3("QObject", "Moved back from Quarantine", "Malware file status"), true}, // 9
    {QT_TRANSLATE_NOOP3("QObject", "Disinfected and moving back from Quarantine", "Malware file status"), true}, // 10
    {QT_TRANSLATE_NOOP3("QObject", "Disinfected and moved back from Quarantine", "Malware file status"), true}, // 11
    {QT_TRANSLATE_NOOP3("QObject", "Error when moving back from Quarantine", "Malware file status"), true}, // 12
    {QT_TRANSLATE_NOOP3("QObject", "Quarantined file could not be disinfected", "Malware file status"), true}, // 13
    {QT_TRANSLATE_NOOP3("QObject", "Quarantined file sent to Veltra", "Malware file status"), true}, // 14
    // 15
    {QT_TRANSLATE_NOOP3("QObject", "Error while sending quarantined file to Veltra", "Malware file status"), true},
    {QT_TRANSLATE_NOOP3("QObject", "Disinfecting", "Malware file status"), true}, // 16
    {QT_TRANSLATE_NOOP3("QObject", "Moving file to Quarantine", "Malware file status"), true}, // 17
    {QT_TRANSLATE_NOOP3("QObject", "Delete file", "Malware file status"), true}, // 18
    {QT_TRANSLATE_NOOP3("QObject", "File does not exist", "Malware file status"), true}, // 19
    {QT_TRANSLATE_NOOP3("QObject", "Mail is infected", "Malware file status"), true}, // 20
    {{"MailVirus", nullptr}, false}, // 21
    {{"MailQObject::tryToSend", nullptr}, false}, // 22
    {{"MailGetInfectedCured", nullptr}, false}, // 23
    {{"MailGetInfectedDeleted", nullptr}, false}, // 24
    {{"MailVirusCured", nullptr}, false}, // 25
    {{"MailVirusDeleted", nullptr}, false}, // 26
    {{"VirusWillBeDeletedAQObject::treboot", nullptr}, false}, // 27
    {{"QWillBeDeletedAQObject::treboot", nullptr}, false}, // 28
    {QT_TRANSLATE_NOOP3("QObject", "Web Page is infected", "Malware file status"), true}, // 29
    {QT_TRANSLATE_NOOP3("QObject", "Web Page is blocked", "Malware file status"), true}, // 30
    {QT_TRANSLATE_NOOP3("QObject", "Warning", "Malware file status"), true}, // 31
    {QT_TRANSLATE_NOOP3("QObject", "Error", "Malware file status"), true}, // 32
    {{"VirusInMailDBQuarantined", nullptr}, false}, // 33
    {{"VirusInMailDBCureFail", nullptr}, false}, // 34
    {{"VirusInMailDBMailDeleted", nullptr}, false}, // 35
    {{"MailGetInfectedQMove", nullptr}, false}, // 36
    {{"MailGetInfectedCureFail", nullptr}, false}, // 37
    {{"MailGetInfectedMailDeleted", nullptr}, false}, // 38
    {{"RlxDeployRequestInstall", nullptr}, false}, // 39
    {{"RlxDeployRequestUninstall", nullptr}, false}, // 40
    {{"", nullptr}, false}, // 41, reserved
    {{"", nullptr}, false}, // 42, reserved
    {{"MdmRequestAppUnblock", nullptr}, false}, // 43
    {{"MdmRequestCallUnblock", nullptr}, false}, // 44
    {{"MdmOutgoingCallBlocked", nullptr}, false}, // 45
    {{"MdmIncommingCallBlocked", nullptr}, false}, // 46
    {{"MdmAppLocked", nullptr}, false}, // 47
    {{"MdmAppBlocked", nullptr}, false}, // 48
    {{"MdmSimChanged", nullptr}, false}, // 49
    {{"MdmLocate", nullptr}, false}, // 50
    {{"MdmSmsHidden", nullptr}, false}, // 51
    {{"MdmCallHidden", nullptr}, false}, // 52
    {{"MdmHashcodeMismatch", nullptr}, false}, // 53
    {{"MdmHashcodeBlockApp", nullptr}, false}, // 54
    {{"MdmSigsOutdated", nullptr}, false}, // 55
    {{"MdmScanOutdated", nullptr}, false}, // 56
    {{"MdmStorageEncryptionFail", nullptr}, false}, // 57
    {{"MdmStorageEncryptionSuccess", nullptr}, false}, // 58
    {{"MdmRootedDevice", nullptr}, false}, // 59
    {{"MdmPhishingSiteDetected", nullptr}, false}, // 60
    {{"MdmLockSuccess", nullptr}, false}, // 61
    {{"MdmLockPasswordReset", nullptr}, false}, // 62
    {{"MdmLockNoPassword", nullptr}, false}, // 63
    {{"MdmLockFail", nullptr}, false}, // 64
    {{"MdmSetPasswordSuccess", nullptr}, false}, // 65
    {{"MdmSetPasswordFail", nullptr}, false}, // 66
    {{"MdmSetCameraStateFail", nullptr}, false}, // 67
    {{"BBDetect", nullptr}, false}, // 68
    {{"Spam detected", nullptr}, false}, // 69
    {{"SpamRejected", nullptr}, false}, // 70
    {{"SpamQuarantined", nullptr}, false}, // 71
    {{"SpamMovedToJunk", nullptr}, false}, // 72
    {{"TapshieldAllowDevice", nullptr}, false}, // 73
    {{"TapshieldBlockDevice", nullptr}, false}, // 74
    {{"TapshieldDisallowDevice", nullptr}, false}, // 75
    {{"VsapiUninstalledRescanNeeded", nullptr}, false}, // 76
    {{"MdmAppProtectionDisabled", nullptr}, false}, // 77
    {{"ServiceRestartPending", nullptr}, false}, // 78
    {{"active infection", nullptr}, false}, // 79
    {{"VirusWillBeCuredAQObject::treboot", nullptr}, false}, // 80
    {{"ExploitDetected", nullptr}, false}, // 81
    {{"ExploitPrevented", nullptr}, false}, // 82
    {{"VirusWillBeQuarantinedAQObject::treboot", nullptr}, false}, // 83
    {{"RansomwareDetected", nullptr}, false}, // 84
    {{"RansomwarePrevented", nullptr}, false}, // 85
    {{"BlockedDomain", nullptr}, false}, // 86
    {{"BlockedMimeType", nullptr}, false}, // 87
    {{"BlockedUserIp", nullptr}, false}, // 88
    {QT_TRANSLATE_NOOP3("QObject", "Quarantining failed", "Malware file status"), true}, // 89
    {QT_TRANSLATE_NOOP3("QObject", "Error restore path does not exist", "Malware file status"), true}, // 90
};
// Catches an entry added or lost without a change of StatusCount, which status_txt relies on for
// its range check. It cannot notice two entries that changed places; a new state therefore goes at
// the end, and existing ones keep their position.
static_assert(sizeof(Statuses) / sizeof(Statuses[0]) == ReportDataBase::StatusCount);

// A code outside the list.
const StatusText ActionError = {QT_TRANSLATE_NOOP3("QObject", "Action error", "Malware file status"), true};

// The macros only mark the texts for the translation tools; the translation itself happens here,
// at the call. Where no installed translator knows a text, Qt returns the English source.
QString textOf(const StatusText& status)
{
    return status.translated ? QCoreApplication::translate(Context, status.text.source, Disambiguation)
                             : QString::fromLatin1(status.text.source);
}

} // namespace

ReportDataBase::ReportDataBase(QObject* parent)
    : QObject(parent)
{
}

// The position in the returned list is the state code, so a caller can index it directly: entry 6
// is "Moved to Quarantine". The text for codes outside the table is not part of the list.
QList<QString> ReportDataBase::status_txt_list()
{
    QList<QString> list;
    list.reserve(StatusCount);
    // Entries without translation are appended as well; leaving them out would shift the codes
    // that follow.
    for (const auto& status : Statuses)
        list.append(textOf(status));
    return list;
}

// Accepts any number. 89 gives "Quarantining failed" and 90, the last entry, "Error restore path
// does not exist", while -1 and 91 give "Action error". Code 0 is a valid state with the text
// "Unknown", not an error.
QString ReportDataBase::status_txt(int code) const
{
    // Both ends are tested before the table is indexed, since the code is a signed int and a
    // negative one would read ahead of the table.
    if (code < 0 || code >= StatusCount)
        return textOf(ActionError);
    return textOf(Statuses[code]);
}
