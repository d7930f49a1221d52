#pragma once
// ReportDataBase: the text the GUI shows for a report's state code. The history and
// quarantine pages index status_txt_list() with the code; the tray asks status_txt.
// Texts of the product's own states are translated (context "QObject", disambiguation
// "Malware file status"); the states of other products of the maker keep their internal
// names, untranslated.
#include <QList>
#include <QObject>
#include <QString>

class ReportDataBase : public QObject {
    Q_OBJECT

public:
    // Entries of status_txt_list(): codes 0 to 90.
    static constexpr int StatusCount = 91;

    explicit ReportDataBase(QObject* parent = nullptr);

    // A new list on every call, in the current language.
    static QList<QString> status_txt_list();
    // The list's entry for `code`; "Action error" (translated) for a code outside it.
    QString status_txt(int code) const;
};
