<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>ScopeChooser</name>
    <message>
        <source>Add folder ...</source>
        <comment>Button text</comment>
        <translation>Add folder ...</translation>
    </message>
    <message>
        <source>Remove</source>
        <comment>Button text</comment>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Dialog title</comment>
        <translation>Scope</translation>
    </message>
</context>
<context>
    <name>TaskEditDialog</name>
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
    <name>TaskEditDialogClass</name>
    <message>
        <source>All files</source>
        <translation>All files</translation>
    </message>
    <message>
        <source>Allow the user to halt or cancel the scan job</source>
        <translation>Allow the user to halt or cancel the scan job</translation>
    </message>
    <message>
        <source>Archives</source>
        <translation>Archives</translation>
    </message>
    <message>
        <source>Both engines - optimized performance (recommended)</source>
        <translation>Both engines - optimized performance (recommended)</translation>
    </message>
    <message>
        <source>Daily</source>
        <translation>Daily</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Disinfect</source>
        <translation>Disinfect</translation>
    </message>
    <message>
        <source>Email archives</source>
        <translation>Email archives</translation>
    </message>
    <message>
        <source>File types:</source>
        <translation>File types:</translation>
    </message>
    <message>
        <source>Friday</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>Group</source>
        <translation>Group</translation>
    </message>
    <message>
        <source>Heuristics</source>
        <translation>Heuristics</translation>
    </message>
    <message>
        <source>High (short scan time)</source>
        <translation>High (short scan time)</translation>
    </message>
    <message>
        <source>Hourly</source>
        <translation>Hourly</translation>
    </message>
    <message>
        <source>If disinfection fails:</source>
        <translation>If disinfection fails:</translation>
    </message>
    <message>
        <source>Job Name:</source>
        <translation>Job Name:</translation>
    </message>
    <message>
        <source>Log only</source>
        <translation>Log only</translation>
    </message>
    <message>
        <source>Low (long scan time)</source>
        <translation>Low (long scan time)</translation>
    </message>
    <message>
        <source>Medium (medium scan time)</source>
        <translation>Medium (medium scan time)</translation>
    </message>
    <message>
        <source>Monday</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>Monthly</source>
        <translation>Monthly</translation>
    </message>
    <message>
        <source>Move file to Quarantine</source>
        <translation>Move file to Quarantine</translation>
    </message>
    <message>
        <source>Notify the user when a virus has been found</source>
        <translation>Notify the user when a virus has been found</translation>
    </message>
    <message>
        <source>On system startup</source>
        <translation>On system startup</translation>
    </message>
    <message>
        <source>Only engine A (Detection: very good / Performance: very good)</source>
        <translation>Only engine A (Detection: very good / Performance: very good)</translation>
    </message>
    <message>
        <source>Only engine B (Detection: good / Performance: optimal)</source>
        <translation>Only engine B (Detection: good / Performance: optimal)</translation>
    </message>
    <message>
        <source>Only program files and documents</source>
        <translation>Only program files and documents</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>Quarantine</translation>
    </message>
    <message>
        <source>Reaction to infected archives:</source>
        <translation>Reaction to infected archives:</translation>
    </message>
    <message>
        <source>Reaction to infected files:</source>
        <translation>Reaction to infected files:</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Remove infected file</source>
        <translation>Remove infected file</translation>
    </message>
    <message>
        <source>Report progress to ManagementServer every 2 minutes</source>
        <translation>Report progress to ManagementServer every 2 minutes</translation>
    </message>
    <message>
        <source>Saturday</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>Scan for dialers, spyware, adware and riskware</source>
        <translation>Scan for dialers, spyware, adware and riskware</translation>
    </message>
    <message>
        <source>Scan for rootkits</source>
        <translation>Scan for rootkits</translation>
    </message>
    <message>
        <source>Scan local hard drives</source>
        <translation>Scan local hard drives</translation>
    </message>
    <message>
        <source>Scan memory and autostart</source>
        <translation>Scan memory and autostart</translation>
    </message>
    <message>
        <source>Scan the following folders:</source>
        <translation>Scan the following folders:</translation>
    </message>
    <message>
        <source>Scanner</source>
        <translation>Scanner</translation>
    </message>
    <message>
        <source>Scanner priority:</source>
        <translation>Scanner priority:</translation>
    </message>
    <message>
        <source>Schedule</source>
        <translation>Schedule</translation>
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
        <source>Shut down client after scan job</source>
        <translation>Shut down client after scan job</translation>
    </message>
    <message>
        <source>Start job after system startup</source>
        <translation>Start job after system startup</translation>
    </message>
    <message>
        <source>Sunday</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>System areas</source>
        <translation>System areas</translation>
    </message>
    <message>
        <source>Thursday</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>Tuesday</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>Use all available CPUs (short scan time, high CPU load)</source>
        <translation>Use all available CPUs (short scan time, high CPU load)</translation>
    </message>
    <message>
        <source>Use engines:</source>
        <translation>Use engines:</translation>
    </message>
    <message>
        <source>Use start date</source>
        <translation>Use start date</translation>
    </message>
    <message>
        <source>Wednesday</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>Weekly</source>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>day of month</source>
        <translation>day of month</translation>
    </message>
    <message>
        <source>each</source>
        <translation>each</translation>
    </message>
    <message>
        <source>minute(s) past the hour</source>
        <translation>minute(s) past the hour</translation>
    </message>
