<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>DisableMonitorDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>AboutDialog</name>
    <message>
        <source>Close</source>
        <comment>Button text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Running</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background service stopped</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan server stopped</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>HQS Address</source>
        <comment>Button text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contact Support</source>
        <comment>Button text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <comment>Connection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Not connected</source>
        <comment>Connection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Checking status</source>
        <comment>Connection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>System Information saved as </source>
        <comment>File for reporting bug</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The system information could not be saved.</source>
        <comment>File for reporting bug</comment>
        <translation>The system information could not be saved.</translation>
    </message>
</context>
<context>
    <name>AboutDialogClass</name>
    <message>
        <source>About Veltra Security Client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Veltra Security Client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Security Software Status:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Management Server:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Generate System Info</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Contact Support</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About Source Sans Pro fonts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About QT</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialog</name>
    <message>
        <source>OK</source>
        <comment>Button text</comment>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <comment>Button text</comment>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Only an administrator can change the management server address.</source>
        <comment>Permission notice</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The management server address is not a valid host name or IPv4 address.</source>
        <comment>Input error</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The port must be a number from 1 to 65535.</source>
        <comment>Input error</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ChangeHQSDialogClass</name>
    <message>
        <source>ManagementServer address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Management Server Address:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Port:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Test Connection</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>DisableMonitorDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 5 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 10 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 15 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 30 minutes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 1 hour</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 2 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable for 4 hours</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable monitor until the next reboot</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disable monitor</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Open</source>
        <comment>Notification action</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Open %1...</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Software update available</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Status Known</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quarantine</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Signature Update</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Malware detected</source>
        <comment>Notification title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File: %1
Action: %2</source>
        <comment>Notification text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Information %1</source>
        <comment>Notification title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update %1</source>
        <comment>Notification title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is out of date. Click to update.</source>
        <comment>Notification text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uninstall %1</source>
        <comment>Notification title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Program Uninstall %1 request received, click to uninstall...</source>
        <comment>Notification text</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemTrayIcon</name>
    <message>
        <source>Disable Monitor</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Enable Monitor</source>
        <comment>System tray action item text</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VLAVClientNotifierApplication</name>
    <message>
        <source>No connection to HQS</source>
        <comment>Connection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected to HQS</source>
        <comment>Connection status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Monitor is disabled</source>
        <comment>RTP status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Vlavclientd is not running</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Scan server is not running</source>
        <comment>Application status</comment>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
