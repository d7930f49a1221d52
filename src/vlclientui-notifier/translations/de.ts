<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>DisableMonitorDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation>Läuft</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation>Status wird geprüft</translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation>Hintergrunddienst angehalten</translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation>Scan-Server angehalten</translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation>HQS-Adresse</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation>Nicht verbunden</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation>Status wird geprüft</translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation>Systeminformationen gespeichert als </translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>Die Systeminformationen konnten nicht gespeichert werden.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <comment>Legal notice</comment>
        <translation>Alle Rechte vorbehalten.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation>Über Veltra Security Client</translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation>Status der Sicherheitssoftware:</translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation>Management-Server:</translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation>Systeminfo erstellen</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Support kontaktieren</translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation>Über die Schriftart Source Sans Pro</translation>
    </message>
    <message>
        <source>About QT</source>
        <translation>Über Qt</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Only root can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation>Nur root kann die Adresse des Management-Servers ändern.</translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation>Die Adresse des Management-Servers ist kein gültiger Hostname und keine gültige IPv4-Adresse.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation>Der Port muss eine Zahl von 1 bis 65535 sein.</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation>Adresse des Management-Servers</translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation>Adresse des Management-Servers:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Verbindung testen</translation>
    </message>
</context>
<context>
    <name>DisableMonitorDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Disable for 5 minutes</source>
        <translation>Für 5 Minuten deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation>Für 10 Minuten deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation>Für 15 Minuten deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation>Für 30 Minuten deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation>Für 1 Stunde deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation>Für 2 Stunden deaktivieren</translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation>Für 4 Stunden deaktivieren</translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation>Wächter bis zum nächsten Neustart deaktivieren</translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation>Wächter deaktivieren</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation>%1 öffnen...</translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation>Softwareaktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation>Status bekannt</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation>Signaturaktualisierung</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation>Über</translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation>Schadsoftware gefunden</translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation>Datei: %1
Aktion: %2</translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation>Information %1</translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation>Aktualisierung %1</translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation>%1 ist veraltet. Zum Aktualisieren klicken.</translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation>Deinstallation %1</translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation>Anfrage zur Deinstallation von %1 erhalten, zum Deinstallieren klicken...</translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Wächter deaktivieren</translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Wächter aktivieren</translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation>Keine Verbindung zum HQS</translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation>Mit dem HQS verbunden</translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation>Wächter ist deaktiviert</translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation>Vlavclientd läuft nicht</translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation>Scan-Server läuft nicht</translation>
    </message>
</context>
</TS>
