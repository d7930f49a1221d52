<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>SettingPageClass</name>
    <message>
        <source>Form</source>
        <translation>Formular</translation>
    </message>
    <message>
        <source>Language selection</source>
        <translation>Sprachauswahl</translation>
    </message>
    <message>
        <source>Language</source>
        <translation>Sprache</translation>
    </message>
    <message>
        <source>Action Password</source>
        <translation>Aktionskennwort</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>Kennwort:</translation>
    </message>
    <message>
        <source>Password confirmation:</source>
        <translation>Kennwortbestätigung:</translation>
    </message>
    <message>
        <source>Delete password</source>
        <translation>Kennwort löschen</translation>
    </message>
    <message>
        <source>Set password</source>
        <translation>Kennwort festlegen</translation>
    </message>
</context>
<context>
    <name>SettingPage</name>
    <message>
        <source>Both passwords must be the same!.</source>
        <comment>Message box text</comment>
        <translation>Beide Kennwörter müssen übereinstimmen!</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>English</source>
        <translation>Deutsch</translation>
    </message>
</context>
</TS>
