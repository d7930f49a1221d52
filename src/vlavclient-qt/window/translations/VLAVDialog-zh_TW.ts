<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>VLAVDialog</name>
    <message>
        <source>Click the lock to prevent changes</source>
        <comment>To lock</comment>
        <translation>按一下鎖以防止變更</translation>
    </message>
    <message>
        <source>Only an administrator can change these settings</source>
        <comment>Lock disabled</comment>
        <translation>只有管理員可以變更這些設定</translation>
    </message>
    <message>
        <source>Click the lock to make changes</source>
        <comment>To unlock</comment>
        <translation>按一下鎖以進行變更</translation>
    </message>
    <message>
        <source>VELTRA ZIZADEDUD</source>
        <comment>Message box title</comment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A scan is still running. please cancel or finish it first.</source>
        <comment>Message box text</comment>
        <translation>掃描仍在進行中。請先取消或等待其完成。</translation>
    </message>
    <message>
        <source>Successfully updated and the Veltra Security Client requires restart.</source>
        <comment>Message box text</comment>
        <translation>更新成功，Veltra Security Client 需要重新啟動。</translation>
    </message>
    <message>
        <source>Do you want to quit it?</source>
        <comment>Message box text</comment>
        <translation>是否要結束？</translation>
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
        <translation>按一下鎖以允許變更</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>監控</translation>
    </message>
    <message>
        <source>Monitor settings</source>
        <translation>監控設定</translation>
    </message>
    <message>
        <source>Scan</source>
        <translation>掃描</translation>
    </message>
    <message>
        <source>Update</source>
        <translation>更新</translation>
    </message>
    <message>
        <source>Quarantine</source>
        <translation>隔離區</translation>
    </message>
    <message>
        <source>Log</source>
        <translation>記錄</translation>
    </message>
    <message>
        <source>Task</source>
        <translation>工作</translation>
    </message>
    <message>
        <source>Task scheduler</source>
        <translation>工作排程</translation>
    </message>
    <message>
        <source>Setting</source>
        <translation>設定</translation>
    </message>
    <message>
        <source>User interface settings</source>
        <translation>介面設定</translation>
    </message>
    <message>
        <source>Repeat scan</source>
        <translation>重複掃描</translation>
    </message>
</context>
</TS>
