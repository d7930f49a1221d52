<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>UIOptionPageClass</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>UI configuration</source>
        <translation>Oberfläche</translation>
    </message>
    <message>
        <source>Tab close style</source>
        <translation>Gruppen schließen</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manuell</translation>
    </message>
    <message>
        <source>Automatically</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>Tab display group information</source>
        <translation>Gruppeninformationen anzeigen</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>On</source>
        <translation>Ein</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Schriftgröße</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Schriftart</translation>
    </message>
    <message>
        <source>Notification configuration</source>
        <translation>Benachrichtigungen</translation>
    </message>
    <message>
        <source>Popup Time in seconds</source>
        <translation>Anzeigedauer in Sekunden</translation>
    </message>
</context>
</TS>