</context>
<context>
    <name>TaskPage</name>
    <message>
        <source>Once</source>
        <comment>Scan info</comment>
        <translation>Once</translation>
    </message>
    <message>
        <source>Hourly</source>
        <comment>Scan info</comment>
        <translation>Hourly</translation>
    </message>
    <message>
        <source>Daily</source>
        <comment>Scan info</comment>
        <translation>Daily</translation>
    </message>
    <message>
        <source>Weekly</source>
        <comment>Scan info</comment>
        <translation>Weekly</translation>
    </message>
    <message>
        <source>Monthly</source>
        <comment>Scan info</comment>
        <translation>Monthly</translation>
    </message>
    <message>
        <source>System startup</source>
        <comment>Scan info</comment>
        <translation>System startup</translation>
    </message>
    <message>
        <source>Unknown</source>
        <comment>Scan info</comment>
        <translation>Unknown</translation>
    </message>
    <message>
        <source>pending</source>
        <comment>Scan status</comment>
        <translation>pending</translation>
    </message>
    <message>
        <source>finished</source>
        <comment>Scan status</comment>
        <translation>finished</translation>
    </message>
    <message>
        <source>error</source>
        <comment>Scan status</comment>
        <translation>error</translation>
    </message>
    <message>
        <source>executed</source>
        <comment>Scan status</comment>
        <translation>executed</translation>
    </message>
    <message>
        <source>run it now</source>
        <comment>Scan status</comment>
        <translation>run it now</translation>
    </message>
    <message>
        <source>cancelled</source>
        <comment>Scan status</comment>
        <translation>cancelled</translation>
    </message>
    <message>
        <source>stopped</source>
        <comment>Scan status</comment>
        <translation>stopped</translation>
    </message>
    <message>
        <source>removing</source>
        <comment>Scan status</comment>
        <translation>removing</translation>
    </message>
    <message>
        <source>running</source>
        <comment>Scan status</comment>
        <translation>running</translation>
    </message>
    <message>
        <source>ID</source>
        <comment>Scan info</comment>
        <translation>ID</translation>
    </message>
    <message>
        <source>Name</source>
        <comment>Scan info</comment>
        <translation>Name</translation>
    </message>
    <message>
        <source>Type</source>
        <comment>Scan info</comment>
        <translation>Type</translation>
    </message>
    <message>
        <source>Status</source>
        <comment>Scan info</comment>
        <translation>Status</translation>
    </message>
    <message>
        <source>Last execution</source>
        <comment>Scan info</comment>
        <translation>Last execution</translation>
    </message>
    <message>
        <source>Interval</source>
        <comment>Scan info</comment>
        <translation>Interval</translation>
    </message>
    <message>
        <source>Periodic</source>
        <comment>Scan info</comment>
        <translation>Periodic</translation>
    </message>
    <message>
        <source>Scope</source>
        <comment>Scan info</comment>
        <translation>Scope</translation>
    </message>
    <message>
        <source>HQS Task</source>
        <comment>Scan info</comment>
        <translation>HQS Task</translation>
    </message>
    <message>
        <source>SOD Task</source>
        <comment>Scan info</comment>
        <translation>SOD Task</translation>
    </message>
    <message>
        <source>one time</source>
        <comment>Scan info</comment>
        <translation>one time</translation>
    </message>
    <message>
        <source>periodic</source>
        <comment>Scan info</comment>
        <translation>periodic</translation>
    </message>
    <message>
        <source>Stop task</source>
        <comment>Button text</comment>
        <translation>Stop task</translation>
    </message>
    <message>
        <source>Start task</source>
        <comment>Button text</comment>
        <translation>Start task</translation>
    </message>
</context>
<context>
    <name>TaskPageClass</name>
    <message>
        <source>Add task</source>
        <translation>Add task</translation>
    </message>
    <message>
        <source>Dialog</source>
        <translation>Dialog</translation>
    </message>
    <message>
        <source>Modify task</source>
        <translation>Modify task</translation>
    </message>
    <message>
        <source>Remove task</source>
        <translation>Remove task</translation>
    </message>
    <message>
        <source>Start task</source>
        <translation>Start task</translation>
    </message>
</context>
</TS>
