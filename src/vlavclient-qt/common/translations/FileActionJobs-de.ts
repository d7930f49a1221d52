<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FileActionJobs</name>
    <message>
        <source>The actions were not applied: %1 files were chosen, but only %2 more can be handled now (at most %3 jobs of yours at once, your scan jobs included). Choose at most %2 files and apply the actions again.</source>
        <comment>Message box text</comment>
        <translation>Die Aktionen wurden nicht ausgeführt: %1 Dateien wurden gewählt, es können jetzt aber nur noch %2 bearbeitet werden (höchstens %3 Aufträge von Ihnen gleichzeitig, Ihre Prüfaufträge eingeschlossen). Wählen Sie höchstens %2 Dateien und wenden Sie die Aktionen erneut an.</translation>
    </message>
    <message>
        <source>Actions not applied</source>
        <comment>Message box title</comment>
        <translation>Aktionen nicht ausgeführt</translation>
    </message>
</context>
</TS>
