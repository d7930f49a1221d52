<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>FileActionJobs</name>
    <message>
        <source>The actions were not applied: %1 files were chosen, but only %2 more can be handled now (at most %3 jobs of yours at once, your scan jobs included). Choose at most %2 files and apply the actions again.</source>
        <comment>Message box text</comment>
        <translation>The actions were not applied: %1 files were chosen, but only %2 more can be handled now (at most %3 jobs of yours at once, your scan jobs included). Choose at most %2 files and apply the actions again.</translation>
    </message>
    <message>
        <source>Actions not applied</source>
        <comment>Message box title</comment>
        <translation>Actions not applied</translation>
    </message>
</context>
</TS>
