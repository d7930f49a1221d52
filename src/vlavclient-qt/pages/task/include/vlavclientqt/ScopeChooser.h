#pragma once
// ScopeChooser: the folders a scan job covers, as a list the user fills with a folder
// dialog that opens below its root folder and empties entry by entry. The task editor
// keeps the list as the job's "JobFolders" (the paths joined with "|").
#include <QString>
#include <QStringList>
#include <QWidget>

class QListWidget;
class QPushButton;

class ScopeChooser : public QWidget {
    Q_OBJECT

public:
    ScopeChooser(const QString& rootFolder, QWidget* parent);

    // The chosen folders in the order they were added.
    QStringList searchList() const;
    // Replaces the list; empty entries and repeats are left out.
    void setSearchList(const QStringList& paths);
    // Adds one folder unless it is empty or already chosen.
    void addPath(const QString& path);
    void retranslateUi();

private slots:
    void slot_addpushButton_clicked();
    void slot_removepushButton_clicked();

private:
    QString m_root;
    QListWidget* m_list;
    QPushButton* m_add;
    QPushButton* m_remove;
};
