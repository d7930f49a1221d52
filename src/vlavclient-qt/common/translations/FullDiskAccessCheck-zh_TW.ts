<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>FullDiskAccessCheck</name>
    <message>
        <source>Full Disk Access is not granted</source>
        <comment>Message box title</comment>
        <translation>未授予完整磁碟取用權限</translation>
    </message>
    <message>
        <source>To fully protect your Mac, please grant %1 %2 Full Disk Access</source>
        <comment>Message box text</comment>
        <translation>為全面保護您的 Mac，請授予 %1 %2 完整磁碟取用權限</translation>
    </message>
    <message>
        <source>Help</source>
        <comment>Button text</comment>
        <translation>說明</translation>
    </message>
    <message>
        <source>Grant Access</source>
        <comment>Button text</comment>
        <translation>授予取用權限</translation>
    </message>
    <message>
        <source>https://www.veltra.xx/support/full-disk-access</source>
        <comment>Help website URL - translation team can ignore it (will redirect to the proper language)</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
