<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>HistoryPageClass</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Job Name</source>
        <translation>Auftragsname</translation>
    </message>
    <message>
        <source>Delete log file</source>
        <translation>Protokoll löschen</translation>
    </message>
    <message>
        <source>Actions apply</source>
        <translation>Aktionen anwenden</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Infected</source>
        <comment>Scan info</comment>
        <translation>Infiziert</translation>
    </message>
    <message>
        <source>Scanned</source>
        <comment>Scan info</comment>
        <translation>Geprüft</translation>
    </message>
    <message>
        <source>Start time</source>
        <comment>Scan info</comment>
        <translation>Startzeit</translation>
    </message>
    <message>
        <source>End time</source>
        <comment>Scan info</comment>
        <translation>Endzeit</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Virus</source>
        <comment>Scan info</comment>
        <translation>Virus</translation>
    </message>
    <message>
        <source>File</source>
        <comment>Scan info</comment>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Reaction</source>
        <comment>Scan info</comment>
        <translation>Reaktion</translation>
    </message>
    <message>
        <source>Display reports</source>
        <comment>Button text</comment>
        <translation>Berichte anzeigen</translation>
    </message>
    <message>
        <source>Job overview</source>
        <comment>Button text</comment>
        <translation>Auftragsübersicht</translation>
    </message>
    <message>
        <source>No action</source>
        <comment>Scan action</comment>
        <translation>Keine Aktion</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfizieren</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>In Quarantäne verschieben</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Message box title</comment>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Apply changes for all modified files.</source>
        <comment>Message box text</comment>
        <translation>Änderungen für alle geänderten Dateien anwenden.</translation>
    </message>
</context>
</TS>
