<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="it">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>Tutti i tipi di file</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Solo registrare</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Disinfetta</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Sposta in quarantena</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Chiedi all'utente</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Solo file di programma e documenti</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Eccezioni</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipi di file</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Modulo</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Euristica</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignora gli archivi più grandi di</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignora i file più grandi di</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reazione agli archivi infetti</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reazione ai file infetti</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Scansiona gli archivi</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scansiona le aree di sistema</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Blocca l'accesso al file</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Disinfetta</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>Sposta in quarantena</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Avanzate</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>Tutti i tipi di file</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Disinfetta</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Eccezioni</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>Tipi di file</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Modulo</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Euristica</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignora gli archivi più grandi di</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignora i file più grandi di</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Solo registrare</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>Sposta in quarantena</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Solo file di programma e documenti</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reazione agli archivi infetti</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reazione ai file infetti</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Rimuovi</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Scansiona gli archivi</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Scansiona le unità di rete</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scansiona le aree di sistema</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
</context>
</TS>
