<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>StatusPage</name>
    <message>
        <source>Your computer is being protected</source>
        <comment>Protection status</comment>
        <translation>您的電腦正受到保護</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <comment>Protection status</comment>
        <translation>您的電腦有風險</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Update status</comment>
        <translation>尚未執行。</translation>
    </message>
    <message>
        <source>Suspicious discovery %1, virus %2</source>
        <comment>Scan result</comment>
        <translation>可疑項目 %1，病毒 %2</translation>
    </message>
    <message>
        <source>No virus found.</source>
        <comment>Scan result</comment>
        <translation>未發現病毒。</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <comment>Scan stauts</comment>
        <translation>尚未執行。</translation>
    </message>
    <message>
        <source>Today </source>
        <comment>Scan info</comment>
        <translation>今天 </translation>
    </message>
    <message>
        <source>Yesterday </source>
        <comment>Scan info</comment>
        <translation>昨天 </translation>
    </message>
</context>
<context>
    <name>StatusPageClass</name>
    <message>
        <source>Status</source>
        <translation>狀態</translation>
    </message>
    <message>
        <source>Your computer is at risk</source>
        <translation>您的電腦有風險</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>監控</translation>
    </message>
    <message>
        <source>Enabled</source>
        <translation>已啟用</translation>
    </message>
    <message>
        <source>Disabled</source>
        <translation>已停用</translation>
    </message>
    <message>
        <source>Disabled until next reboot</source>
        <translation>停用至下次重新開機</translation>
    </message>
    <message>
        <source>Disabled for 5 minutes</source>
        <translation>停用 5 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 10 minutes</source>
        <translation>停用 10 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 15 minutes</source>
        <translation>停用 15 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 30 minutes</source>
        <translation>停用 30 分鐘</translation>
    </message>
    <message>
        <source>Disabled for 1 hour</source>
        <translation>停用 1 小時</translation>
    </message>
    <message>
        <source>Disabled for 2 hours</source>
        <translation>停用 2 小時</translation>
    </message>
    <message>
        <source>Disabled for 4 hours</source>
        <translation>停用 4 小時</translation>
    </message>
    <message>
        <source>Latest scan</source>
        <translation>最近掃描</translation>
    </message>
    <message>
        <source>Not yet done.</source>
        <translation>尚未執行。</translation>
    </message>
    <message>
        <source>Scan computer now</source>
        <translation>立即掃描電腦</translation>
    </message>
    <message>
        <source>Latest update</source>
        <translation>最近更新</translation>
    </message>
    <message>
        <source>Update now</source>
        <translation>立即更新</translation>
    </message>
</context>
</TS>
