<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>HistoryPageClass</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Job Name</source>
        <translation>Job Name</translation>
    </message>
    <message>
        <source>Delete log file</source>
        <translation>Delete log file</translation>
    </message>
    <message>
        <source>Actions apply</source>
        <translation>Actions apply</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
</context>
<context>
    <name>HistoryPage</name>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Infected</source>
        <comment>Scan info</comment>
        <translation>Infected</translation>
    </message>
    <message>
        <source>Scanned</source>
        <comment>Scan info</comment>
        <translation>Scanned</translation>
    </message>
    <message>
        <source>Start time</source>
        <comment>Scan info</comment>
        <translation>Start time</translation>
    </message>
    <message>
        <source>End time</source>
        <comment>Scan info</comment>
        <translation>End time</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Virus</source>
        <comment>Scan info</comment>
        <translation>Virus</translation>
    </message>
    <message>
        <source>File</source>
        <comment>Scan info</comment>
        <translation>File</translation>
    </message>
    <message>
        <source>Reaction</source>
        <comment>Scan info</comment>
        <translation>Reaction</translation>
    </message>
    <message>
        <source>Display reports</source>
        <comment>Button text</comment>
        <translation>Display reports</translation>
    </message>
    <message>
        <source>Job overview</source>
        <comment>Button text</comment>
        <translation>Job overview</translation>
    </message>
    <message>
        <source>No action</source>
        <comment>Scan action</comment>
        <translation>No action</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <comment>Scan action</comment>
        <translation>Disinfect</translation>
    </message>
    <message>
        <source>Move to Quarantine</source>
        <comment>Scan action</comment>
        <translation>Move to Quarantine</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Scan action</comment>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Message box title</comment>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Apply changes for all modified files.</source>
        <comment>Message box text</comment>
        <translation>Apply changes for all modified files.</translation>
    </message>
</context>
</TS>
