<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr">
<context>
    <name>FullDiskAccessCheck</name>
    <message>
        <source>Full Disk Access is not granted</source>
        <comment>Message box title</comment>
        <translation>L&apos;accès complet au disque n&apos;est pas accordé</translation>
    </message>
    <message>
        <source>To fully protect your Mac, please grant %1 %2 Full Disk Access</source>
        <comment>Message box text</comment>
        <translation>Pour protéger entièrement votre Mac, accordez l&apos;accès complet au disque à %1 %2</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button text</comment>
        <translation>Aide</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <comment>Button text</comment>
        <translation>Accorder l&apos;accès</translation>
    </message>
    <message>
        <source>https://www.veltra.xx/support/full-disk-access</source>
        <comment>Help website URL - translation team can ignore it (will redirect to the proper language)</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
