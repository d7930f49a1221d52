<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation>点按锁以防止更改</translation>
    </message>
    <message>
        <source>Only an administrator can change these settings</source>
        <comment>Lock disabled</comment>
        <translation>只有管理员可以更改这些设置</translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation>点按锁以进行更改</translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation>扫描仍在进行中。请先取消或等待其完成。</translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation>更新成功，Veltra Security Client 需要重新启动。</translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation>是否要退出？</translation>
    </message>
</context>
<context>
    <name>VLAVDialogClass</name>
    <message>
        <source>Veltra Security Client</source>
        <translation>Veltra Security Client</translation>
    </message>
    <message>
        <source>Click the lock to allow changes</source>
        <translation>点按锁以允许更改</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>状态</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>监控</translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation>监控设置</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>扫描</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>隔离区</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>任务</translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation>任务计划</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>设置</translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation>界面设置</translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation>重复扫描</translation>
    </message>
</context>
</TS>
