<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLAVDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Click the lock to allow changes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>toolBar</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Log</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Task</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Setting</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
