<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>MonitorPage</name>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation>VELTRA ZIZADEDUD</translation>
    </message>
    <message>
        <source>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</source>
        <comment>Message box text</comment>
        <translation>The Monitor on-access scan is currently disabled. It is recommended to enable the Monitor. Do you want to open the System Preferences now to allow the Veltra system software to be loaded?</translation>
    </message>
</context>
<context>
    <name>MonitorPageClass</name>
    <message>
        <source>Monitor</source>
        <translation>Monitor</translation>
    </message>
    <message>
        <source>Status:</source>
        <translation>Status:</translation>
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
        <source>Disabled for 1 Hours</source>
        <translation>Disabled for 1 Hours</translation>
    </message>
    <message>
        <source>Disabled for 2 Hours</source>
        <translation>Disabled for 2 Hours</translation>
    </message>
    <message>
        <source>Disabled for 4 Hours</source>
        <translation>Disabled for 4 Hours</translation>
    </message>
</context>
</TS>
