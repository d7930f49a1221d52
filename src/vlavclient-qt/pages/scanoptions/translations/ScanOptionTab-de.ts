<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>Alle Dateitypen</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Nur protokollieren</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfizieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>In Quarantäne verschieben</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Benutzer fragen</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Nur Programmdateien und Dokumente</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Ausnahmen</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Dateitypen</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristik</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Archive ignorieren, größer als</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Dateien ignorieren, größer als</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reaktion auf infizierte Archive</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reaktion auf infizierte Dateien</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Archive prüfen</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Systembereiche prüfen</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Dateizugriff sperren</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Desinfizieren</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>In Quarantäne verschieben</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Erweitert</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>Alle Dateitypen</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfizieren</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Ausnahmen</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Dateitypen</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristik</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Archive ignorieren, größer als</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Dateien ignorieren, größer als</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Nur protokollieren</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>In Quarantäne verschieben</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Nur Programmdateien und Dokumente</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reaktion auf infizierte Archive</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reaktion auf infizierte Dateien</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Archive prüfen</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Netzlaufwerke prüfen</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Systembereiche prüfen</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
</context>
</TS>
