<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pl">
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
        <translation>Anuluj</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation>Zamknij</translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation>Działa</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation>Sprawdzanie stanu</translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation>Usługa w tle zatrzymana</translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation>Serwer skanowania zatrzymany</translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation>Adres HQS</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation>Kontakt z pomocą techniczną</translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation>Połączono</translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation>Brak połączenia</translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation>Sprawdzanie stanu</translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation>Informacje o systemie zapisano jako </translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>Nie udało się zapisać informacji o systemie.</translation>
    </message>
    <message>
        <source>All rights reserved.</source>
        <comment>Legal notice</comment>
        <translation>Wszelkie prawa zastrzeżone.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation>Veltra Security Client – informacje</translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Version:</source>
        <translation>Wersja:</translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation>Stan oprogramowania zabezpieczającego:</translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation>Serwer zarządzania:</translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation>Utwórz informacje o systemie</translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation>Kontakt z pomocą techniczną</translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation>O czcionkach Source Sans Pro</translation>
    </message>
    <message>
        <source>About QT</source>
        <translation>O Qt</translation>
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
        <translation>Anuluj</translation>
    </message>
    <message>
        <source>Only root can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation>Tylko root może zmienić adres serwera zarządzania.</translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation>Adres serwera zarządzania nie jest prawidłową nazwą hosta ani adresem IPv4.</translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation>Port musi być liczbą od 1 do 65535.</translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation>Adres serwera zarządzania</translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation>Adres serwera zarządzania:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>Port:</translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation>Testuj połączenie</translation>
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
        <translation>Wyłącz na 5 minut</translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation>Wyłącz na 10 minut</translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation>Wyłącz na 15 minut</translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation>Wyłącz na 30 minut</translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation>Wyłącz na 1 godzinę</translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation>Wyłącz na 2 godziny</translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation>Wyłącz na 4 godziny</translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation>Wyłącz monitor do następnego ponownego uruchomienia</translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation>Wyłącz monitor</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation>Otwórz</translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation>Otwórz %1...</translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation>Dostępna aktualizacja oprogramowania</translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation>Stan znany</translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation>Skanowanie</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation>Kwarantanna</translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation>Aktualizacja sygnatur</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation>Pomoc</translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation>Informacje</translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation>Wykryto złośliwe oprogramowanie</translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation>Plik: %1
Działanie: %2</translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation>Informacja %1</translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation>Aktualizacja %1</translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation>%1 jest nieaktualny. Kliknij, aby zaktualizować.</translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation>Odinstalowanie %1</translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation>Otrzymano żądanie odinstalowania %1, kliknij, aby odinstalować...</translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Wyłącz monitor</translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation>Włącz monitor</translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation>Brak połączenia z HQS</translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation>Połączono z HQS</translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation>Monitor jest wyłączony</translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation>Vlavclientd nie działa</translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation>Serwer skanowania nie działa</translation>
    </message>
</context>
</TS>
