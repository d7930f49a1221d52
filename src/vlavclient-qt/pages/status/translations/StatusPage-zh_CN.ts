<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QPushButton:hover { text-decoration: underline; } QLabel:hover { text-decoration: underline; }</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>font-size: 28px; border: none;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>border: none;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QPushButton { font-weight: bold; font-size: 20px; text-align: left; border: none; }</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QPushButton { font-weight: bold; }</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update now</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
