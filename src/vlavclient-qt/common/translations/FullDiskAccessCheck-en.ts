<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FullDiskAccessCheck</name>
    <message>
        <source>Full Disk Access is not granted</source>
        <comment>Message box title</comment>
        <translation>Full Disk Access is not granted</translation>
    </message>
    <message>
        <source>To fully protect your Mac, please grant %1 %2 Full Disk Access</source>
        <comment>Message box text</comment>
        <translation>To fully protect your Mac, please grant %1 %2 Full Disk Access</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button text</comment>
        <translation>Help</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <comment>Button text</comment>
        <translation>Grant Access</translation>
    </message>
    <message>
        <source>https://www.veltra.xx/support/full-disk-access</source>
        <comment>Help website URL - translation team can ignore it (will redirect to the proper language)</comment>
        <translation>https://www.veltra.xx/support/full-disk-access</translation>
    </message>
</context>
</TS>
