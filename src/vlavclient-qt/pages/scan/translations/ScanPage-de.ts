<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>Kein Virus gefunden. </translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>Prüfung beendet. </translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>Prüfung starten</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>Prüfung abgebrochen. </translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>Verbindungsfehler. </translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>Keine laufenden Engines. </translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>Prüfung wird vorbereitet ...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>Prüfe</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>Keine Datei wurde geprüft.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>Verdächtige Funde %1, Viren %2, insgesamt geprüft %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>Kein Virus gefunden, aber %1 von %2 Dateien konnten nicht geprüft werden.</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>Fortsetzen</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>Möchten Sie die Virenprüfung wirklich abbrechen?</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie den Virus wirklich ohne weitere Maßnahmen belassen?</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Optionen</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Prüfen</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>Gesamtes System prüfen</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>Dateien/Ordner prüfen</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Systembereiche prüfen</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>Prüfung starten</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>Die vorige Prüfung jetzt starten?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
</context>
</TS>
