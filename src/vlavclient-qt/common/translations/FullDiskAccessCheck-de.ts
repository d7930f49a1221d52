<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>FullDiskAccessCheck</name>
    <message>
        <source>Full Disk Access is not granted</source>
        <comment>Message box title</comment>
        <translation>Festplattenvollzugriff ist nicht erteilt</translation>
    </message>
    <message>
        <source>To fully protect your Mac, please grant %1 %2 Full Disk Access</source>
        <comment>Message box text</comment>
        <translation>Um Ihren Mac vollständig zu schützen, erteilen Sie %1 %2 bitte den Festplattenvollzugriff</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button text</comment>
        <translation>Hilfe</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <comment>Button text</comment>
        <translation>Zugriff erteilen</translation>
    </message>
    <message>
        <source>https://www.veltra.xx/support/full-disk-access</source>
        <comment>Help website URL - translation team can ignore it (will redirect to the proper language)</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
