<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt">
<context>
    <name>FullDiskAccessCheck</name>
    <message>
        <source>Full Disk Access is not granted</source>
        <comment>Message box title</comment>
        <translation>O acesso total ao disco não foi concedido</translation>
    </message>
    <message>
        <source>To fully protect your Mac, please grant %1 %2 Full Disk Access</source>
        <comment>Message box text</comment>
        <translation>Para proteger totalmente o seu Mac, conceda a %1 %2 o acesso total ao disco</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button text</comment>
        <translation>Ajuda</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <comment>Button text</comment>
        <translation>Conceder acesso</translation>
    </message>
    <message>
        <source>https://www.veltra.xx/support/full-disk-access</source>
        <comment>Help website URL - translation team can ignore it (will redirect to the proper language)</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
