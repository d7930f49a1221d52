<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>QuarantinePageClass</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Disinfect and restore</source>
        <translation>Disinfect and restore</translation>
    </message>
    <message>
        <source>Restore</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantine</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Refresh</translation>
    </message>
</context>
<context>
    <name>QuarantinePage</name>
    <message>
        <source>File name</source>
        <comment>Scan info</comment>
        <translation>File name</translation>
    </message>
    <message>
        <source>Virus name</source>
        <comment>Scan info</comment>
        <translation>Virus name</translation>
    </message>
    <message>
        <source>File size</source>
        <comment>Scan info</comment>
        <translation>File size</translation>
    </message>
    <message>
        <source>QFile name</source>
        <comment>Scan info</comment>
        <translation>QFile name</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Are you sure you want to delete %1 ?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to delete %1 ?</translation>
    </message>
    <message>
        <source>Are you sure you want to restore %1 without disinfecting?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to restore %1 without disinfecting?</translation>
    </message>
    <message>
        <source>Are you sure you want to disinfect %1 and restore?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to disinfect %1 and restore?</translation>
    </message>
    <message>
        <source>Are you sure you want to delete all selected %1 files?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to delete all selected %1 files?</translation>
    </message>
    <message>
        <source>Are you sure you want to restore all selected %1 files without disinfecting?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to restore all selected %1 files without disinfecting?</translation>
    </message>
    <message>
        <source>Are you sure you want to disinfect and restore all selected %1 files?</source>
        <comment>Message box text</comment>
        <translation>Are you sure you want to disinfect and restore all selected %1 files?</translation>
    </message>
    <message>
        <source>Abort</source>
        <comment>Button text</comment>
        <translation>Abort</translation>
    </message>
    <message>
        <source>choose a file</source>
        <comment>Message box text</comment>
        <translation>choose a file</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Scan action response</comment>
        <translation>Error when moving back from Quarantine</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Scan action response</comment>
        <translation>Quarantined file could not be disinfected</translation>
    </message>
    <message>
        <source>Can not sent to Service</source>
        <comment>Scan action response</comment>
        <translation>Can not sent to Service</translation>
    </message>
</context>
</TS>
