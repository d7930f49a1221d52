<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FileChooserDialogClass</name>
    <message>
        <source>Please select drives, folders and/or files to scan:</source>
        <translation>Please select drives, folders and/or files to scan:</translation>
    </message>
    <message>
        <source>Drives:</source>
        <translation>Drives:</translation>
    </message>
    <message>
        <source>Content:</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Scan scopes:</source>
        <translation>Scan scopes:</translation>
    </message>
    <message>
        <source>Remove selected</source>
        <translation>Remove selected</translation>
    </message>
    <message>
        <source>Remove all</source>
        <translation>Remove all</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Apply</source>
        <translation>Apply</translation>
    </message>
</context>
<context>
    <name>FileChooserTabClass</name>
    <message>
        <source>Content:</source>
        <translation>Content:</translation>
    </message>
    <message>
        <source>Scan scope:</source>
        <translation>Scan scope:</translation>
    </message>
</context>
<context>
    <name>OptionPasswordDialog</name>
    <message>
        <source>Password input</source>
        <translation>Password input</translation>
    </message>
    <message>
        <source>This feature is protected by the password.</source>
        <translation>This feature is protected by the password.</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Unknown</source>
        <comment>Malware file status</comment>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>Suspected virus</source>
        <comment>Malware file status</comment>
        <translation>Suspected virus</translation>
    </message>
    <message>
        <source>Virus found</source>
        <comment>Malware file status</comment>
        <translation>Virus found</translation>
    </message>
    <message>
        <source>Virus disinfected</source>
        <comment>Malware file status</comment>
        <translation>Virus disinfected</translation>
    </message>
    <message>
        <source>Virus disinfection failed</source>
        <comment>Malware file status</comment>
        <translation>Virus disinfection failed</translation>
    </message>
    <message>
        <source>Virus file removed</source>
        <comment>Malware file status</comment>
        <translation>Virus file removed</translation>
    </message>
    <message>
        <source>Moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Moved to Quarantine</translation>
    </message>
    <message>
        <source>Disinfected and moved to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfected and moved to Quarantine</translation>
    </message>
    <message>
        <source>Moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Moving back from Quarantine</translation>
    </message>
    <message>
        <source>Moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Moved back from Quarantine</translation>
    </message>
    <message>
        <source>Disinfected and moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfected and moving back from Quarantine</translation>
    </message>
    <message>
        <source>Disinfected and moved back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Disinfected and moved back from Quarantine</translation>
    </message>
    <message>
        <source>Error when moving back from Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Error when moving back from Quarantine</translation>
    </message>
    <message>
        <source>Quarantined file could not be disinfected</source>
        <comment>Malware file status</comment>
        <translation>Quarantined file could not be disinfected</translation>
    </message>
    <message>
        <source>Quarantined file sent to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Quarantined file sent to Veltra</translation>
    </message>
    <message>
        <source>Error while sending quarantined file to Veltra</source>
        <comment>Malware file status</comment>
        <translation>Error while sending quarantined file to Veltra</translation>
    </message>
    <message>
        <source>Disinfecting</source>
        <comment>Malware file status</comment>
        <translation>Disinfecting</translation>
    </message>
    <message>
        <source>Moving file to Quarantine</source>
        <comment>Malware file status</comment>
        <translation>Moving file to Quarantine</translation>
    </message>
    <message>
        <source>Delete file</source>
        <comment>Malware file status</comment>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>File does not exist</source>
        <comment>Malware file status</comment>
        <translation>File does not exist</translation>
    </message>
    <message>
        <source>Mail is infected</source>
        <comment>Malware file status</comment>
        <translation>Mail is infected</translation>
    </message>
    <message>
        <source>Web Page is infected</source>
        <comment>Malware file status</comment>
        <translation>Web Page is infected</translation>
    </message>
    <message>
        <source>Web Page is blocked</source>
        <comment>Malware file status</comment>
        <translation>Web Page is blocked</translation>
    </message>
    <message>
        <source>Warning</source>
        <comment>Malware file status</comment>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Error</source>
        <comment>Malware file status</comment>
        <translation>Error</translation>
    </message>
    <message>
        <source>Quarantining failed</source>
        <comment>Malware file status</comment>
        <translation>Quarantining failed</translation>
    </message>
    <message>
        <source>Error restore path does not exist</source>
        <comment>Malware file status</comment>
        <translation>Error restore path does not exist</translation>
    </message>
    <message>
        <source>Action error</source>
        <comment>Malware file status</comment>
        <translation>Action error</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBox</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>VELTRAMessageBoxYesNo</name>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
</context>
</TS>
