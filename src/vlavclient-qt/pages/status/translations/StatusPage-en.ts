<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>Your computer is being protected</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>Your computer is at risk</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>Not yet done.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>Suspicious discovery %1, virus %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>No virus found.</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>Not yet done.</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>Today </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>Yesterday </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>Your computer is at risk</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>Enabled</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>Disabled until next reboot</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>Disabled for 5 minutes</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>Disabled for 10 minutes</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>Disabled for 15 minutes</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>Disabled for 30 minutes</translation>
    </message>
    <message>
        <source>Disabled for 1 hour</source>
        <translation>Disabled for 1 hour</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>Disabled for 2 hours</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>Disabled for 4 hours</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>Latest scan</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>Not yet done.</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>Scan computer now</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>Latest update</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>Update now</translation>
    </message>
</context>
</TS>
