<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>SettingPageClass</name>
    <message>
        <source>Form</source>
        <translation>Form</translation>
    </message>
    <message>
        <source>Language selection</source>
        <translation>Language selection</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Language</translation>
    </message>
    <message>
        <source>Action Password</source>
        <translation>Action Password</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Password:</translation>
    </message>
    <message>
        <source>Password confirmation:</source>
        <translation>Password confirmation:</translation>
    </message>
    <message>
        <source>Delete password</source>
        <translation>Delete password</translation>
    </message>
    <message>
        <source>Set password</source>
        <translation>Set password</translation>
    </message>
</context>
<context>
    <name>SettingPage</name>
    <message>
        <source>Both passwords must be the same!.</source>
        <comment>Message box text</comment>
        <translation>Both passwords must be the same!.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>English</source>
        <translation>English</translation>
    </message>
</context>
</TS>
