#include "vlavclientqt/ScopeChooser.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ScopeChooser::ScopeChooser(const QString& rootFolder, QWidget* parent)
    : QWidget(parent)
    , m_root(rootFolder)
    , m_list(new QListWidget(this))
    , m_add(new QPushButton(this))
    , m_remove(new QPushButton(this))
{
    setObjectName(QStringLiteral("ScopeChooser"));
    m_list->setObjectName(QStringLiteral("scopelistWidget"));
    m_add->setObjectName(QStringLiteral("addpushButton"));
    m_remove->setObjectName(QStringLiteral("removepushButton"));
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_add);
    buttons->addWidget(m_remove);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    connect(m_add, &QPushButton::clicked, this, &ScopeChooser::slot_addpushButton_clicked);
    connect(m_remove, &QPushButton::clicked, this, &ScopeChooser::slot_removepushButton_clicked);
    retranslateUi();
}

void ScopeChooser::retranslateUi()
{
    m_add->setText(tr("Add folder ...", "Button text"));
    m_remove->setText(tr("Remove", "Button text"));
}

QStringList ScopeChooser::searchList() const
{
    QStringList paths;
    for (int row = 0; row < m_list->count(); ++row)
        paths << m_list->item(row)->text();
    return paths;
}

void ScopeChooser::setSearchList(const QStringList& paths)
{
    m_list->clear();
    for (const QString& path : paths)
        addPath(path);
}

void ScopeChooser::addPath(const QString& path)
{
    if (path.isEmpty() || searchList().contains(path))
        return;
    m_list->addItem(path);
}

void ScopeChooser::slot_addpushButton_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Scope", "Dialog title"), m_root);
    // A folder name with "|" would split into two places when the job is read back.
    if (!folder.contains(QLatin1Char('|')))
        addPath(folder);
}

void ScopeChooser::slot_removepushButton_clicked()
{
    for (QListWidgetItem* item : m_list->selectedItems())
        delete item;
}
