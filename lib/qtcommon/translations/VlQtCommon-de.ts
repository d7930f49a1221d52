<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FileChooserDialogClass</name>
    <message>
        <source>Please select drives, folders and/or files to scan:</source>
        <translation>Bitte wählen Sie die zu prüfenden Laufwerke, Ordner und/oder Dateien:</translation>
    </message>
    <message>
        <source>Drives:</source>
        <translation>Laufwerke:</translation>
    </message>
    <message>
        <source>Content:</source>
        <translation>Inhalt:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Hinzufügen</translation>
    </message>
    <message>
        <source>Scan scopes:</source>
        <translation>Prüfbereiche:</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Auswahl entfernen</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Alle entfernen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Übernehmen</translation>
    </message>
</context>
<context>
    <name>FileChooserTabClass</name>
    <message>
        <source>Content:</source>
        <translation>Inhalt:</translation>
    </message>
    <message>
        <source>Scan scope:</source>
        <translation>Prüfbereich:</translation>
    </message>
</context>
<context>
    <name>OptionPasswordDialog</name>
    <message>
        <source>Password input</source>
        <translation>Kennworteingabe</translation>
    </message>
    <message>
        <source>This feature is protected by the password.</source>
        <translation>Diese Funktion ist durch das Kennwort geschützt.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Kennwort:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unknown</source>
        <comment>Malware file status</comment>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Suspected virus</source>
        <comment>Malware file status</comment>
        <translation>Virusverdacht</translation>
    </message>
    <message>
        <source>Virus found</source>
        <comment>Malware file status</comment>
        <translation>Virus gefunden</translation>
    </message>
    <message>
        <source>Virus disinfected</source>
        <comment>Malware file status</comment>
        <translation>Virus desinfiziert</translation>
    </message>
    <message>
        <source>Virus disinfection failed</source>
        <comment>Malware file status</comment>
        <translation>Desinfektion fehlgeschlagen</translation>
    </message>
    <message>
        <source>Virus file removed</source>
        <comment>Malware file status</comment>
        <translation>Infizierte Datei entfernt</translation>
    </message>
    <message>
        <source>Moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>In Quarantäne verschoben</translation>
    </message>
    <message>
        <source>Disinfected and moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfiziert und in Quarantäne verschoben</translation>
    </message>
    <message>
        <source>Moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Wird aus der Quarantäne zurückverschoben</translation>
    </message>
    <message>
        <source>Moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Aus der Quarantäne zurückverschoben</translation>
    </message>
    <message>
        <source>Disinfected and moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfiziert, wird aus der Quarantäne zurückverschoben</translation>
    </message>
    <message>
        <source>Disinfected and moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Desinfiziert und aus der Quarantäne zurückverschoben</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Fehler beim Zurückverschieben aus der Quarantäne</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Malware file status</comment>
        <translation>Datei in Quarantäne konnte nicht desinfiziert werden</translation>
    </message>
    <message>
        <source>Quarantined file sent to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Datei aus der Quarantäne an Veltra gesendet</translation>
    </message>
    <message>
        <source>Error while sending quarantined file to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Fehler beim Senden der Datei aus der Quarantäne an Veltra</translation>
    </message>
    <message>
        <source>Disinfecting</source>
        <comment>Malware file status</comment>
        <translation>Wird desinfiziert</translation>
    </message>
    <message>
        <source>Moving file to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Datei wird in Quarantäne verschoben</translation>
    </message>
    <message>
        <source>Delete file</source>
        <comment>Malware file status</comment>
        <translation>Datei löschen</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <comment>Malware file status</comment>
        <translation>Datei existiert nicht</translation>
    </message>
    <message>
        <source>Mail is infected</source>
        <comment>Malware file status</comment>
        <translation>E-Mail ist infiziert</translation>
    </message>
    <message>
        <source>Web Page is infected</source>
        <comment>Malware file status</comment>
        <translation>Webseite ist infiziert</translation>
    </message>
    <message>
        <source>Web Page is blocked</source>
        <comment>Malware file status</comment>
        <translation>Webseite ist gesperrt</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Malware file status</comment>
        <translation>Warnung</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Malware file status</comment>
        <translation>Fehler</translation>
    </message>
    <message>
        <source>Quarantining failed</source>
        <comment>Malware file status</comment>
        <translation>Verschieben in die Quarantäne fehlgeschlagen</translation>
    </message>
    <message>
        <source>Error restore path does not exist</source>
        <comment>Malware file status</comment>
        <translation>Fehler: Wiederherstellungspfad existiert nicht</translation>
    </message>
    <message>
        <source>Action error</source>
        <comment>Malware file status</comment>
        <translation>Aktionsfehler</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBoxYesNo</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Ja</translation>
    </message>
    <message>
        <source>No</source>
        <translation>Nein</translation>
    </message>
</context>
</TS>
