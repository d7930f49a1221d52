<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ScanPage</name>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Abort</translation>
    </message>
    <message>
        <source>Finish</source>
        <comment>Button text</comment>
        <translation>Finish</translation>
    </message>
    <message>
        <source>No virus found. </source>
        <comment>Scan result</comment>
        <translation>No virus found. </translation>
    </message>
    <message>
        <source>Pause</source>
        <comment>Button text</comment>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan finished. </source>
        <comment>Scan result</comment>
        <translation>Scan finished. </translation>
    </message>
    <message>
        <source>Start scan</source>
        <comment>Button text</comment>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>Scan aborted. </source>
        <comment>Scan result</comment>
        <translation>Scan aborted. </translation>
    </message>
    <message>
        <source>Socket error. </source>
        <comment>Scan result</comment>
        <translation>Socket error. </translation>
    </message>
    <message>
        <source>No running engines. </source>
        <comment>Scan result</comment>
        <translation>No running engines. </translation>
    </message>
    <message>
        <source>Preparing for the scan...</source>
        <comment>Scan info</comment>
        <translation>Preparing for the scan...</translation>
    </message>
    <message>
        <source>Scanning</source>
        <comment>Scan info</comment>
        <translation>Scanning</translation>
    </message>
    <message>
        <source>No file was scanned.</source>
        <comment>Scan result</comment>
        <translation>No file was scanned.</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2, total scanned %3</source>
        <comment>Scan result</comment>
        <translation>Suspicious discovery %1, virus %2, total scanned %3</translation>
    </message>
    <message>
        <source>No virus found, but %1 of %2 files could not be scanned.</source>
        <comment>Scan result</comment>
        <translation>No virus found, but %1 of %2 files could not be scanned.</translation>
    </message>
    <message>
        <source>Resume</source>
        <comment>Button text</comment>
        <translation>Resume</translation>
    </message>
    <message>
        <source>Are you sure you want to abort the virus scan?</source>
        <comment>Message text</comment>
        <translation>Are you sure you want to abort the virus scan?</translation>
    </message>
    <message>
        <source>Are you sure you want to leave the virus without taking any actions?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to leave the virus without taking any actions?</translation>
    </message>
</context>
<context>
    <name>ScanPageClass</name>
    <message>
        <source>Abort</source>
        <translation>Abort</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>Scan</translation>
    </message>
    <message>
        <source>Scan complete system</source>
        <translation>Scan complete system</translation>
    </message>
    <message>
        <source>Scan files/folders</source>
        <translation>Scan files/folders</translation>
    </message>
    <message>
        <source>Scan system areas</source>
        <translation>Scan system areas</translation>
    </message>
    <message>
        <source>Scope</source>
        <translation>Scope</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Start scan</source>
        <translation>Start scan</translation>
    </message>
    <message>
        <source>Start the previous scan now?</source>
        <translation>Start the previous scan now?</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
</context>
</TS>
