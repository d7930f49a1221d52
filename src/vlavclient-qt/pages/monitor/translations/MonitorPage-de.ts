<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MonitorPage</name>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</source>
        <comment>Message box text</comment>
        <translation>Die Echtzeitprüfung des Wächters ist derzeit deaktiviert. Es wird empfohlen, den Wächter zu aktivieren. Möchten Sie jetzt die Systemeinstellungen öffnen, um das Laden der Veltra-Systemsoftware zu erlauben?</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>Wächter</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Aktiviert</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Deaktiviert</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Deaktiviert bis zum nächsten Neustart</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Deaktiviert für 5 Minuten</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Deaktiviert für 10 Minuten</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Deaktiviert für 15 Minuten</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Deaktiviert für 30 Minuten</translation>
    </message>
    <message>
        <source>Disabled for 1 Hours</source>
        <translation>Deaktiviert für 1 Stunde</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>Deaktiviert für 2 Stunden</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>Deaktiviert für 4 Stunden</translation>
    </message>
</context>
</TS>
