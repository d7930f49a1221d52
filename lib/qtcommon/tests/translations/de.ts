<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>MainWindow</name>
    <message>
        <source>English</source>
        <translation>Deutsch</translation>
    </message>
</context>
<context>
    <name>TestPage</name>
    <message>
        <source>Scan</source>
        <translation>Prüfen</translation>
    </message>
</context>
</TS>
