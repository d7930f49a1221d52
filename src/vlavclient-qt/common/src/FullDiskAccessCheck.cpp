#include "vlavclientqt/FullDiskAccessCheck.h"

#include "qtcommon/FullDiskAccess.h"

#define VELTRA_PACKAGE_VLAVCLIENTQT
#include "vlavclientintf/PackageIdentity.h"

#include <QMessageBox>
#include <QPushButton>

const char* const FullDiskAccessCheck::CompanyName = "Veltra";

bool FullDiskAccessCheck::CheckStatus()
{
    auto opener = PlatformSystemOpener();
    return CheckStatus([] { return FullDiskAccess::IsAllowed(VELTRA::APPLICATION_ID); }, *opener);
}

bool FullDiskAccessCheck::CheckStatus(const std::function<bool()>& probe, ISystemOpener& opener)
{
    if (probe())
        return true;
    QMessageBox box;
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(tr("Full Disk Access is not granted", "Message box title"));
    box.setText(tr("To fully protect your Mac, please grant %1 %2 Full Disk Access", "Message box text")
                    .arg(QString::fromLatin1(CompanyName), QStringLiteral("Veltra Zizadedud")));
    QPushButton* help = box.addButton(tr("Help", "Button text"), QMessageBox::HelpRole);
    QPushButton* grant = box.addButton(tr("Grant Access", "Button text"), QMessageBox::AcceptRole);
    help->setObjectName(QStringLiteral("helpButton"));
    grant->setObjectName(QStringLiteral("grantButton"));
    box.exec();
    if (box.clickedButton() == grant) {
        opener.Open(ISystemOpener::Place::FullDiskAccessList);
    } else if (box.clickedButton() == help) {
        // The address is translated: each language's catalogue may lead to its own page.
        const QString url = tr("https://www.veltra.xx/support/full-disk-access", "Help website URL - translation team can ignore it (will redirect to the "
                                        "proper language)");
        opener.OpenUrl(url.toStdString());
    }
    return false;
}
