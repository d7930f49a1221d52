<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Ordner hinzufügen ...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Bereich</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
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
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>Alle Dateien</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Dem Benutzer erlauben, die Prüfung anzuhalten oder abzubrechen</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archive</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Beide Engines – optimierte Leistung (empfohlen)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Desinfizieren</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>E-Mail-Archive</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>Dateitypen:</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Freitag</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Gruppe</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristik</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>Hoch (kurze Prüfdauer)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Stündlich</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>Wenn die Desinfektion fehlschlägt:</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Auftragsname:</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Nur protokollieren</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Niedrig (lange Prüfdauer)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Mittel (mittlere Prüfdauer)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Montag</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Datei in Quarantäne verschieben</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Benutzer benachrichtigen, wenn ein Virus gefunden wurde</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>Beim Systemstart</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Nur Engine A (Erkennung: sehr gut / Leistung: sehr gut)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Nur Engine B (Erkennung: gut / Leistung: optimal)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Nur Programmdateien und Dokumente</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Reaktion auf infizierte Archive:</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Reaktion auf infizierte Dateien:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Infizierte Datei entfernen</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Fortschritt alle 2 Minuten an den ManagementServer melden</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Samstag</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Nach Dialern, Spyware, Adware und Riskware suchen</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Nach Rootkits suchen</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Lokale Festplatten prüfen</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Speicher und Autostart prüfen</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Folgende Ordner prüfen:</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Prüfung</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Priorität der Prüfung:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Zeitplan</translation>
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
        <source>Shut down client after scan job</source>
        <translation>Computer nach der Prüfung herunterfahren</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Auftrag nach dem Systemstart ausführen</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sonntag</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>Systembereiche</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Donnerstag</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Dienstag</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Alle verfügbaren Prozessoren nutzen (kurze Prüfdauer, hohe Auslastung)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Engines verwenden:</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Startdatum verwenden</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Mittwoch</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>Tag des Monats</translation>
    </message>
    <message>
        <source>each</source>
        <translation>jeden</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>Minute(n) nach der vollen Stunde</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Einmal</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>Stündlich</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Täglich</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Wöchentlich</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Monatlich</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>Systemstart</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>ausstehend</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>beendet</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>ausgeführt</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>jetzt ausführen</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>abgebrochen</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>angehalten</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>wird entfernt</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>läuft</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>Art</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>Letzte Ausführung</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Intervall</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Zeitpunkt</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Bereich</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>Aufgaben des ManagementServers</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>Eigene Aufgaben</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>einmalig</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>wiederkehrend</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Aufgabe anhalten</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Aufgabe starten</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Aufgabe hinzufügen</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Aufgabe ändern</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Aufgabe entfernen</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Aufgabe starten</translation>
    </message>
</context>
</TS>
