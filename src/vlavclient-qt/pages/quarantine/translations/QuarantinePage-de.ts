<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>QuarantinePageClass</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Disinfect and restore</source>
        <translation>Desinfizieren und wiederherstellen</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Wiederherstellen</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantäne</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Entfernen</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Aktualisieren</translation>
    </message>
</context>
<context>
    <name>QuarantinePage</name>
    <message>
        <source>File name</source>
        <comment>Scan info</comment>
        <translation>Dateiname</translation>
    </message>
    <message>
        <source>Virus name</source>
        <comment>Scan info</comment>
        <translation>Virusname</translation>
    </message>
    <message>
        <source>File size</source>
        <comment>Scan info</comment>
        <translation>Dateigröße</translation>
    </message>
    <message>
        <source>QFile name</source>
        <comment>Scan info</comment>
        <translation>Quarantänedatei</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1 ?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie %1 wirklich löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to restore %1 without disinfecting?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie %1 wirklich ohne Desinfektion wiederherstellen?</translation>
    </message>
    <message>
        <source>Are you sure you want to disinfect %1 and restore?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie %1 wirklich desinfizieren und wiederherstellen?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete all selected %1 files?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie wirklich alle %1 ausgewählten Dateien löschen?</translation>
    </message>
    <message>
        <source>Are you sure you want to restore all selected %1 files without disinfecting?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie wirklich alle %1 ausgewählten Dateien ohne Desinfektion wiederherstellen?</translation>
    </message>
    <message>
        <source>Are you sure you want to disinfect and restore all selected %1 files?</source>
        <comment>Message box text</comment>
        <translation>Möchten Sie wirklich alle %1 ausgewählten Dateien desinfizieren und wiederherstellen?</translation>
    </message>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>choose a file</source>
        <comment>Message box text</comment>
        <translation>Datei auswählen</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Scan action response</comment>
        <translation>Fehler beim Zurückverschieben aus der Quarantäne</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Scan action response</comment>
        <translation>Die Datei in Quarantäne konnte nicht desinfiziert werden</translation>
    </message>
    <message>
        <source>Can not sent to Service</source>
        <comment>Scan action response</comment>
        <translation>Konnte nicht an den Dienst gesendet werden</translation>
    </message>
</context>
</TS>
