<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>Ihr Computer ist geschützt</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>Ihr Computer ist gefährdet</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Noch nicht erfolgt.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Verdächtige Funde %1, Viren %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>Kein Virus gefunden.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Noch nicht erfolgt.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Heute </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Gestern </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>Ihr Computer ist gefährdet</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Wächter</translation>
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
        <source>Disabled for 1 hour</source>
        <translation>Deaktiviert für 1 Stunde</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Deaktiviert für 2 Stunden</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Deaktiviert für 4 Stunden</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Letzte Prüfung</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Noch nicht erfolgt.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Computer jetzt prüfen</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Letzte Aktualisierung</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Jetzt aktualisieren</translation>
    </message>
</context>
</TS>
