<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>UIOptionPageClass</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>UI configuration</source>
        <translation>UI configuration</translation>
    </message>
    <message>
        <source>Tab close style</source>
        <translation>Tab close style</translation>
    </message>
    <message>
        <source>Manually</source>
        <translation>Manually</translation>
    </message>
    <message>
        <source>Automatically</source>
        <translation>Automatically</translation>
    </message>
    <message>
        <source>Tab display group information</source>
        <translation>Tab display group information</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Off</translation>
    </message>
    <message>
        <source>On</source>
        <translation>On</translation>
    </message>
    <message>
        <source>Font size</source>
        <translation>Font size</translation>
    </message>
    <message>
        <source>Font</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>Notification configuration</source>
        <translation>Notification configuration</translation>
    </message>
    <message>
        <source>Popup Time in seconds</source>
        <translation>Popup Time in seconds</translation>
    </message>
</context>
</TS>
