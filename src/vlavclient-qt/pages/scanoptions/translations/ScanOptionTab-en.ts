<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ScanOptionDisplayTab</name>
    <message>
        <source>All files types</source>
        <comment>Scan option</comment>
        <translation>All files types</translation>
    </message>
    <message>
        <source>Log only</source>
        <comment>Scan action</comment>
        <translation>Log only</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Disinfect</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Move to Quarantine</translation>
    </message>
    <message>
        <source>Ask user</source>
        <comment>Scan action</comment>
        <translation>Ask user</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <comment>Scan option</comment>
        <translation>Only program files and documents</translation>
    </message>
</context>
<context>
    <name>ScanOptionDisplayTabClass</name>
    <message>
        <source>Exceptions</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>File types</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristics</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignore archives larger than</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignore files larger than</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reaction to infected archives</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reaction to infected files</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Scan archives</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scan system areas</translation>
    </message>
</context>
<context>
    <name>ScanOptionTab</name>
    <message>
        <source>Block file access</source>
        <comment>Scan action</comment>
        <translation>Block file access</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Disinfect</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Move To Quarantine</source>
        <comment>Scan action</comment>
        <translation>Move To Quarantine</translation>
    </message>
</context>
<context>
    <name>ScanOptionTabClass</name>
    <message>
        <source>Advanced</source>
        <translation>Advanced</translation>
    </message>
    <message>
        <source>All file types</source>
        <translation>All file types</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Disinfect</translation>
    </message>
    <message>
        <source>Exceptions</source>
        <translation>Exceptions</translation>
    </message>
    <message>
        <source>File types</source>
        <translation>File types</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristics</translation>
    </message>
    <message>
        <source>Ignore archives larger than</source>
        <translation>Ignore archives larger than</translation>
    </message>
    <message>
        <source>Ignore files larger than</source>
        <translation>Ignore files larger than</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Log only</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <translation>Move to Quarantine</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Only program files and documents</translation>
    </message>
    <message>
        <source>Reaction to infected archives</source>
        <translation>Reaction to infected archives</translation>
    </message>
    <message>
        <source>Reaction to infected files</source>
        <translation>Reaction to infected files</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Scan archives</source>
        <translation>Scan archives</translation>
    </message>
    <message>
        <source>Scan network drives</source>
        <translation>Scan network drives</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scan system areas</translation>
    </message>
    <message>
        <source>kB</source>
        <translation>kB</translation>
    </message>
</context>
</TS>
